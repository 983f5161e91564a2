// ZVPrefsHomeViewController: the home screen of a settings pane, meant to be subclassed.
//
// viewDidLoad builds the screen, top to bottom: the hero cover (aspect fill, a third of the
// screen's height, fading into the background at its lower edge; the primary colour without a
// cover), the round hero icon over the cover's lower edge (none without an icon), the tweak's name
// and version, the toggle container, and a grouped list of entries: "Tutorial" and
// "Config <tweak name>", then "Video" when the configuration says a tutorial video exists. The
// screen scrolls vertically when it is taller than the display (the cover's height follows the
// display's, not the content's). A subclass calls this class's viewDidLoad first, then
// updateWithPrefsConfig with its record, then fills toggleContainerView.
//
// A tap on an entry sends the controller itself, through objc_msgSend, the selector the subclass
// registered for it: "presentTutorialVC" (Tutorial), "pushPrefsVC" (Config) or "presentVideoVC"
// (Video). This class implements none of them: a subclass that does not register one gets
// nothing for that tap, and nothing fails. With isCategoriesAvailable YES the Config entry still
// sends "pushPrefsVC"; the categories themselves are the subclass's to show.
//
// Colours come from ZVColours: primaryColour behind the screen, secondaryColour for the entries'
// plate, zentrovaAccentColour for their symbols, in light and dark. Main thread only.
#pragma once

#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIViewController.h>
#include <ZentrovaKit/ZVPrefsConfig.h>

#include <string>
#include <vector>

class ZVPrefsHomeViewController : public UIViewController {
    OBJC_CLASS(ZVPrefsHomeViewController, UIViewController)

public:
    // Builds the screen (see above). Registered under "viewDidLoad" by UIViewController.
    void viewDidLoad() override;

    // Takes `config` over (held strongly) and shows it: cover, icon, name, version and entries.
    // nil shows an empty screen with the Tutorial entry and a bare "Config" entry. Loads the view
    // first when it is not loaded yet.
    void updateWithPrefsConfig(ZVPrefsConfig* config);
    ZVPrefsConfig* prefsConfig() const { return _config.get(); }

    // The view a subclass puts its power toggle in: 130 points tall, wide enough for a 90-point
    // disc and its glow, centred under the version. In the screen's tree from viewDidLoad on; nil
    // before the view loads. The screen owns it; what a subclass adds is the subclass's.
    UIView* toggleContainerView() const { return _toggleContainerView.get(); }

    // The screen's parts, for a subclass that restyles them; nil before viewDidLoad.
    UIImageView* heroCoverView() const { return _heroCoverView.get(); }
    UIImageView* heroIconView() const { return _heroIconView.get(); }
    UILabel* tweakNameLabel() const { return _tweakNameLabel.get(); }
    UILabel* tweakVersionLabel() const { return _tweakVersionLabel.get(); }

    // The entries' titles as shown, in order.
    std::vector<std::string> entryTitles() const;

private:
    struct Entry {
        std::string title;
        std::string symbol;
        std::string selector;
    };
    std::vector<Entry> entriesFor(ZVPrefsConfig* config) const;
    void rebuildEntries();
    // Sends `selector` to this controller when the subclass registered it.
    void sendEntryAction(const std::string& selector);

    Ref<ZVPrefsConfig> _config;
    Ref<UIScrollView> _scrollView;
    Ref<UIImageView> _heroCoverView;
    Ref<UIImageView> _coverFadeView;
    Ref<UIView> _heroIconRing;
    Ref<UIImageView> _heroIconView;
    Ref<UILabel> _tweakNameLabel;
    Ref<UILabel> _tweakVersionLabel;
    Ref<UIView> _toggleContainerView;
    Ref<UIView> _entriesView;
    std::vector<Entry> _entries;
};
