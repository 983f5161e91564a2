#include <SpringBoard/SpringBoardHost.h>

#include <Foundation/NSCalendar.h>
#include <Foundation/NSDate.h>
#include <HostKit/CommandArguments.h>
#include <HostKit/CommandError.h>
#include <HostKit/ControlChannel.h>
#include <HostKit/DeviceSessionLink.h>
#include <HostKit/HostRunLoop.h>
#include <QuartzCore/CALayer.h>
#include <SpringBoard/SBApplicationCatalog.h>
#include <SpringBoard/SBDockView.h>
#include <SpringBoard/SBIconGridLayout.h>
#include <SpringBoard/SBIconListView.h>
#include <SpringBoard/SBIconView.h>
#include <SpringBoard/SBPageControl.h>
#include <SpringBoard/SBRootFolderView.h>
#include <SpringBoard/SBWallpaperView.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIStatusBar.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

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
    // Registration comes first, ahead of the controller and the views it will create.
    registerClasses();
    _window = UIWindow::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    _window->setBackgroundColor(UIColor::blackColor());
    _controller = SBRootFolderController::alloc()->initWithIconStatePath(iconStatePath);
}

void SpringBoardHost::launch() {
    _window->setRootViewController(_controller);
    // The system wallpaper lies under everything, the home screen's pages included.
    Ref<SBWallpaperView> wallpaper =
        SBWallpaperView::wallpaperWithFrame(_window->bounds(), UIScreen::mainScreen()->scale());
    wallpaper->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                   UIViewAutoresizingFlexibleHeight);
    _window->insertSubview_atIndex(wallpaper, 0);
    // Light text and glyphs over the wallpaper, as the home screen's status bar has them.
    _window->setStatusBarStyle(UIStatusBarStyleLightContent);
    _window->makeKeyAndVisible();
}

namespace {

// An application's screen while it has no host of its own: its name on the system background.
Ref<UIView> makeApplicationScreen(CGRect frame, const std::string& bundleIdentifier) {
    Ref<UIView> screen = UIView::alloc()->initWithFrame(frame);
    screen->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    screen->setBackgroundColor(UIColor::systemBackgroundColor());
    if (bundleIdentifier.empty()) return screen;
    Ref<UILabel> name = UILabel::alloc()->initWithFrame(frame);
    name->setText(SBApplicationCatalog::entryFor(bundleIdentifier).displayName);
    name->setFont(UIFont::systemFontOfSize_weight(28, UIFontWeightSemibold));
    name->setTextColor(UIColor::labelColor());
    name->setTextAlignment(NSTextAlignmentCenter);
    screen->addSubview(name);
    return screen;
}

} // namespace

std::string SpringBoardHost::safeModeCause(const std::string& library,
                                           const std::string& hostName) {
    if (library.empty()) return "";
    const size_t slash = library.rfind('/');
    const std::string file = slash == std::string::npos ? library : library.substr(slash + 1);
    return file + " was loading when " + (hostName.empty() ? "a host" : hostName) + " died";
}

void SpringBoardHost::showSafeModeBanner(const std::string& library, const std::string& hostName) {
    if (_safeModeBanner) return;
    // In the strip between the status bar and the first row of icons, which stay reachable.
    constexpr CGFloat kMargin = 16, kLineHeight = 12, kMaxHeight = 44;
    const CGFloat top = UIStatusBar::heightForMainScreen();
    const CGFloat topInset = SBIconGridLayout::forPage(_window->bounds().size).topInset;
    // A home-button phone leaves hardly a strip: the banner then covers the first row's top.
    const CGFloat height = std::max(2 * kLineHeight, std::min(kMaxHeight, topInset - top - 1));
    const CGFloat width = _window->bounds().size.width - 2 * kMargin;
    _safeModeBanner = UIView::alloc()->initWithFrame(CGRectMake(kMargin, top, width, height));
    _safeModeBanner->setBackgroundColor(UIColor::colorWithWhite_alpha(0.1, 0.85));
    _safeModeBanner->layer()->setCornerRadius(std::min<CGFloat>(12, height / 2));
    _safeModeBanner->setUserInteractionEnabled(false);
    std::vector<std::string> lines{kSafeModeText};
    if (std::string cause = safeModeCause(library, hostName); !cause.empty())
        lines.push_back(std::move(cause));
    const CGFloat linesTop = (height - kLineHeight * CGFloat(lines.size())) / 2;
    for (size_t i = 0; i < lines.size(); ++i) {
        Ref<UILabel> text = UILabel::alloc()->initWithFrame(
            CGRectMake(0, linesTop + kLineHeight * CGFloat(i), width, kLineHeight));
        text->setText(lines[i]);
        text->setFont(UIFont::systemFontOfSize_weight(10, UIFontWeightSemibold));
        text->setTextColor(UIColor::whiteColor());
        text->setTextAlignment(NSTextAlignmentCenter);
        _safeModeBanner->addSubview(text);
    }
    _window->addSubview(_safeModeBanner);
}

namespace {

// Takes a view filling `bounds` onto `target` (transforms turn about the view's middle).
CGAffineTransform zoomedTo(CGRect target, CGRect bounds) {
    if (!(bounds.size.width > 0) || !(bounds.size.height > 0)) return CGAffineTransformIdentity;
    return CGAffineTransformMake(target.size.width / bounds.size.width, 0, 0,
                                 target.size.height / bounds.size.height,
                                 CGRectGetMidX(target) - CGRectGetMidX(bounds),
                                 CGRectGetMidY(target) - CGRectGetMidY(bounds));
}

} // namespace

