/*
 * Builds a photo picker as a navigation controller whose root screen is a grid of library photos,
 * with a Cancel button in the bar. init makes the grid and the root screen, while loadView fills
 * the grid and adds the button, so the accessors for both load the view first. A tapped photo goes
 * from the grid's handler to pickPhoto, and a tap on Cancel goes to cancel. Both end in a message
 * to the delegate or, when it does not implement that message, in the picker dismissing itself.
 */
#include <UIKit/UIImagePickerController.h>

#include <Foundation/NSDictionary.h>
#include <UIKit/UIButton.h>
#include <UIKit/UIFont.h>
#include <UIKit/UILabel.h>
#include <UIKit/UINavigationBar.h>
#include <UIKit/UIScreen.h>
#include <objc/message.h>

#include <algorithm>

void UIImagePickerController::objcMethods(Class cls) {
    objc::addMethod<&UIImagePickerController::init>(cls, "init");
    // loadView gives the button this selector by name, so the two strings must stay the same.
    objc::addMethod<&UIImagePickerController::cancelTapped>(cls, "cancelTapped:");
}

OBJC_IMPLEMENT_CLASS_(UIImagePickerController)

namespace {

constexpr CGFloat kBarMargin = 16;

} // namespace

UIImagePickerController::UIImagePickerController() = default;
UIImagePickerController::~UIImagePickerController() = default;

UIImagePickerController* UIImagePickerController::init() {
    if (!UINavigationController::init()) return nullptr;
    setTitle(std::string("Photos"));
    _grid = UIImagePickerGridView::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    // The picker holds the grid and the grid holds this handler, so a strong capture would keep
    // both alive forever.
    Weak<UIImagePickerController> weakSelf = this;
    _grid->setPickHandler([weakSelf](const uikit::LibraryPhoto& photo, UIImage* image) {
        if (Ref<UIImagePickerController> picker = weakSelf.get()) picker->pickPhoto(photo, image);
    });
    _library = UIViewController::alloc()->init();
    _library->setTitle(std::string("Photos"));
    _library->setView(_grid.get());
    pushViewController_animated(_library.get(), false);
    return this;
}

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
    return type == UIImagePickerControllerSourceTypePhotoLibrary ||
           type == UIImagePickerControllerSourceTypeSavedPhotosAlbum;
}

void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType type) {
    // An unavailable type is ignored and the earlier value stays.
    if (isSourceTypeAvailable(type)) _sourceType = type;
}

void UIImagePickerController::loadView() {
    // Photos are asked for here and not in init, so a picker whose view never loads does not read
    // the library.
    _grid->setPhotos(uikit::PhotoLibraryReader::photos());
    UINavigationController::loadView();
    // The grid runs under the bar, its first row just below it, as the device's picker does.
    navigationBar()->setTranslucent(true);
    // The root's view is the grid set in init. It is framed after setTranslucent so that
    // contentFrame() is asked with the bar already translucent.
    if (UIView* top = _library->viewIfLoaded()) top->setFrame(contentFrame());
    _grid->setTopInset(barHeight());
    _cancel = UIButton::buttonWithType(UIButtonTypeSystem);
    _cancel->setTitle_forState(std::string("Cancel"), UIControlStateNormal);
    _cancel->titleLabel()->setFont(UIFont::systemFontOfSize(17).get());
    _cancel->setAccessibilityLabel(std::string("Cancel"));
    _cancel->addTarget_action_forControlEvents(this, SELECTOR("cancelTapped:"),
                                               UIControlEventTouchUpInside);
    // Placed now and kept at the trailing end as the bar resizes, whether or not a layout of
    // this controller's view runs before the first frame.
    _cancel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                 UIViewAutoresizingFlexibleTopMargin);
    navigationBar()->addSubview(_cancel.get());
    // Comes after the title and font are set, because the frame is computed from the button's
    // intrinsic size.
    placeCancelButton();
}

void UIImagePickerController::viewDidLayoutSubviews() {
    UINavigationController::viewDidLayoutSubviews();
    _grid->setTopInset(barHeight());
}

void UIImagePickerController::placeCancelButton() {
    if (!_cancel) return;
    // In the bar's content part, below the status bar, at the trailing margin.
    const CGRect bar = navigationBar()->bounds();
    const CGSize size = _cancel->intrinsicContentSize();
    // With a bar 390 wide and a button 52 wide, x is 390 - 16 - 52 = 322. The max keeps y at 0
    // when the bar is shorter than kBarHeight.
    _cancel->setFrame({{bar.size.width - kBarMargin - size.width,
                        std::max<CGFloat>(0, bar.size.height - UINavigationBar::kBarHeight)},
                       {size.width, UINavigationBar::kBarHeight}});
}

UIImagePickerGridView* UIImagePickerController::gridView() {
    loadViewIfNeeded();
    return _grid.get();
}

UIButton* UIImagePickerController::cancelButton() {
    loadViewIfNeeded();
    return _cancel.get();
}

void UIImagePickerController::cancelTapped(id) {
    cancel();
}

void UIImagePickerController::pickPhoto(const uikit::LibraryPhoto& photo, UIImage* image) {
    // The delegate may drop the last reference to the picker while handling the message; this one
    // keeps it alive until the method returns.
    Ref<UIImagePickerController> protector = this;
    Ref<UIImage> original =
        image ? Ref<UIImage>(image) : uikit::PhotoLibraryReader::loadPhoto(photo);
    // When no image can be loaded, the picker stays open and the delegate hears nothing.
    if (!original) return;
    Ref<NSDictionary> info = NSDictionary::dictionaryWithEntries({
        {UIImagePickerControllerOriginalImage, Ref<NSObject>(original.get())},
        {UIImagePickerControllerMediaType, std::string("public.image")},
        {UIImagePickerControllerImageURL, "file://" + photo.devicePath},
    });
    Ref<NSObject> delegate = _pickerDelegate.get();
    const SEL picked = SELECTOR("imagePickerController:didFinishPickingMediaWithInfo:");
    if (delegate && delegate->respondsToSelector(picked)) {
        objc_msgSend(delegate.get(), picked, this, info.get());
        // A delegate that takes the message is left to dismiss the picker itself.
        return;
    }
    dismissViewControllerAnimated_completion(true, nullptr);
}

void UIImagePickerController::cancel() {
    Ref<UIImagePickerController> protector = this;
    Ref<NSObject> delegate = _pickerDelegate.get();
    const SEL cancelled = SELECTOR("imagePickerControllerDidCancel:");
    if (delegate && delegate->respondsToSelector(cancelled)) {
        objc_msgSend(delegate.get(), cancelled, this);
        return;
    }
    dismissViewControllerAnimated_completion(true, nullptr);
}
