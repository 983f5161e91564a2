#include <SpringBoard/SBRootFolderController.h>

#include <UIKit/UIScreen.h>
#include <objc/message.h>

OBJC_IMPLEMENT_WITH_METHODS(SBRootFolderController)

void SBRootFolderController::objcMethods(Class cls) {
    objc::addMethod<&SBRootFolderController::contentView>(cls, "contentView");
    objc::addMethod<&SBRootFolderController::viewWillAppear>(cls, "viewWillAppear:");
    objc::addMethod<&SBRootFolderController::viewDidDisappear>(cls, "viewDidDisappear:");
    objc::addMethod<&SBRootFolderController::iconTapped>(cls, "iconTapped:");
}

SBRootFolderController*
SBRootFolderController::initWithIconStatePath(const std::string& iconStatePath) {
    if (!UIViewController::init()) return nullptr;
    _iconState = SBIconState::load(iconStatePath);
    return this;
}

void SBRootFolderController::loadView() {
    _rootFolderView = SBRootFolderView::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    _rootFolderView->setHidden(true);
    setView(_rootFolderView);
    showIconState();
}

SBRootFolderView* SBRootFolderController::contentView() {
    view();
    return _rootFolderView.get();
}

bool SBRootFolderController::addPage(std::string* error) {
    SBIconState changed = _iconState;
    if (!changed.addPage()) {
        if (error)
            *error = "the home screen holds at most " + std::to_string(SBIconState::kMaxPages) +
                     " pages";
        return false;
    }
    if (!changed.save(error)) return false;
    _iconState = std::move(changed);
    showIconState();
    return true;
}

bool SBRootFolderController::removePage(std::string* error) {
    SBIconState changed = _iconState;
    if (!changed.removePage()) {
        if (error) *error = "the home screen keeps at least one page";
        return false;
    }
    if (!changed.save(error)) return false;
    _iconState = std::move(changed);
    showIconState();
    return true;
}

void SBRootFolderController::showIconState() {
    if (!_rootFolderView) return;
    _rootFolderView->setDockIcons(_iconState.dock());
    _rootFolderView->setIconLists(_iconState.iconLists());
}

void SBRootFolderController::iconTapped(SBIconView* icon) {
    if (!icon) return;
    // A copy: the handler may replace itself.
    if (LaunchHandler handler = _launchHandler) handler(icon->bundleIdentifier());
}

void SBRootFolderController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    contentView()->setHidden(false);
}

void SBRootFolderController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    contentView()->setHidden(true);
}
