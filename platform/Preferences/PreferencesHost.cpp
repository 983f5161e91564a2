#include <Preferences/PreferencesHost.h>

#include <Foundation/NSLog.h>
#include <HostKit/CommandError.h>
#include <HostKit/ControlChannel.h>
#include <Preferences/PreferenceBundle.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIView.h>

namespace {

struct StockIcon {
    const char* symbol;
    CGColor color;
};

// The stock rows' squares, in kStockRows order.
constexpr std::array<StockIcon, 3> kStockIcons = {
    StockIcon{"app.fill", {142 / 255.0, 142 / 255.0, 147 / 255.0, 1}},
    StockIcon{"circle.fill", {0, 122 / 255.0, 1, 1}},
    StockIcon{"photo.fill.on.rectangle.fill", {50 / 255.0, 173 / 255.0, 230 / 255.0, 1}},
};

} // namespace

void PreferencesHost::registerClasses() {
    PreferencesRowView::objcClass();
    PreferencesListController::objcClass();
    PreferencesNavigationBar::objcClass();
}

PreferencesHost::PreferencesHost(const std::string& entryDirectory)
    : _entries(PreferenceLoaderEntry::loadAll(entryDirectory)) {
    registerClasses();
    _window = UIWindow::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    _window->setBackgroundColor(UIColor::systemGroupedBackgroundColor());

    _root = PreferencesListController::alloc()->init();
    _root->setTitle(std::string(kRootTitle));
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
    _stack.push_back(_root);

    _bar = PreferencesNavigationBar::alloc()->init();
    _bar->setBackHandler([this] { popViewController(); });
}

void PreferencesHost::launch() {
    _window->setRootViewController(_root);
    _window->makeKeyAndVisible();
}

void PreferencesHost::openRow(size_t index) {
    if (index < kStockRows.size()) {
        pushViewController(emptyScreen(kStockRows[index]));
        return;
    }
    index -= kStockRows.size();
    if (index < _entries.size()) openEntry(_entries[index]);
}

void PreferencesHost::openEntry(const PreferenceLoaderEntry& entry) {
    std::string error;
    Ref<UIViewController> pane = PreferenceBundle::instantiatePrincipalClass(entry.bundlePath, &error);
    if (!pane) {
        NSLog("Preferences: %@", error);
        pane = emptyScreen(entry.label);
    }
    if (!pane->title()) pane->setTitle(entry.label);
    pushViewController(pane);
}

Ref<UIViewController> PreferencesHost::emptyScreen(const std::string& title) {
    Ref<UIViewController> screen = UIViewController::alloc()->init();
    screen->setTitle(title);
    screen->view()->setBackgroundColor(UIColor::systemGroupedBackgroundColor());
    return screen;
}

void PreferencesHost::pushViewController(UIViewController* controller) {
    if (!controller) return;
    Ref<UIViewController> covered = _stack.back();
    Ref<UIViewController> pushed(controller);
    covered->beginAppearanceTransition_animated(false, false);
    pushed->beginAppearanceTransition_animated(true, false);
    _stack.push_back(pushed);
    showTop();
    covered->endAppearanceTransition();
    pushed->endAppearanceTransition();
}

bool PreferencesHost::popViewController() {
    if (_stack.size() < 2) return false;
    Ref<UIViewController> popped = _stack.back();
    Ref<UIViewController> revealed = _stack[_stack.size() - 2];
    popped->beginAppearanceTransition_animated(false, false);
    revealed->beginAppearanceTransition_animated(true, false);
    _stack.pop_back();
    if (UIView* view = popped->viewIfLoaded()) view->removeFromSuperview();
    showTop();
    popped->endAppearanceTransition();
    revealed->endAppearanceTransition();
    return true;
}

void PreferencesHost::showTop() {
    // Only the top screen is in view; the root list stays the window's root, hidden while
    // covered, and the bar sits over every other screen.
    UIViewController* top = _stack.back().get();
    for (const Ref<UIViewController>& controller : _stack) {
        UIView* view = controller->viewIfLoaded();
        if (!view || controller.get() == top) continue;
        if (controller == _root)
            view->setHidden(true);
        else
            view->removeFromSuperview();
    }
    _bar->removeFromSuperview();
    if (top == _root.get()) {
        _root->view()->setHidden(false);
    } else {
        UIView* view = top->view();
        view->setFrame(_window->bounds());
        _window->addSubview(view);
        _bar->setFrame(CGRectMake(0, 0, _window->bounds().size.width,
                                  PreferencesNavigationBar::kTop +
                                      PreferencesNavigationBar::kHeight));
        _bar->setTitles(top->title().value_or(""),
                        _stack[_stack.size() - 2]->title().value_or(kRootTitle));
        _window->addSubview(_bar);
    }
    _window->layoutIfNeeded();
}

void PreferencesHost::registerCommands(ControlChannel& channel) {
    channel.registerCommand("back", [this](const nlohmann::json&) {
        if (!popViewController()) throw CommandError("the Settings list is the first screen");
        return nlohmann::json{{"depth", _stack.size()}};
    });
}
