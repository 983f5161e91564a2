// UIImagePickerController: the system's photo picker on the device's photo library.
//
// A navigation controller, as on the device, whose root screen is the library: titled "Photos",
// with a "Cancel" button at the trailing end of the navigation bar (a system button, its
// accessibilityLabel "Cancel"), over the grid of the library's photos (UIImagePickerGridView, from
// PhotoLibraryReader: oldest first, opened at the newest). The library is read when the view
// loads. Present it (presentViewController:animated:completion:); by default it shows as a page
// sheet. Its bar is translucent: the grid runs under it, its first row inset to start below it.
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
// For each, a delegate that does not implement it gets the device's default: the picker
// dismisses itself (dismissViewControllerAnimated:completion:, animated). Main thread only.
#pragma once

#include <UIKit/UIImagePickerGridView.h>
#include <UIKit/UINavigationController.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

#include <string>
#include <vector>

class UIButton;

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

class UIImagePickerController : public UINavigationController {
    OBJC_CLASS_WITH_INIT(UIImagePickerController, UINavigationController)

public:
    UIImagePickerController();
    ~UIImagePickerController() override;

    // Registered as "init". Title "Photos", the photo library, no editing, images only; the
    // library screen already on the stack.
    UIImagePickerController* init();

    // The photo library and the saved photos album are there; the simulated device has no
    // camera.
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);

    NSObject* delegate() const { return _pickerDelegate.get(); }
    void setDelegate(NSObject* delegate) { _pickerDelegate = delegate; }
    UIImagePickerControllerSourceType sourceType() const { return _sourceType; }
    // Only the available source types are kept (others do nothing, where the device throws).
    void setSourceType(UIImagePickerControllerSourceType type);
    bool allowsEditing() const { return _allowsEditing; }
    void setAllowsEditing(bool allows) { _allowsEditing = allows; }
    // {"public.image"} by default.
    const std::vector<std::string>& mediaTypes() const { return _mediaTypes; }
    void setMediaTypes(std::vector<std::string> types) { _mediaTypes = std::move(types); }

    // Parts of the library screen (loading the view first).
    UIImagePickerGridView* gridView();
    UIButton* cancelButton();

    void loadView() override;
    void viewDidLayoutSubviews() override;
    // Registered as "cancelTapped:", the Cancel button's action.
    void cancelTapped(id sender);

    // What a tap on the thumbnail of `photo` and one on "Cancel" do.
    void pickPhoto(const uikit::LibraryPhoto& photo, UIImage* image);
    void cancel();

private:
    void placeCancelButton();

    Weak<NSObject> _pickerDelegate;
    UIImagePickerControllerSourceType _sourceType = UIImagePickerControllerSourceTypePhotoLibrary;
    bool _allowsEditing = false;
    std::vector<std::string> _mediaTypes{"public.image"};
    Ref<UIViewController> _library;
    Ref<UIImagePickerGridView> _grid;
    Ref<UIButton> _cancel;
};
