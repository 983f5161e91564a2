// UIVisualEffectView: a view that shows a visual effect over what lies behind it.
//
// With a UIBlurEffect the renderer draws, inside the view's (rounded) bounds, the pixels already
// painted under it blurred by the material's radius, then the material's tint, then the view's
// own background and its subviews. Content belongs in contentView, a subview that always fills
// the effect view (it resizes with it). A nil effect shows nothing of its own. alpha fades the
// effect with its content, as any view. Main thread, as UIKit.
#pragma once

#include <UIKit/UIView.h>
#include <UIKit/UIVisualEffect.h>

class UIVisualEffectView : public UIView {
    OBJC_CLASS_WITH_INIT(UIVisualEffectView, UIView)

public:
    // A view of zero size showing `effect` (nil: none).
    UIVisualEffectView* initWithEffect(UIVisualEffect* effect);
    UIVisualEffectView* initWithFrame(CGRect frame) override;
    UIVisualEffectView* init();

    UIVisualEffect* effect() const { return _effect.get(); }
    void setEffect(UIVisualEffect* effect) { _effect = effect; }
    // Never nil; made with the view.
    UIView* contentView() const { return _contentView.get(); }

private:
    Ref<UIVisualEffect> _effect;
    Ref<UIView> _contentView;
};
