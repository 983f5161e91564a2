/*
 * Shows a two-section table of wallpapers and lets the user replace or delete the photos behind
 * each row. An index path is turned into a storage key, and the shared wallpaper manager reads,
 * writes or deletes the file under that key. A tap and the menu's choose actions meet in one
 * method, which records the row and the appearance in fields before it presents the picker; the
 * picker's callback rebuilds the key from those fields, so they describe one pending pick at a
 * time. The page list is read once at load, while images are read from their files whenever a row
 * or menu is filled.
 */
#include "LUMWallpaperViewController.h"

#include "LUMWallpaperCell.h"
#include "LUMWallpaperManager.h"

#include <shared/LumioraContract.h>

#include <Foundation/NSString.h>
#include <UIKit/UIAction.h>
#include <UIKit/UIButton.h>
#include <UIKit/UIContextMenuConfiguration.h>
#include <UIKit/UIContextMenuInteraction.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIMenu.h>
#include <UIKit/UINotificationFeedbackGenerator.h>
#include <UIKit/UIVisualEffectView.h>
#include <ZentrovaKit/ZVColours.h>
#include <ZentrovaKit/ZVLayout.h>
#include <ZentrovaKit/ZVPrefsManager.h>
#include <objc/message.h>

OBJC_IMPLEMENT_WITH_METHODS(LUMWallpaperViewController)

void LUMWallpaperViewController::objcMethods(Class cls) {
    using C = LUMWallpaperViewController;
    // Methods reached by selector must be registered: the table, the interaction, the picker and
    // the header buttons find them by name, and viewDidLoad sends the two layout messages the same
    // way. choosePhotoForRow and removePhotoForRow are not in the list because they are called
    // directly from C++.
    objc::addMethod<&C::viewDidLoad>(cls, "viewDidLoad");
    objc::addMethod<&C::layoutHeaderView>(cls, "layoutHeaderView");
    objc::addMethod<&C::layoutTableView>(cls, "layoutTableView");
    objc::addMethod<&C::numberOfSectionsInTableView>(cls, "numberOfSectionsInTableView:");
    objc::addMethod<&C::tableView_numberOfRowsInSection>(cls, "tableView:numberOfRowsInSection:");
    objc::addMethod<&C::tableView_titleForHeaderInSection>(cls,
                                                           "tableView:titleForHeaderInSection:");
    objc::addMethod<&C::tableView_cellForRowAtIndexPath>(cls, "tableView:cellForRowAtIndexPath:");
    objc::addMethod<&C::tableView_heightForRowAtIndexPath>(cls,
                                                           "tableView:heightForRowAtIndexPath:");
    objc::addMethod<&C::tableView_didSelectRowAtIndexPath>(cls,
                                                           "tableView:didSelectRowAtIndexPath:");
    objc::addMethod<&C::contextMenuInteraction_configurationForMenuAtLocation>(
        cls, "contextMenuInteraction:configurationForMenuAtLocation:");
    objc::addMethod<&C::imagePickerController_didFinishPickingMediaWithInfo>(
        cls, "imagePickerController:didFinishPickingMediaWithInfo:");
    objc::addMethod<&C::imagePickerControllerDidCancel>(cls, "imagePickerControllerDidCancel:");
    objc::addMethod<&C::dismissVC>(cls, "dismissVC");
    objc::addMethod<&C::applyChanges>(cls, "applyChanges");
}

namespace {

// These numbers must agree with the order of sections the data source reports. Key lookup tests
// just for the fallback section and treats any other as pages; kPageSection serves to rebuild an
// index path after a pick.
constexpr int64_t kFallbackSection = 0;
constexpr int64_t kPageSection = 1;
constexpr CGFloat kRowHeight = 70;
constexpr CGFloat kHeaderHeight = 65;
const char* const kSubtitle = "Choose wallpaper";
// Both identifiers lead to the same cell class, but each has its own reuse queue, so the fallback
// row's cell is not handed to a page row.
const char* const kFallbackCellIdentifier = "DefaultCell";
const char* const kPageCellIdentifier = "WallpaperCell";
// The menu's preview: the photo at the screen's shape, as the page will show it.
constexpr CGSize kMenuPreviewSize{180, 390};

// The wallpaper name of a row: the fallback's, or its page's.
std::string wallpaperKey(NSIndexPath* indexPath) {
    return indexPath->section() == kFallbackSection ? std::string(lumiora::kFallbackWallpaperName)
                                                    : lumiora::previewKey(indexPath->row());
}

// The dark name is derived from the light one, so a row's two photos are stored, tested and
// removed independently.
std::string keyFor(NSIndexPath* indexPath, bool dark) {
    const std::string key = wallpaperKey(indexPath);
    return dark ? lumiora::darkWallpaperName(key) : key;
}

bool hasContextMenu(UIView* view) {
    for (const Ref<UIInteraction>& interaction : view->interactions())
        if (interaction->isKindOfClass(UIContextMenuInteraction::objcClass())) return true;
    return false;
}

} // namespace

void LUMWallpaperViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(ZVColours::primaryColour());
    // Must be set before the header is built, which takes it as an argument; the rows read it
    // again for their tint.
    setAccentColour(ZVColours::zentrovaAccentColour());
    // The one read of the settings store: the page count shown is the one of this moment.
    std::optional<PropertyList> pages = ZVPrefsManager::sharedInstance()->objectForKey_ID(
        lumiora::kImageArrayKey, lumiora::kPrefsDomain);
    // The row count takes the array value without checking the type again, so a value of another
    // type has to be dropped here.
    if (pages && pages->type() != PropertyList::Type::Array) pages.reset();
    setWallpaperArray(std::move(pages));
    // The table's top is tied to the header's bottom, so the header comes first.
    objc_msgSend<void>(this, sel_registerName("layoutHeaderView"));
    objc_msgSend<void>(this, sel_registerName("layoutTableView"));
}

void LUMWallpaperViewController::layoutHeaderView() {
    setHeaderView(
        ZVHeaderView::alloc()->initWithTitle_accent_leftIcon_leftAction_rightIcon_rightAction(
            "Wallpaper", accentColour(), "xmark", sel_registerName("dismissVC"), "checkmark",
            sel_registerName("applyChanges")));
    // The right button exists but, fully transparent, is neither seen nor tapped.
    headerView()->rightButton()->setAlpha(0.0);
    headerView()->blurView()->setAlpha(0.0);
    // Added to the view before it is constrained: Auto Layout needs both sides of a constraint in
    // one view tree when it is activated.
    view()->addSubview(headerView());
    ZVLayout(headerView()).size(CGSizeMake(view()->frame().size.width, kHeaderHeight));
    ZVLayout(headerView()).x(view()->centerXAnchor());
    ZVLayout(headerView()).top_padding(view()->topAnchor(), 0.0);
}

void LUMWallpaperViewController::layoutTableView() {
    // The zero frame is a placeholder; the four edge constraints below give the table its size.
    setTableView(UITableView::alloc()->initWithFrame_style(CGRectZero, UITableViewStyleGrouped));
    tableView()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                     UIViewAutoresizingFlexibleHeight);
    tableView()->setEditing(false);
    tableView()->setBackgroundColor(UIColor::clearColor());
    tableView()->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    view()->addSubview(tableView());
    ZVLayout(tableView()).top_padding(headerView()->bottomAnchor(), 0.0);
    ZVLayout(tableView()).leading_padding(view()->leadingAnchor(), 0.0);
    ZVLayout(tableView()).trailing_padding(view()->trailingAnchor(), 0.0);
    ZVLayout(tableView()).bottom_padding(view()->bottomAnchor(), 0.0);
    // UITableView does not retain its data source or delegate, so the controller owning the table
    // makes no reference cycle. The page list is already in place by now, so the first row count
    // the table asks for is the final one.
    tableView()->setDataSource(this);
    tableView()->setDelegate(this);
}

int64_t LUMWallpaperViewController::numberOfSectionsInTableView(UITableView*) {
    return 2;
}

// With three recorded names the page section has rows 0 to 2. Without an array it has no rows,
// though its heading is still supplied.
int64_t LUMWallpaperViewController::tableView_numberOfRowsInSection(UITableView*, int64_t section) {
    if (section == kFallbackSection) return 1;
    // Only the number of names counts; the names themselves and "totalPages" are not read.
    return _wallpaperArray ? int64_t(_wallpaperArray->arrayValue()->size()) : 0;
}

