#include <UIKit/UIImagePickerController.h>

#include <Foundation/NSDictionary.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIScreen.h>
#include <objc/message.h>

void UIImagePickerController::objcMethods(Class cls) {
    objc::addMethod<&UIImagePickerController::init>(cls, "init");
}

OBJC_IMPLEMENT_CLASS_(UIImagePickerController)

namespace {

constexpr CGFloat kBarHeight = 56;
constexpr CGFloat kBarMargin = 16;

} // namespace

UIImagePickerController* UIImagePickerController::init() {
    if (!UIViewController::init()) return nullptr;
    setTitle(std::string("Photos"));
    return this;
}

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
    return type == UIImagePickerControllerSourceTypePhotoLibrary ||
           type == UIImagePickerControllerSourceTypeSavedPhotosAlbum;
}

void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType type) {
    if (isSourceTypeAvailable(type)) _sourceType = type;
}

void UIImagePickerController::loadView() {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    Ref<UIView> root = UIView::alloc()->initWithFrame(screen);
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(UIColor::systemBackgroundColor());

    _bar = UIView::alloc()->initWithFrame({{0, 0}, {screen.size.width, kBarHeight}});
    _bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    _bar->setBackgroundColor(UIColor::systemBackgroundColor());

    _title = UILabel::alloc()->initWithFrame(_bar->bounds());
    _title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    _title->setTextAlignment(NSTextAlignmentCenter);
    _title->setFont(UIFont::systemFontOfSize_weight(17, UIFontWeightSemibold).get());
    _title->setText(title().value_or("Photos"));
    _bar->addSubview(_title.get());

    _cancel = UILabel::alloc()->init();
    _cancel->setText(std::string("Cancel"));
    _cancel->setAccessibilityLabel(std::string("Cancel"));
    _cancel->setTextColor(UIColor::systemBlueColor());
    _cancel->setUserInteractionEnabled(true);
    const CGSize size = _cancel->intrinsicContentSize();
    // A touch target of the bar's height, the text at the trailing margin.
    _cancel->setFrame({{screen.size.width - kBarMargin - size.width, 0}, {size.width, kBarHeight}});
    _cancel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    _bar->addSubview(_cancel.get());

    _grid = UIImagePickerGridView::alloc()->initWithFrame(
        {{0, kBarHeight}, {screen.size.width, screen.size.height - kBarHeight}});
    _grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                               UIViewAutoresizingFlexibleHeight);
    Weak<UIImagePickerController> weakSelf = this;
    _grid->setPickHandler([weakSelf](const uikit::LibraryPhoto& photo, UIImage* image) {
        if (Ref<UIImagePickerController> picker = weakSelf.get()) picker->pickPhoto(photo, image);
    });
    _grid->setPhotos(uikit::PhotoLibraryReader::photos());

    root->addSubview(_grid.get());
    root->addSubview(_bar.get());
    setView(root.get());
}

UIImagePickerGridView* UIImagePickerController::gridView() {
    loadViewIfNeeded();
    return _grid.get();
}

UILabel* UIImagePickerController::titleLabel() {
    loadViewIfNeeded();
    return _title.get();
}

UILabel* UIImagePickerController::cancelButton() {
    loadViewIfNeeded();
    return _cancel.get();
}

void UIImagePickerController::touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {
    if (!touches.empty() && touches.front() && _cancel) {
        UITouch* touch = touches.front().get();
        if (touch->view() == _cancel.get() &&
            _cancel->pointInside_withEvent(touch->locationInView(_cancel.get()), event)) {
            cancel();
            return;
        }
    }
    UIViewController::touchesEnded_withEvent(touches, event);
}

void UIImagePickerController::pickPhoto(const uikit::LibraryPhoto& photo, UIImage* image) {
    Ref<UIImagePickerController> protector = this;
    Ref<UIImage> original = image ? Ref<UIImage>(image)
                                  : uikit::PhotoLibraryReader::loadPhoto(photo);
    if (!original) return;
    Ref<NSDictionary> info = NSDictionary::dictionaryWithEntries({
        {UIImagePickerControllerOriginalImage, Ref<NSObject>(original.get())},
        {UIImagePickerControllerMediaType, std::string("public.image")},
        {UIImagePickerControllerImageURL, "file://" + photo.devicePath},
    });
    Ref<NSObject> delegate = _delegate.get();
    if (delegate &&
        delegate->respondsToSelector(SELECTOR("imagePickerController:didFinishPickingMediaWithInfo:"))) {
        objc_msgSend(delegate.get(), SELECTOR("imagePickerController:didFinishPickingMediaWithInfo:"),
                     this, info.get());
        return;
    }
    dismissSelf();
}

void UIImagePickerController::cancel() {
    Ref<UIImagePickerController> protector = this;
    Ref<NSObject> delegate = _delegate.get();
    if (delegate && delegate->respondsToSelector(SELECTOR("imagePickerControllerDidCancel:"))) {
        objc_msgSend(delegate.get(), SELECTOR("imagePickerControllerDidCancel:"), this);
        return;
    }
    dismissSelf();
}

void UIImagePickerController::dismissSelf() {
    if (UIView* view = viewIfLoaded()) view->removeFromSuperview();
}
