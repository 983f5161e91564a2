#include "Tweak.h"

#include <Foundation/NSValue.h>
#include <UIKit/UIImage.h>
#include <objc/encoding.h>

namespace lumiora {

bool containsImage(id self, SEL _cmd, id image) {
    if (!image || !image->isKindOfClass(UIImage::objcClass())) return false;
    auto* uiImage = static_cast<UIImage*>(image);
    const bool hasCGImage = uiImage->CGImage() != nullptr;
    const bool hasCIImage = uiImage->CIImage() != nullptr;
    return hasCGImage || hasCIImage;
}

// The page flag's association key: the getter's own implementation address, private to the
// library and the same in getter and setter.
static const void* pageFlagKey() {
    return reinterpret_cast<const void*>(&customPageAdded);
}

bool customPageAdded(id self, SEL _cmd) {
    auto* flag = static_cast<NSValue*>(objc_getAssociatedObject(self, pageFlagKey()));
    if (!flag) return false;
    bool value = false;
    flag->getValue(&value);
    return value;
}

void setCustomPageAdded(id self, SEL _cmd, bool value) {
    objc_setAssociatedObject(self, pageFlagKey(),
                             NSValue::valueWithBytes_objCType(&value, objc::encode<bool>::value),
                             OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}

} // namespace lumiora
