// CALayer: the drawing attributes of one view that UIKit keeps on its layer.
//
// Every UIView owns exactly one layer, made in its initialiser; the layer points back at its view
// through `delegate()` (weak). `masksToBounds` is the same state as the view's clipsToBounds.
// Colours are resolved CGColor values: a layer does not follow light and dark by itself.
// Main thread only, as UIKit.
#pragma once

#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGGeometry.h>
#include <objc/NSObject.h>
#include <objc/Weak.h>

#include <optional>
#include <string>

// Corner curves (the cornerCurve property).
extern const std::string kCACornerCurveCircular;
extern const std::string kCACornerCurveContinuous;

class CALayer : public NSObject {
    OBJC_CLASS(CALayer, NSObject)

    // The view that owns this layer, or nil for a layer made on its own.
    NSObject* delegate() const { return _delegate.get(); }
    void setDelegate(NSObject* delegate) { _delegate = delegate; }

    CGFloat cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(CGFloat radius) { _cornerRadius = radius; }
    // kCACornerCurveCircular (the default) or kCACornerCurveContinuous; any other value is kept
    // as given and drawn as circular.
    const std::string& cornerCurve() const { return _cornerCurve; }
    void setCornerCurve(const std::string& curve) { _cornerCurve = curve; }
    bool masksToBounds() const { return _masksToBounds; }
    void setMasksToBounds(bool masks) { _masksToBounds = masks; }

    // Shadow: none is drawn while the opacity is 0 (the default).
    CGFloat shadowOpacity() const { return _shadowOpacity; }
    void setShadowOpacity(CGFloat opacity) { _shadowOpacity = opacity; }
    CGSize shadowOffset() const { return _shadowOffset; }
    void setShadowOffset(CGSize offset) { _shadowOffset = offset; }
    CGFloat shadowRadius() const { return _shadowRadius; }
    void setShadowRadius(CGFloat radius) { _shadowRadius = radius; }
    // Opaque black by default; nullopt draws no shadow.
    std::optional<CGColor> shadowColor() const { return _shadowColor; }
    void setShadowColor(std::optional<CGColor> color) { _shadowColor = color; }

    CGFloat borderWidth() const { return _borderWidth; }
    void setBorderWidth(CGFloat width) { _borderWidth = width; }
    // Opaque black by default; nullopt draws no border.
    std::optional<CGColor> borderColor() const { return _borderColor; }
    void setBorderColor(std::optional<CGColor> color) { _borderColor = color; }

    std::string description() const override;

private:
    Weak<NSObject> _delegate;
    CGFloat _cornerRadius = 0;
    // kCACornerCurveCircular, spelled out: a layer made during static initialisation gets it too.
    std::string _cornerCurve = "circular";
    bool _masksToBounds = false;
    CGFloat _shadowOpacity = 0;
    CGSize _shadowOffset{0, -3};
    CGFloat _shadowRadius = 3;
    std::optional<CGColor> _shadowColor = CGColorMake(0, 0, 0, 1);
    CGFloat _borderWidth = 0;
    std::optional<CGColor> _borderColor = CGColorMake(0, 0, 0, 1);
};
