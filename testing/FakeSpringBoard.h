// Stand-ins for SpringBoard's root folder classes, registered under their real names, for tests
// that drive the tweak without the SpringBoard host: a page count that the test sets, and a
// content view and scroll view that the test can take away.
#pragma once

#include <UIKit/UIScrollView.h>
#include <UIKit/UIViewController.h>
#include <objc/message.h>

class SBRootFolderView : public UIView {
    OBJC_CLASS(SBRootFolderView, UIView)
    int64_t _pageCountForPageControl() { return pageCount; }
    id scrollView() { return _scrollView.get(); }

    static inline int64_t pageCount = 3;
    Ref<UIScrollView> _scrollView;
};

class SBRootFolderController : public UIViewController {
    OBJC_CLASS(SBRootFolderController, UIViewController)
    id contentView() { return _contentView.get(); }
    void viewWillAppear(bool animated) override;

    // A controller whose view, its content view, holds a screen-sized scroll view.
    static Ref<SBRootFolderController> make();

    Ref<SBRootFolderView> _contentView;
    int ownAppearances = 0;
};