std::optional<std::string>
LUMWallpaperViewController::tableView_titleForHeaderInSection(UITableView*, int64_t section) {
    return section == kFallbackSection ? "Default" : "Wallpaper";
}

Ref<UITableViewCell>
LUMWallpaperViewController::tableView_cellForRowAtIndexPath(UITableView* table,
                                                            NSIndexPath* indexPath) {
    const bool fallback = indexPath->section() == kFallbackSection;
    const std::string identifier = fallback ? kFallbackCellIdentifier : kPageCellIdentifier;
    Ref<LUMWallpaperCell> cell;
    // No cell class is registered with this table, so the result is nil until a cell with this
    // identifier has been released for reuse, and a new one must be made below.
    Ref<UITableViewCell> reused = table->dequeueReusableCellWithIdentifier(identifier);
    // The kind is checked before the cast, since the getters used further down exist just on
    // LUMWallpaperCell. A cell of another kind is dropped and replaced by a new one.
    if (reused && reused->isKindOfClass(LUMWallpaperCell::objcClass()))
        cell = static_cast<LUMWallpaperCell*>(reused.get());
    else
        cell = LUMWallpaperCell::alloc()->initWithStyle_reuseIdentifier(
            UITableViewCellStyleSubtitle, identifier);
    if (!cell) return nullptr;

    // Set on every cell's appearance proxy, not on this cell: selected rows show no colour.
    Ref<UIView> noSelection = UIView::alloc()->init();
    noSelection->setBackgroundColor(UIColor::clearColor());
    UITableViewCell::appearance()->setSelectedBackgroundView(noSelection);

    static_cast<UITableViewCell*>(cell.get())->setBackgroundColor(UIColor::clearColor());
    // The square is the accent colour at 40 percent, so the symbol, tinted with the full accent,
    // stands out against it.
    cell->iconView()->setBackgroundColor(accentColour()->colorWithAlphaComponent(0.4));
    cell->icon()->setImage(UIImage::systemImageNamed("photo.fill.on.rectangle.fill"));
    cell->icon()->setTintColor(accentColour());
    const int64_t row = indexPath->row();
    cell->titleLabel()->setText(fallback ? std::string("Fallback Wallpaper")
                                         : lumiora::pageTitle(row));
    cell->subtitleLabel()->setText(std::string(kSubtitle));
    const std::string key = wallpaperKey(indexPath);
    // Reads the file each time the row is filled, so a photo stored or removed while the row was
    // off screen appears when it scrolls back. Without a readable file the image is nil and the
    // preview is empty. It is the light key whatever the appearance in force.
    cell->preview()->setImage(LUMWallpaperManager::sharedInstance()->thumbnailImageForKey(key));
    // Once per cell: a reused cell keeps its menu, which asks which row it is on each press.
    if (!hasContextMenu(cell))
        cell->addInteraction(UIContextMenuInteraction::alloc()->initWithDelegate(this));
    return cell;
}

CGFloat LUMWallpaperViewController::tableView_heightForRowAtIndexPath(UITableView*, NSIndexPath*) {
    return kRowHeight;
}

void LUMWallpaperViewController::tableView_didSelectRowAtIndexPath(UITableView*,
                                                                   NSIndexPath* indexPath) {
    choosePhotoForRow(indexPath, false);
}

// The picker's callback does not say which row it was opened for, so the target is kept in fields.
// Choosing a dark photo for page row 2 records false, 2 and true, which the callback turns back
// into section 1, row 2 and the dark key.
void LUMWallpaperViewController::choosePhotoForRow(NSIndexPath* indexPath, bool dark) {
    if (indexPath->section() != kFallbackSection) {
        setIsDefaultImage(false);
        setWallpaperIndex(indexPath->row());
    } else {
        // The page index keeps its earlier value here; it is read just when this flag is false.
        setIsDefaultImage(true);
    }
    // Written on each call, also for a light photo: otherwise a plain tap after a dark choice
    // would store its pick under the dark name.
    setIsDarkImage(dark);
    Ref<UIImagePickerController> picker = UIImagePickerController::alloc()->init();
    // The picker does not retain its delegate. Presenting it below keeps the picker itself alive
    // after the local reference ends.
    picker->setDelegate(this);
    picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
    presentViewController_animated_completion(picker, true, nullptr);
}