CGRect SpringBoardHost::zoomFrameFor(const std::string& bundleIdentifier) const {
    SBRootFolderView* root = _controller->contentView();
    std::vector<SBIconView*> shown;
    const int64_t page = root->currentPage();
    if (page < static_cast<int64_t>(root->iconListViews().size()))
        for (const Ref<SBIconView>& icon : root->iconListViews()[size_t(page)]->iconViews())
            shown.push_back(icon);
    for (const Ref<SBIconView>& icon : root->dockView()->iconViews())
        shown.push_back(icon);
    for (SBIconView* icon : shown)
        if (!bundleIdentifier.empty() && icon->bundleIdentifier() == bundleIdentifier &&
            !icon->isHidden())
            return icon->iconImageView()->convertRect_toView(icon->iconImageView()->bounds(),
                                                             nullptr);
    const CGRect b = _window->bounds();
    const CGFloat side = SBIconView::iconSize();
    return CGRectMake(CGRectGetMidX(b) - side / 2, CGRectGetMidY(b) - side / 2, side, side);
}

void SpringBoardHost::showHomeScreen() {
    // Home in edit mode ends it, and only that.
    if (_controller->isEditing()) {
        _controller->endEditing();
        if (!_applicationScreen) return;
    }
    // Home while the home screen is already in front turns it back to its first page.
    if (!_applicationScreen && _controller->isAppeared()) {
        rootFolderView()->scrollToPage(0, true);
        return;
    }
    Ref<UIView> closing = std::move(_applicationScreen);
    _window->setStatusBarStyle(UIStatusBarStyleLightContent);
    if (!_controller->isAppeared()) {
        _controller->beginAppearanceTransition_animated(true, false);
        _window->layoutIfNeeded();
        _controller->endAppearanceTransition();
    }
    if (!closing) return;
    // Back into its icon, over the home screen, which is there again.
    closing->setUserInteractionEnabled(false);
    const CGAffineTransform icon = zoomedTo(zoomFrameFor(_applicationBundle), _window->bounds());
    UIView::animateWithDuration_delay_options_animations_completion(
        kZoomSeconds, 0, UIViewAnimationOptionCurveEaseInOut,
        [&] {
            closing->setTransform(icon);
            closing->setAlpha(0);
        },
        [closing](bool) { closing->removeFromSuperview(); });
}

void SpringBoardHost::openApplication(const std::string& bundleIdentifier) {
    if (_applicationScreen) _applicationScreen->removeFromSuperview();
    _applicationScreen = makeApplicationScreen(_window->bounds(), bundleIdentifier);
    _applicationBundle = bundleIdentifier;
    // The application's screen is the system background: the status bar follows the style.
    _window->setStatusBarStyle(UIStatusBarStyleDefault);
    // Under the safe-mode banner, which stays in view.
    if (_safeModeBanner)
        _window->insertSubview_belowSubview(_applicationScreen, _safeModeBanner);
    else
        _window->addSubview(_applicationScreen);
    if (!_controller->isAppeared()) return;
    // The home screen goes at once (its controller's appearance methods, which the tweak hooks,
    // run as the application opens), and the application grows out of the icon over it.
    _controller->beginAppearanceTransition_animated(false, false);
    _controller->endAppearanceTransition();
    const CGAffineTransform icon = zoomedTo(zoomFrameFor(bundleIdentifier), _window->bounds());
    Ref<UIView> opening = _applicationScreen;
    UIView::performWithoutAnimation([&] { opening->setTransform(icon); });
    UIView::animateWithDuration_delay_options_animations_completion(
        kZoomSeconds, 0, UIViewAnimationOptionCurveEaseInOut,
        [&] { opening->setTransform(CGAffineTransformIdentity); }, {});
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
    channel.registerCommand("open-app", [this](const nlohmann::json& command) {
        openApplication(command.contains("bundle") ? CommandArguments::string(command, "bundle")
                                                   : std::string());
        return nlohmann::json();
    });
    _controller->setLaunchHandler([this, &channel](const std::string& bundleIdentifier) {
        if (DeviceSessionLink::isInSession())
            channel.postEvent({{"event", DeviceSessionLink::kOpenApplicationEvent},
                               {"bundle", bundleIdentifier}});
        else
            openApplication(bundleIdentifier);
    });
    // The swipe up from the bottom edge: over an application SpringBoard shows itself, as
    // "home" does.
    channel.setHomeHandler([this] { showHomeScreen(); });
    // The home screen turns on tablets and on the widest phone; on the other phones it stays
    // upright while applications turn.
    const UIScreenProfile& profile = UIScreen::mainScreen()->profile();
    channel.setRotates(UIScreen::idiomOf(profile) == UIUserInterfaceIdiomPad ||
                       profile.size.width >= kWidestPhoneWidth);
    channel.registerCommand("home", [this](const nlohmann::json&) {
        showHomeScreen();
        return nlohmann::json();
    });
}

void SpringBoardHost::watchDayChanges(HostRunLoop& loop) {
    Ref<NSCalendar> calendar = NSCalendar::currentCalendar();
    Ref<NSDate> now = NSDate::date();
    Ref<NSDate> tomorrow =
        calendar->dateByAddingUnit_value_toDate_options(NSCalendarUnitDay, 1, now.get(), 0);
    Ref<NSDate> midnight = tomorrow ? calendar->startOfDayForDate(tomorrow.get()) : nullptr;
    // For the time actually left: a timer may fire a hair before midnight (the clock's double
    // rounds, and the loop fires what is due within a nanosecond), and the day must then turn at
    // the next turn of the loop, not a second late. A calendar that gives no midnight ahead waits
    // a day, so that it never spins the loop.
    const double left = midnight ? midnight->timeIntervalSinceNow() : 0;
    const double delay = left > 0 ? left : 86400;
    loop.scheduleTimer(delay, [this, &loop] {
        rootFolderView()->significantTimeChanged();
        watchDayChanges(loop);
    });
}
