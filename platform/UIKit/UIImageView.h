// UIImageView: a view that shows one image.
//
// As on the device it takes no touches by default (userInteractionEnabled NO), is not opaque,
// keeps the default content mode (scale to fill) and wants its image's size in points as its
// intrinsic content size (none without an image). A template image (a symbol, or any image with
// UIImageRenderingModeAlwaysTemplate) is drawn in the view's tintColor. The renderer reads
// image() and draws it; the view holds the image strongly. Main thread, as UIKit.
#pragma once

#include <UIKit/UIImage.h>
#include <UIKit/UIView.h>

class UIImageView : public UIView {
    OBJC_CLASS_WITH_INIT(UIImageView, UIView)

public:
    // A view of the image's size at the origin (zero size for nil), showing it.
    UIImageView* initWithImage(UIImage* image);
    UIImageView* initWithFrame(CGRect frame) override;
    UIImageView* init();

    UIImage* image() const { return _image.get(); }
    // Invalidates the intrinsic content size when the image's size changes.
    void setImage(UIImage* image);

    // True when image() is drawn as a mask filled with tintColor().
    bool drawsImageAsTemplate() const;

    // The image's size; UIViewNoIntrinsicMetric for both without one.
    CGSize intrinsicContentSize() override;
    // The image's size, or UIView's answer (the current size) without one.
    CGSize sizeThatFits(CGSize size) override;

private:
    Ref<UIImage> _image;
};
