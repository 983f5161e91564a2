/*
 * Holds one image and takes the view's intrinsic and fitting sizes from it. A new image goes
 * through setImage, which invalidates the layout size only when the two images differ in size.
 * Without an image the view reports no intrinsic metric.
 */
#include <UIKit/UIImageView.h>

OBJC_IMPLEMENT(UIImageView)

UIImageView* UIImageView::initWithImage(UIImage* image) {
    const CGSize size = image ? image->size() : CGSizeZero;
    if (!initWithFrame(CGRectMake(0, 0, size.width, size.height))) return nullptr;
    setImage(image);
    return this;
}

UIImageView* UIImageView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    setUserInteractionEnabled(false);
    setOpaque(false);
    return this;
}

UIImageView* UIImageView::init() {
    return static_cast<UIImageView*>(UIView::init());
}

void UIImageView::setImage(UIImage* image) {
    if (image == _image.get()) return;
    // (-1, -1) stands for no image, so going from none to an image of zero size still counts as a
    // change.
    const CGSize oldSize = _image ? _image->size() : CGSize{-1, -1};
    _image = image;
    const CGSize newSize = _image ? _image->size() : CGSize{-1, -1};
    if (oldSize != newSize) invalidateIntrinsicContentSize();
}

bool UIImageView::drawsImageAsTemplate() const {
    return _image && _image->renderingMode() == UIImageRenderingModeAlwaysTemplate;
}

CGSize UIImageView::intrinsicContentSize() {
    if (!_image) return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
    return _image->size();
}

CGSize UIImageView::sizeThatFits(CGSize size) {
    return _image ? _image->size() : UIView::sizeThatFits(size);
}
