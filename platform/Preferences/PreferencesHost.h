// PreferencesHost: the Settings app put together: its window, the navigation stack whose root is
// the list titled "Settings", and the commands it adds to the control channel.
//
// The root list, under the large title "Settings" and its search field, holds the stock rows
// (kStockRows; each opens an empty screen with its title), then one row per PreferenceLoader entry
// (PreferenceLoaderEntry::loadAll, read once at start), with the icon file the entry names. Opening
// an entry's row loads its bundle (PreferenceBundle), creates the principal class by name and
// pushes it, so its viewDidLoad runs as the view appears; a bundle that fails to load, or whose
// class cannot be made, pushes an empty screen with the row's title instead and logs one line:
// Settings keeps running.
//
// The screens are a UINavigationController's stack: pushed screens slide in under its bar, which
// shows their title and a back button; popping returns to the screen below. Appearance calls
// reach the controllers as UIKit sends them. On a regular-width window (a tablet) Settings is a
// split view (UISplitViewController): the list in its own navigation stack in the left column,
// and the chosen screen, first "General", in a stack of its own on the right; choosing a row
// puts its screen there in a new stack, and pushes and back act on that stack.
//
// Commands (ControlChannel.h for the common ones):
//   {"cmd":"back"}   pops the top screen -> {"ok":true,"depth":N}; an error on the root list
//                    and while a screen is still sliding
//   {"cmd":"search","text":T}
//                    types T into the Settings list's search field (replacing what it held; ""
//                    clears it) -> {"ok":true,"rows":[the labels shown, in order]}; an error
//                    when the list is not on screen or a sheet covers it
// Main thread only.
#pragma once

#include <Preferences/PreferenceLoaderEntry.h>
#include <Preferences/PreferencesListController.h>
#include <UIKit/UINavigationController.h>
#include <UIKit/UISplitViewController.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>
#include <objc/Ref.h>

#include <array>
#include <string>
#include <vector>

class ControlChannel;

class PreferencesHost {
public:
    static constexpr const char* kBundleIdentifier = "com.apple.Preferences";
    static constexpr const char* kExecutableName = "Preferences";
    static constexpr const char* kRootTitle = "Settings";
    static constexpr std::array<const char*, 3> kStockRows = {"General", "Display & Brightness",
                                                              "Wallpaper"};

    // Registers every class of the Settings app, so objc_getClass finds them.
    static void registerClasses();

    // Reads the entries in the device directory `entryDirectory`; nothing is shown until launch().
    explicit PreferencesHost(const std::string& entryDirectory = PreferenceLoaderEntry::kDirectory);
    PreferencesHost(const PreferencesHost&) = delete;
    PreferencesHost& operator=(const PreferencesHost&) = delete;

    UIWindow* window() const { return _window.get(); }
    PreferencesListController* rootController() const { return _root.get(); }
    const std::vector<PreferenceLoaderEntry>& entries() const { return _entries; }

    // Makes the window visible with the root list.
    void launch();

    // The list's stack (the whole app's on a phone).
    UINavigationController* navigationController() const { return _navigation.get(); }
    // The split view on a tablet, else nil.
    UISplitViewController* splitViewController() const { return _split.get(); }
    // Where screens are pushed and popped: the list's stack on a phone, the right column's on a
    // tablet.
    UINavigationController* activeNavigationController() const {
        return _detail ? _detail.get() : _navigation.get();
    }
    // Of the active stack, bottom first; never empty.
    const std::vector<Ref<UIViewController>>& viewControllers() const {
        return activeNavigationController()->viewControllers();
    }
    UIViewController* topViewController() const {
        return activeNavigationController()->topViewController();
    }
    // Animated, as a tap pushes; nil does nothing.
    void pushViewController(UIViewController* controller);
    // False on the root list and during a transition.
    bool popViewController();

    // What a tap on row `index` of the root list does.
    void openRow(size_t index);

    void registerCommands(ControlChannel& channel);

private:
    // The entry's pane, or an empty screen with its label when the bundle cannot make one.
    Ref<UIViewController> openEntry(const PreferenceLoaderEntry& entry);
    bool isCoveredBySheet() const;
    // An empty screen titled `title`.
    static Ref<UIViewController> emptyScreen(const std::string& title);

    Ref<UIWindow> _window;
    std::vector<PreferenceLoaderEntry> _entries;
    Ref<PreferencesListController> _root;
    Ref<UINavigationController> _navigation;
    Ref<UISplitViewController> _split;
    Ref<UINavigationController> _detail;
};
