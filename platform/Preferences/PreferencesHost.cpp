#include <Preferences/PreferencesHost.h>

#include <Foundation/NSLog.h>
#include <HostKit/CommandError.h>
#include <HostKit/ControlChannel.h>
#include <Preferences/PreferenceBundle.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIPresentationController.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIView.h>

#include <nlohmann/json.hpp>

namespace {

// A symbol name and the colour handed to its row; entries are matched to kStockRows by index, so
// both arrays must change together.
struct StockIcon {
    const char* symbol;
    CGColor color;
};

// The stock rows' squares, in kStockRows order.
constexpr std::array<StockIcon, 3> kStockIcons = {
    StockIcon{"gearshape.fill", {142 / 255.0, 142 / 255.0, 147 / 255.0, 1}},
    StockIcon{"sun.max.fill", {0, 122 / 255.0, 1, 1}},
    StockIcon{"photo.fill.on.rectangle.fill", {50 / 255.0, 173 / 255.0, 230 / 255.0, 1}},
};

} // namespace

void PreferencesHost::registerClasses() {
    PreferencesTableCell::objcClass();
    PreferencesListController::objcClass();
}

PreferencesHost::PreferencesHost(const std::string& entryDirectory)
    : _entries(PreferenceLoaderEntry::loadAll(entryDirectory)) {
    registerClasses();
    _window = UIWindow::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    _window->setBackgroundColor(UIColor::systemGroupedBackgroundColor());

    _root = PreferencesListController::alloc()->init();
    _root->setTitle(std::string(kRootTitle));
    _root->setLargeTitle(std::string(kRootTitle));
    PreferencesListController::Group stock;
    for (size_t i = 0; i < kStockRows.size(); ++i)
        stock.push_back({kStockRows[i], UIImage::systemImageNamed(kStockIcons[i].symbol),
                         UIColor::colorWithCGColor(kStockIcons[i].color)});
    PreferencesListController::Group panes;
    for (const PreferenceLoaderEntry& entry : _entries) {
        Ref<UIImage> icon =
            entry.iconPath ? UIImage::imageWithContentsOfFile(*entry.iconPath) : nullptr;
        panes.push_back({entry.label, icon, nullptr});
    }
    std::vector<PreferencesListController::Group> groups = {stock};
    if (!panes.empty()) groups.push_back(panes);
    _root->setGroups(std::move(groups));
    _root->setSelectionHandler([this](size_t index) { openRow(index); });
    _navigation = UINavigationController::alloc()->initWithRootViewController(_root);
    if (UIPresentationController::isRegularWidth(_window->bounds().size.width)) {
        _split = UISplitViewController::alloc()->init();
        _detail =
            UINavigationController::alloc()->initWithRootViewController(emptyScreen(kStockRows[0]));
        _split->setViewControllers(
            {Ref<UIViewController>(_navigation.get()), Ref<UIViewController>(_detail.get())});
    }
}

void PreferencesHost::launch() {
    _window->setRootViewController(_split ? static_cast<UIViewController*>(_split.get())
                                          : _navigation.get());
    _window->makeKeyAndVisible();
}

void PreferencesHost::openRow(size_t index) {
    Ref<UIViewController> screen;
    if (index < kStockRows.size()) {
        screen = emptyScreen(kStockRows[index]);
    } else if (index - kStockRows.size() < _entries.size()) {
        screen = openEntry(_entries[index - kStockRows.size()]);
    }
    if (!screen) return;
    if (!_split) {
        pushViewController(screen);
        return;
    }
    // The right column starts again from the chosen screen.
    _detail = UINavigationController::alloc()->initWithRootViewController(screen);
    _split->showDetailViewController_sender(_detail, nullptr);
}

Ref<UIViewController> PreferencesHost::openEntry(const PreferenceLoaderEntry& entry) {
    std::string error;
    Ref<UIViewController> pane =
        PreferenceBundle::instantiatePrincipalClass(entry.bundlePath, &error);
    if (!pane) {
        NSLog("Preferences: %@", error);
        pane = emptyScreen(entry.label);
    }
    if (!pane->title()) pane->setTitle(entry.label);
    return pane;
}

Ref<UIViewController> PreferencesHost::emptyScreen(const std::string& title) {
    Ref<UIViewController> screen = UIViewController::alloc()->init();
    screen->setTitle(title);
    // Asking for view() loads it right away, before the screen is pushed.
    screen->view()->setBackgroundColor(UIColor::systemGroupedBackgroundColor());
    return screen;
}

void PreferencesHost::pushViewController(UIViewController* controller) {
    if (!controller) return;
    activeNavigationController()->pushViewController_animated(controller, true);
}

bool PreferencesHost::popViewController() {
    return activeNavigationController()->popViewControllerAnimated(true) != nullptr;
}

bool PreferencesHost::isCoveredBySheet() const {
    UIViewController* root = _window->rootViewController();
    return root && root->presentedViewController();
}

void PreferencesHost::registerCommands(ControlChannel& channel) {
    channel.registerCommand("search", [this](const nlohmann::json& command) {
        const auto text = command.find("text");
        if (text == command.end() || !text->is_string())
            throw CommandError("search needs \"text\": the words to look for");
        if (!_root->viewIfLoaded() || !_root->view()->window())
            throw CommandError("the search field is on the Settings list; go back to it first");
        if (isCoveredBySheet())
            throw CommandError("a sheet covers the search field; close it first");
        _root->setSearchText(text->get<std::string>());
        std::vector<std::string> rows;
        for (const auto& group : _root->shownGroups())
            for (const PreferencesListController::ShownRow& row : group)
                rows.push_back(row.row->title);
        return nlohmann::json{{"rows", rows}};
    });
    channel.registerCommand("back", [this](const nlohmann::json&) {
        if (viewControllers().size() < 2)
            throw CommandError("the Settings list is the first screen");
        // The back button is under a presented sheet: a finger cannot reach it either.
        if (isCoveredBySheet())
            throw CommandError("a sheet covers the back button; close it first");
        // The popped screen leaves the stack when it has slid out.
        const size_t depth = viewControllers().size() - 1;
        if (!popViewController()) throw CommandError("a screen is still sliding; try again");
        return nlohmann::json{{"depth", depth}};
    });
}
