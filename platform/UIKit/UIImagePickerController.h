// UIImagePickerController: the system's photo picker on the device's photo library.
//
// Its view is a bar, 56 points high, with the title "Photos" in the middle and a "Cancel" button
// on the right (a label in the tint colour, with "Cancel" as its accessibilityLabel), over the
// grid of the library's photos (UIImagePickerGridView, from PhotoLibraryReader: oldest first,
// opened at the newest). The library is read when the view loads. The caller presents the
// picker; until presentation exists in this UIKit it is shown by putting its view on screen.
//
// The delegate (weak) is told through objc_msgSend, as on the device:
//   "imagePickerController:didFinishPickingMediaWithInfo:"
//       void (UIImagePickerController*, NSDictionary*) after a tap on a thumbnail, with
//       UIImagePickerControllerOriginalImage: the full-size image (its EXIF orientation as its
//           imageOrientation, so it displays upright; decoded when drawn),
//       UIImagePickerControllerMediaType: "public.image",
//       UIImagePickerControllerImageURL: the file's URL as a string
//           ("file:///var/mobile/Media/DCIM/100APPLE/IMG_0003.JPG").
//   "imagePickerControllerDidCancel:"  void (UIImagePickerController*) after "Cancel".
// A delegate that implements neither gets the device's default: the picker dismisses itself
// (its view leaves the screen). Main thread only.
#pragma once

#include <UIKit/UIImagePickerGridView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIViewController.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

#include <string>
#include <vector>

enum UIImagePickerControllerSourceType : int64_t {
    UIImagePickerControllerSourceTypePhotoLibrary = 0,
    UIImagePickerControllerSourceTypeCamera = 1,
    UIImagePickerControllerSourceTypeSavedPhotosAlbum = 2,
};

// Keys of the info dictionary.
inline constexpr const char* UIImagePickerControllerOriginalImage =
    "UIImagePickerControllerOriginalImage";
inline constexpr const char* UIImagePickerControllerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* UIImagePickerControllerImageURL = "UIImagePickerControllerImageURL";

class UIImagePickerController : public UIViewController {
    OBJC_CLASS_WITH_INIT(UIImagePickerController, UIViewController)

public:
    // Registered as "init" (UIViewController's). Title "Photos", the photo library, no editing,
    // images only.
    UIImagePickerController* init();

    // The photo library and the saved photos album are there; the simulated device has no
    // camera.
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);

    NSObject* delegate() const { return _delegate.get(); }
    void setDelegate(NSObject* delegate) { _delegate = delegate; }
    UIImagePickerControllerSourceType sourceType() const { return _sourceType; }
    // Only the available source types are kept (others do nothing, where the device throws).
    void setSourceType(UIImagePickerControllerSourceType type);
    bool allowsEditing() const { return _allowsEditing; }
    void setAllowsEditing(bool allows) { _allowsEditing = allows; }
    // {"public.image"} by default.
    const std::vector<std::string>& mediaTypes() const { return _mediaTypes; }
    void setMediaTypes(std::vector<std::string> types) { _mediaTypes = std::move(types); }

    // Parts of the view (loading it first).
    UIImagePickerGridView* gridView();
    UILabel* titleLabel();
    UILabel* cancelButton();

    void loadView() override;
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;

    // What a tap on the thumbnail of `photo` and one on "Cancel" do.
    void pickPhoto(const uikit::LibraryPhoto& photo, UIImage* image);
    void cancel();

private:
    void dismissSelf();

    Weak<NSObject> _delegate;
    UIImagePickerControllerSourceType _sourceType = UIImagePickerControllerSourceTypePhotoLibrary;
    bool _allowsEditing = false;
    std::vector<std::string> _mediaTypes{"public.image"};
    Ref<UIView> _bar;
    Ref<UILabel> _title;
    Ref<UILabel> _cancel;
    Ref<UIImagePickerGridView> _grid;
};
