#include <SpringBoard/SpringBoardHost.h>

#include <HostKit/CommandArguments.h>
#include <HostKit/CommandError.h>
#include <HostKit/ControlChannel.h>
#include <SpringBoard/SBDockView.h>
#include <SpringBoard/SBIconListView.h>
#include <SpringBoard/SBIconView.h>
#include <SpringBoard/SBPageControl.h>
#include <SpringBoard/SBRootFolderView.h>
#include <SpringBoard/SBWallpaperView.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIScreen.h>

void SpringBoardHost::registerClasses() {
    // A static library's registrations run only from objects the linker keeps; naming each class
    // keeps it and registers it.
    SBIconView::objcClass();
    SBIconListView::objcClass();
    SBIconScrollView::objcClass();
    SBPageControl::objcClass();
    SBDockView::objcClass();
    SBRootFolderView::objcClass();
    SBRootFolderController::objcClass();
    SBWallpaperView::objcClass();
}

SpringBoardHost::SpringBoardHost(const std::string& iconStatePath) {
    registerClasses();
    _window = UIWindow::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    _window->setBackgroundColor(UIColor::blackColor());
    _controller = SBRootFolderController::alloc()->initWithIconStatePath(iconStatePath);
}

void SpringBoardHost::launch() {
    _window->setRootViewController(_controller);
    // The system wallpaper lies under everything, the home screen's pages included.
    _window->insertSubview_atIndex(
        SBWallpaperView::wallpaperWithFrame(_window->bounds(), UIScreen::mainScreen()->scale()), 0);
    _window->makeKeyAndVisible();
}

void SpringBoardHost::showHomeScreen() {
    if (_controller->isAppeared()) return;
    _controller->beginAppearanceTransition_animated(true, false);
    _window->layoutIfNeeded();
    _controller->endAppearanceTransition();
}

void SpringBoardHost::openApplication() {
    if (!_controller->isAppeared()) return;
    _controller->beginAppearanceTransition_animated(false, false);
    _controller->endAppearanceTransition();
}

void SpringBoardHost::registerCommands(ControlChannel& channel) {
    channel.registerCommand("page", [this](const nlohmann::json& command) {
        const int64_t index = CommandArguments::integer(command, "index");
        SBRootFolderView* root = rootFolderView();
        if (!root->scrollToPage(index)) {
            throw CommandError("no page " + std::to_string(index) + " (the home screen has " +
                               std::to_string(root->iconListViews().size()) + ")");
        }
        return nlohmann::json{{"page", index}};
    });
    channel.registerCommand("add-page", [this](const nlohmann::json&) {
        std::string error;
        if (!_controller->addPage(&error)) throw CommandError(error);
        return nlohmann::json{{"pages", _controller->iconState().pageCount()}};
    });
    channel.registerCommand("remove-page", [this](const nlohmann::json&) {
        std::string error;
        if (!_controller->removePage(&error)) throw CommandError(error);
        return nlohmann::json{{"pages", _controller->iconState().pageCount()}};
    });
    channel.registerCommand("open-app", [this](const nlohmann::json&) {
        openApplication();
        return nlohmann::json();
    });
    channel.registerCommand("home", [this](const nlohmann::json&) {
        showHomeScreen();
        return nlohmann::json();
    });
}
