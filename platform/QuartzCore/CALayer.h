// CALayer: the drawing attributes of one view that UIKit keeps on its layer.
//
// Every UIView owns exactly one layer, made in its initialiser; the layer points back at its view
// through `delegate()` (weak). `masksToBounds` is the same state as the view's clipsToBounds.
// Colours are resolved CGColor values: a layer does not follow light and dark by itself.
//
// Animations: a layer holds its running animations by key (CABasicAnimation). Its properties
// are model values, set at once; an animation only changes what is drawn
// (presentationValueForKey). Inside a UIView animation block (CAAnimationScope::current()) the
// animatable setters record an animation from the old value to the new one. A layer with
// animations is held by the clock (CAAnimationClock) until they end. Main thread only, as UIKit.
#pragma once

#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGGeometry.h>
#include <QuartzCore/CAAnimationValue.h>
#include <objc/NSObject.h>
#include <objc/Weak.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CABasicAnimation;

// Corner curves (the cornerCurve property).
extern const std::string kCACornerCurveCircular;
extern const std::string kCACornerCurveContinuous;

// The corners that cornerRadius rounds (the maskedCorners property), in the layer's own
// coordinates: MinY is the top edge.
using CACornerMask = uint64_t;
inline constexpr CACornerMask kCALayerMinXMinYCorner = 1 << 0;
inline constexpr CACornerMask kCALayerMaxXMinYCorner = 1 << 1;
inline constexpr CACornerMask kCALayerMinXMaxYCorner = 1 << 2;
inline constexpr CACornerMask kCALayerMaxXMaxYCorner = 1 << 3;
inline constexpr CACornerMask kCALayerAllCorners = kCALayerMinXMinYCorner | kCALayerMaxXMinYCorner |
                                                   kCALayerMinXMaxYCorner | kCALayerMaxXMaxYCorner;

class CALayer : public NSObject {
    OBJC_CLASS(CALayer, NSObject)

    CALayer();
    ~CALayer() override;

    // The view that owns this layer, or nil for a layer made on its own.
    NSObject* delegate() const { return _delegate.get(); }
    void setDelegate(NSObject* delegate) { _delegate = delegate; }

    CGFloat cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(CGFloat radius);
    // kCACornerCurveCircular (the default) or kCACornerCurveContinuous; any other value is kept
    // as given and drawn as circular.
    const std::string& cornerCurve() const { return _cornerCurve; }
    void setCornerCurve(const std::string& curve) { _cornerCurve = curve; }
    // All four by default; other bits are ignored.
    CACornerMask maskedCorners() const { return _maskedCorners; }
    void setMaskedCorners(CACornerMask corners) { _maskedCorners = corners & kCALayerAllCorners; }
    bool masksToBounds() const { return _masksToBounds; }
    void setMasksToBounds(bool masks) { _masksToBounds = masks; }

    // Shadow: none is drawn while the opacity is 0 (the default).
    CGFloat shadowOpacity() const { return _shadowOpacity; }
    void setShadowOpacity(CGFloat opacity);
    CGSize shadowOffset() const { return _shadowOffset; }
    void setShadowOffset(CGSize offset) { _shadowOffset = offset; }
    CGFloat shadowRadius() const { return _shadowRadius; }
    void setShadowRadius(CGFloat radius) { _shadowRadius = radius; }
    // Opaque black by default; nullopt draws no shadow.
    std::optional<CGColor> shadowColor() const { return _shadowColor; }
    void setShadowColor(std::optional<CGColor> color);

    CGFloat borderWidth() const { return _borderWidth; }
    void setBorderWidth(CGFloat width);
    // Opaque black by default; nullopt draws no border.
    std::optional<CGColor> borderColor() const { return _borderColor; }
    void setBorderColor(std::optional<CGColor> color);

    // ---- Animations
    // Attaches `animation` under `key` (its keyPath when empty), replacing the one that was
    // there, which finishes with finished = false at the clock's next tick. Nil does nothing.
    void addAnimation_forKey(CABasicAnimation* animation, const std::string& key);
    CABasicAnimation* animationForKey(const std::string& key) const;
    // The animation finishes with finished = false at the next tick; nothing when there is none.
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !_animations.empty(); }
    // Some animation attached will end by itself (one that repeats forever never does).
    bool hasEndingAnimations() const;
    size_t animationCount() const { return _animations.size(); }
    // Samples every attached animation at `time` (what presentationValueForKey then answers).
    void sampleAnimationsAtTime(double time);
    // True while an animation that does not allow user interaction is attached.
    bool blocksUserInteraction() const { return _blockingAnimations > 0; }
    // True while any layer of the process blocks user interaction: hit-testing asks each view
    // it passes about its layer only then.
    static bool anyBlocksUserInteraction() { return sBlockingAnimations > 0; }
    // The value the animation under `key` shows at `time`, or nullopt when none is attached.
    std::optional<CAAnimationValue> presentationValueForKey(const std::string& key, double time);
    // Detaches every animation that has ended by `time` and returns them, oldest first, for the
    // clock to finish.
    std::vector<Ref<CABasicAnimation>> takeAnimationsEndedBy(double time);

    std::string description() const override;

private:
    using Entry = std::pair<std::string, Ref<CABasicAnimation>>;
    // Records the change of an animatable property when an animation block is running.
    void animateChange(const char* key, const CAAnimationValue& from, const CAAnimationValue& to);
    void animateChange(const char* key, const std::optional<CGColor>& from,
                       const std::optional<CGColor>& to);
    void detached(const CABasicAnimation* animation);
    static void finishLater(CABasicAnimation* animation);

    std::vector<Entry> _animations;
    int _blockingAnimations = 0;
    static inline int sBlockingAnimations = 0;
    Weak<NSObject> _delegate;
    CGFloat _cornerRadius = 0;
    // kCACornerCurveCircular, spelled out: a layer made during static initialisation gets it too.
    std::string _cornerCurve = "circular";
    CACornerMask _maskedCorners = kCALayerAllCorners;
    bool _masksToBounds = false;
    CGFloat _shadowOpacity = 0;
    CGSize _shadowOffset{0, -3};
    CGFloat _shadowRadius = 3;
    std::optional<CGColor> _shadowColor = CGColorMake(0, 0, 0, 1);
    CGFloat _borderWidth = 0;
    std::optional<CGColor> _borderColor = CGColorMake(0, 0, 0, 1);
};