void LUMWallpaperViewController::removePhotoForRow(NSIndexPath* indexPath, bool dark) {
    LUMWallpaperManager* store = LUMWallpaperManager::sharedInstance();
    store->removeThumbnailImageForKey(keyFor(indexPath, dark));
    // The row displays the light photo, so removing the dark one changes nothing on screen.
    if (dark) return;
    // What the row shows is what is stored: nothing, unless the file could not be removed.
    if (UITableViewCell* cell = tableView()->cellForRowAtIndexPath(indexPath);
        cell && cell->isKindOfClass(LUMWallpaperCell::objcClass()))
        static_cast<LUMWallpaperCell*>(cell)->preview()->setImage(
            store->thumbnailImageForKey(keyFor(indexPath, false)));
}

Ref<UIContextMenuConfiguration>
LUMWallpaperViewController::contextMenuInteraction_configurationForMenuAtLocation(
    UIContextMenuInteraction* interaction, CGPoint) {
    // The interaction sits on the cell itself, so its view leads back to the row. A nil result
    // from this method means that no menu opens.
    UIView* view = interaction->view();
    if (!view || !view->isKindOfClass(UITableViewCell::objcClass())) return nullptr;
    // Looked up at press time because a reused cell stands for different rows over its life. The
    // table gives nil for a cell it is not currently showing.
    Ref<NSIndexPath> indexPath = tableView()->indexPathForCell(static_cast<UITableViewCell*>(view));
    if (!indexPath) return nullptr;

    LUMWallpaperManager* store = LUMWallpaperManager::sharedInstance();
    // Asked on each press, so the Remove entries follow the files as they are now, not as they
    // were when the row was filled.
    const bool hasLight = store->hasThumbnailImageForKey(keyFor(indexPath, false));
    const bool hasDark = store->hasThumbnailImageForKey(keyFor(indexPath, true));
    // The photo this row's page shows in the appearance in force.
    Ref<UIImage> shown;
    // In dark appearance with both files the dark photo is shown. If the dark file is absent or
    // does not decode, the next step falls back to the light one. In light appearance a row with
    // just a dark photo leaves this empty.
    if (view->traitCollection()->userInterfaceStyle() == UIUserInterfaceStyleDark && hasDark)
        shown = store->thumbnailImageForKey(keyFor(indexPath, true));
    if (!shown && hasLight) shown = store->thumbnailImageForKey(keyFor(indexPath, false));

    // The actions hold the controller weakly: a menu outliving the list does nothing.
    Weak<LUMWallpaperViewController> weakSelf(this);
    // Makes the handler for one menu action. The step is a pointer to a member function, so
    // choosing and removing share this code, and the returned closure copies what it needs because
    // it runs long after this method has returned.
    auto act = [weakSelf, indexPath](void (LUMWallpaperViewController::*step)(NSIndexPath*, bool),
                                     bool dark) {
        return [weakSelf, indexPath, step, dark](UIAction*) {
            // The lock gives a strong reference for the length of the call, so the controller
            // cannot go away halfway through the step.
            if (Ref<LUMWallpaperViewController> self = weakSelf.lock())
                (self.get()->*step)(indexPath, dark);
        };
    };
    // One group per appearance: its Choose, and its Remove when a file is stored.
    auto group = [&](bool dark, bool stored) {
        // The titles also serve as action identifiers, and the wording differs by appearance, so
        // the four possible actions have distinct ones.
        const char* const choose = dark ? "Choose Dark Photo" : "Choose Photo";
        const char* const remove = dark ? "Remove Dark Photo" : "Remove Photo";
        std::vector<Ref<UIMenuElement>> actions{UIAction::actionWithTitle_image_identifier_handler(
            choose, UIImage::systemImageNamed(dark ? "moon" : "photo"), std::string(choose),
            act(&LUMWallpaperViewController::choosePhotoForRow, dark))};
        // With a light file and no dark one, the light group holds Choose Photo and Remove Photo,
        // and the dark group just Choose Dark Photo.
        if (stored) {
            Ref<UIAction> removal = UIAction::actionWithTitle_image_identifier_handler(
                remove, UIImage::systemImageNamed("trash"), std::string(remove),
                act(&LUMWallpaperViewController::removePhotoForRow, dark));
            // Makes the system draw the entry as a deletion, in its warning colour.
            removal->setAttributes(UIMenuElementAttributesDestructive);
            actions.push_back(removal);
        }
        return UIMenu::menuWithTitle_children("", std::move(actions));
    };
    Ref<UIMenu> light = group(false, hasLight);
    Ref<UIMenu> dark = group(true, hasDark);

    // Left empty when there is no photo to show; UIKit then uses the pressed view itself as the
    // preview.
    UIContextMenuConfiguration::PreviewProvider preview;
    if (shown) {
        // The image is captured by value, which keeps it alive until UIKit asks for the preview,
        // after this method has returned.
        preview = [shown]() -> Ref<UIViewController> {
            Ref<UIViewController> controller = UIViewController::alloc()->init();
            Ref<UIImageView> image = UIImageView::alloc()->initWithImage(shown);
            // Fills the fixed preview size and crops the rest: a square photo is scaled to 390 x
            // 390 in the 180 x 390 frame, losing 105 points on the left and on the right.
            image->setContentMode(UIViewContentModeScaleAspectFill);
            image->setClipsToBounds(true);
            controller->setView(image);
            controller->setPreferredContentSize(kMenuPreviewSize);
            return controller;
        };
    }
    // Both groups are already built, so the last closure just wraps them, and the actions UIKit
    // suggests are ignored. The identifier is the row's light key, also when the dark photo is
    // previewed.
    return UIContextMenuConfiguration::configurationWithIdentifier_previewProvider_actionProvider(
        wallpaperKey(indexPath), preview, [light, dark](const std::vector<Ref<UIMenuElement>>&) {
            return UIMenu::menuWithTitle_children("", {light, dark});
        });
}

