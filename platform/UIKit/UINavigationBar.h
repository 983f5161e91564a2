// UINavigationBar: the bar at the top of a navigation controller's screen: the top controller's
// title, centred, and a back button (a chevron and the previous controller's title, "Back" when
// it has none) while there is something to go back to.
//
// The bar reaches from the top of the screen (behind the status bar) to kBarHeight points below
// the status bar; its content sits in that lower part. Its background is the system background
// with a hairline at the bottom; a translucent bar shows the system's chrome material instead,
// the content under it blurred, and its navigation controller runs the top screen's view under
// it. Tapping the back button sends "popViewControllerAnimated:"
// with YES to the bar's navigation controller. During a push or a pop the titles cross-fade:
// beginTitleTransition shows the new title over the old one, each at the share of the way
// setTitleTransitionProgress gives (animatable: inside an animation block the fade runs on the
// clock), and endTitleTransition keeps one. Main thread only.
#pragma once

#include <UIKit/UIView.h>
#include <objc/Weak.h>

#include <optional>
#include <string>

class UIButton;
class UILabel;
class UINavigationController;
class UIVisualEffectView;

class UINavigationBar : public UIView {
    OBJC_CLASS_WITH_INIT(UINavigationBar, UIView)

    static constexpr CGFloat kBarHeight = 44;

    UINavigationBar();
    ~UINavigationBar() override;

    UINavigationBar* initWithFrame(CGRect frame) override;

    // What the bar shows: the title (nil: none) and the back button's title (nil: no button).
    void setTitle_backTitle(std::optional<std::string> title, std::optional<std::string> backTitle);
    std::optional<std::string> title() const;

    // Cross-fade from the title shown now to `title` (the back button takes `backTitle` at
    // once); progress 0 until set. A transition already under way ends first, finished.
    void beginTitleTransition(std::optional<std::string> title,
                              std::optional<std::string> backTitle);
    // 0: the old title alone; 1: the new one alone.
    void setTitleTransitionProgress(CGFloat progress);
    // Finished: the new title stays; otherwise the old title and back button come back.
    void endTitleTransition(bool finished);
    // The old title while a transition is under way, else nil.
    UILabel* outgoingTitleLabel() const { return _outgoingTitle.get(); }
    // A screen that shows its own large title hides the bar's: the title label stays clear, and
    // a cross-fade to it fades the old title out without the new one coming in. False unless
    // set.
    bool isTitleHidden() const { return _titleHidden; }
    void setTitleHidden(bool hidden);
    // Nil while hidden.
    std::optional<std::string> backTitle() const;
    UILabel* titleLabel() const { return _titleLabel.get(); }
    UIButton* backButton() const { return _backButton.get(); }

    // At the top of a screen that shows its own large title the bar has no colour of its own:
    // it takes `color` (the screen's) and shows no hairline, so the two read as one. nil (the
    // default) for the bar's own look.
    void setScrollEdgeColor(UIColor* color);
    // False unless set.
    bool isTranslucent() const { return static_cast<bool>(_material); }
    void setTranslucent(bool translucent);

    UINavigationController* navigationController() const;
    void setNavigationController(UINavigationController* controller);

    // Registered as "backButtonTapped:".
    void backButtonTapped(id sender);

    void layoutSubviews() override;

private:
    Ref<UILabel> _titleLabel;
    Ref<UILabel> _outgoingTitle;
    std::optional<std::string> _outgoingBackTitle;
    CGFloat _outgoingStartAlpha = 1;
    bool _titleHidden = false;
    Ref<UIButton> _backButton;
    Ref<UIView> _hairline;
    Ref<UIVisualEffectView> _material;
    Ref<UIColor> _scrollEdgeColor;
    Weak<UINavigationController> _navigationController;
};
