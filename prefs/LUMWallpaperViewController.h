// LUMWallpaperViewController: the screen on which the user sees and changes the wallpapers. A
// header bar titled "Wallpaper" with a close button, and under it a grouped table of two
// sections: "Default" with the fallback row, "Wallpaper" with one row per recorded page. A tap on
// a row opens the photo library; the picked image is stored as that row's wallpaper file and
// shown in the row. When the file cannot be written the row keeps showing what is stored and the
// error notification haptic plays (the pane shows no message box anywhere). Nothing else is
// written: no settings key, no notification.
//
// A long press on a row opens its context menu (UIContextMenuInteraction): a preview of the
// row's photo for the appearance in force, "Choose Photo" (as a tap), "Remove Photo" when the row
// has a file (deletes it; the preview goes blank), "Choose Dark Photo" (the photo for the dark
// appearance, stored under the row's dark name, see shared/LumioraContract.h) and "Remove Dark
// Photo" when one is stored. The row's preview shows the light photo.
//
// Presented modally by the pane's home screen; closes itself with dismissVC. Main thread only.
#pragma once

#include <Foundation/NSDictionary.h>
#include <Foundation/NSIndexPath.h>
#include <Foundation/PropertyList.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImagePickerController.h>
#include <UIKit/UITableView.h>
#include <UIKit/UIViewController.h>
#include <ZentrovaKit/ZVHeaderView.h>
#include <objc/Ref.h>

#include <cstdint>
#include <optional>
#include <string>

class UIContextMenuConfiguration;
class UIContextMenuInteraction;
class UITableViewCell;

class LUMWallpaperViewController : public UIViewController {
    OBJC_CLASS(LUMWallpaperViewController, UIViewController)

    // Takes the accent colour and the page list ("imageArray", read once), then builds the
    // header and the table under it.
    void viewDidLoad() override;
    void layoutHeaderView();
    void layoutTableView();

    // ---- Table data source and delegate
    int64_t numberOfSectionsInTableView(UITableView* tableView);
    // 1 for section 0; the number of entries of "imageArray" (0 without one) for any other.
    int64_t tableView_numberOfRowsInSection(UITableView* tableView, int64_t section);
    std::optional<std::string> tableView_titleForHeaderInSection(UITableView* tableView,
                                                                 int64_t section);
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView,
                                                         NSIndexPath* indexPath);
    CGFloat tableView_heightForRowAtIndexPath(UITableView* tableView, NSIndexPath* indexPath);
    // Records which row asked for an image and opens the photo library picker.
    void tableView_didSelectRowAtIndexPath(UITableView* tableView, NSIndexPath* indexPath);

    // ---- Row menus
    Ref<UIContextMenuConfiguration>
    contextMenuInteraction_configurationForMenuAtLocation(UIContextMenuInteraction* interaction,
                                                          CGPoint location);
    // Opens the photo library for the row, for its light or its dark photo.
    void choosePhotoForRow(NSIndexPath* indexPath, bool dark);
    // Deletes the row's light or dark file; a removed light photo blanks the row's preview.
    void removePhotoForRow(NSIndexPath* indexPath, bool dark);

    // ---- Picker delegate
    // Shows the picked image in its row, stores it, and closes the picker.
    void imagePickerController_didFinishPickingMediaWithInfo(UIImagePickerController* picker,
                                                             NSDictionary* info);
    void imagePickerControllerDidCancel(UIImagePickerController* picker);

    // ---- Header actions
    // Closes the list; every pick was stored when it was made.
    void dismissVC();
    // The invisible right button's action: nothing.
    void applyChanges();

    UIColor* accentColour() const { return _accentColour.get(); }
    void setAccentColour(UIColor* colour) { _accentColour = colour; }
    ZVHeaderView* headerView() const { return _headerView.get(); }
    void setHeaderView(ZVHeaderView* view) { _headerView = view; }
    // The value stored under "imageArray" when it is an array, else nil (absent, or damaged or
    // hand-edited into another type: only the fallback row shows then).
    const std::optional<PropertyList>& wallpaperArray() const { return _wallpaperArray; }
    void setWallpaperArray(std::optional<PropertyList> array) {
        _wallpaperArray = std::move(array);
    }
    UITableView* tableView() const { return _tableView.get(); }
    void setTableView(UITableView* view) { _tableView = view; }
    bool isDefaultImage() const { return _isDefaultImage; }
    void setIsDefaultImage(bool value) { _isDefaultImage = value; }
    int64_t wallpaperIndex() const { return _wallpaperIndex; }
    void setWallpaperIndex(int64_t index) { _wallpaperIndex = index; }
    // The pick in progress is the row's dark-appearance photo.
    bool isDarkImage() const { return _isDarkImage; }
    void setIsDarkImage(bool value) { _isDarkImage = value; }

private:
    Ref<UIColor> _accentColour;
    Ref<ZVHeaderView> _headerView;
    std::optional<PropertyList> _wallpaperArray;
    Ref<UITableView> _tableView;
    bool _isDefaultImage = false;
    bool _isDarkImage = false;
    int64_t _wallpaperIndex = 0;
};