void LUMWallpaperViewController::imagePickerController_didFinishPickingMediaWithInfo(
    UIImagePickerController* picker, NSDictionary* info) {
    NSObject* picked = info ? info->objectForKey(UIImagePickerControllerOriginalImage) : nullptr;
    // A pick without an image shows and stores nothing; the picker closes as after any pick.
    if (picked && picked->isKindOfClass(UIImage::objcClass())) {
        auto* image = static_cast<UIImage*>(picked);
        // Rebuilds the index path from what choosePhotoForRow recorded. The fallback is item 0 of
        // its own section, whatever page index is left over from an earlier pick.
        Ref<NSIndexPath> target =
            isDefaultImage()
                ? NSIndexPath::indexPathForItem_inSection(0, kFallbackSection)
                : NSIndexPath::indexPathForItem_inSection(wallpaperIndex(), kPageSection);
        LUMWallpaperManager* store = LUMWallpaperManager::sharedInstance();
        // Stored before the row is touched, since the result decides which image the row gets. A
        // dark pick goes to the dark file and leaves the row's preview as it is.
        const bool stored = store->setThumbnailImage_forKey(image, keyFor(target, isDarkImage()));
        // The row shows the light photo that is stored: the pick once it is written, else what
        // was there before. nil when the row is off screen: only the file matters then.
        if (UITableViewCell* cell = tableView()->cellForRowAtIndexPath(target);
            cell && cell->isKindOfClass(LUMWallpaperCell::objcClass()) && !isDarkImage())
            static_cast<LUMWallpaperCell*>(cell)->preview()->setImage(
                stored ? Ref<UIImage>(image) : store->thumbnailImageForKey(keyFor(target, false)));
        // Outside the row check, so a failed write is also signalled for a dark pick or for a row
        // that is off screen.
        if (!stored)
            UINotificationFeedbackGenerator::alloc()->init()->notificationOccurred(
                UINotificationFeedbackTypeError);
    }
    // Reached on each path, with or without an image and whether or not the write succeeded.
    picker->dismissViewControllerAnimated_completion(true, nullptr);
}

// Once a delegate implements this method, closing the picker is its job. The recorded target may
// stay, because the next choice overwrites it before another picker opens.
void LUMWallpaperViewController::imagePickerControllerDidCancel(UIImagePickerController* picker) {
    picker->dismissViewControllerAnimated_completion(true, nullptr);
}

void LUMWallpaperViewController::dismissVC() {
    // Called on the presented controller itself; UIKit passes the request on to the controller
    // that presented it.
    dismissViewControllerAnimated_completion(true, nullptr);
}

// Has to exist and stay registered as long as layoutHeaderView names this selector for the right
// button, since sending an unknown selector raises an exception.
void LUMWallpaperViewController::applyChanges() {}
