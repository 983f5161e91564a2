#include <testing/FakeSpringBoard.h>

#include <UIKit/UIScreen.h>

OBJC_IMPLEMENT_WITH_METHODS(SBRootFolderView)
void SBRootFolderView::objcMethods(Class cls) {
    objc::addMethod<&SBRootFolderView::_pageCountForPageControl>(cls, "_pageCountForPageControl");
    objc::addMethod<&SBRootFolderView::scrollView>(cls, "scrollView");
}

OBJC_IMPLEMENT_WITH_METHODS(SBRootFolderController)
void SBRootFolderController::objcMethods(Class cls) {
    objc::addMethod<&SBRootFolderController::contentView>(cls, "contentView");
}

void SBRootFolderController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // Counts runs of this implementation, each after the base class has done its part.
    ++ownAppearances;
}

Ref<SBRootFolderController> SBRootFolderController::make() {
    Ref<SBRootFolderController> controller = SBRootFolderController::alloc()->init();
    const CGRect screen = UIScreen::mainScreen()->bounds();
    controller->_contentView =
        static_cast<SBRootFolderView*>(SBRootFolderView::alloc()->initWithFrame(screen));
    // Takes the same frame as the content view, the main screen's bounds read when make() runs, so
    // a test that changes the screen has to do so before calling it.
    controller->_contentView->_scrollView = UIScrollView::alloc()->initWithFrame(screen);
    controller->_contentView->addSubview(controller->_contentView->_scrollView);
    // As SpringBoard's: the content view is the controller's view, so its next responder.
    controller->setView(controller->_contentView);
    return controller;
}
