// UISplitViewController: two screens side by side on a regular-width window, as the device's
// Settings shows them on a tablet: the primary one (a list) in a column kPrimaryColumnWidth
// points wide on the left, a hairline, and the secondary one (what was chosen) filling the rest.
//
// Both are children. Appearance calls reach both. showDetailViewController_sender puts a new
// secondary controller in place of the old one at once (the old one disappears, the new one
// appears), as the device does when a row of the list is chosen. The columns follow the view's
// size at each layout. Main thread only.
#pragma once

#include <UIKit/UIViewController.h>
#include <objc/Ref.h>

#include <vector>

class UISplitViewController : public UIViewController {
    OBJC_CLASS_WITH_INIT(UISplitViewController, UIViewController)

public:
    static constexpr CGFloat kPrimaryColumnWidth = 320;

    UISplitViewController();
    ~UISplitViewController() override;

    UISplitViewController* init();

    // Primary first; at most two. Setting them replaces both.
    std::vector<Ref<UIViewController>> viewControllers() const;
    void setViewControllers(const std::vector<Ref<UIViewController>>& controllers);
    UIViewController* primaryViewController() const { return _primary.get(); }
    UIViewController* secondaryViewController() const { return _secondary.get(); }
    // Registered as "showDetailViewController:sender:". Nil does nothing.
    void showDetailViewController_sender(UIViewController* controller, id sender);

    // Where each column's view goes, in this controller's view.
    CGRect primaryColumnFrame();
    CGRect secondaryColumnFrame();

    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void place(UIViewController* controller, CGRect frame);
    void setSecondary(UIViewController* controller);

    Ref<UIViewController> _primary;
    Ref<UIViewController> _secondary;
    Ref<UIView> _separator;
};
