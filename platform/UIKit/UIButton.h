// UIButton: a control showing a title and/or an image, centred side by side (image first).
//
// Per-state content: a title, title colour or image set for a state is used in it, falling back
// to the normal state's. A system button draws its title and template images in its tintColor
// (grey when disabled) in the system font of 15 points, and dims its content to 20 % while
// highlighted. Its intrinsic size is its content's, at least 30 points high. Like any view, a
// button at alpha 0 (or hidden) takes no touches. Main thread only.
#pragma once

#include <UIKit/UIControl.h>
#include <UIKit/UIImage.h>

#include <map>
#include <optional>
#include <string>

class UIImageView;
class UILabel;

enum UIButtonType : int64_t {
    UIButtonTypeCustom = 0,
    UIButtonTypeSystem = 1,
    UIButtonTypeDetailDisclosure = 2,
    UIButtonTypeInfoLight = 3,
    UIButtonTypeInfoDark = 4,
    UIButtonTypeContactAdd = 5,
    UIButtonTypeClose = 7,
};

class UIButton : public UIControl {
    OBJC_CLASS_WITH_INIT(UIButton, UIControl)

    UIButton();
    ~UIButton() override;

    static Ref<UIButton> buttonWithType(UIButtonType type);
    // A custom button.
    UIButton* initWithFrame(CGRect frame) override;
    UIButton* init();

    UIButtonType buttonType() const { return _type; }

    void setTitle_forState(std::optional<std::string> title, UIControlState state);
    std::optional<std::string> titleForState(UIControlState state) const;
    // nil restores the default (the tint colour for a system button, white for a custom one).
    void setTitleColor_forState(UIColor* color, UIControlState state);
    UIColor* titleColorForState(UIControlState state) const;
    void setImage_forState(UIImage* image, UIControlState state);
    UIImage* imageForState(UIControlState state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    UIImage* currentImage() const { return imageForState(state()); }
    // Never nil; made with the button.
    UILabel* titleLabel() const { return _titleLabel.get(); }
    UIImageView* imageView() const { return _imageView.get(); }

    // The label set, else, for a button showing an image and no title, the image's label (a
    // symbol's: an "xmark" button reads "Close"); a title speaks for itself through its label.
    std::optional<std::string> accessibilityLabel() const override;

    void layoutSubviews() override;
    CGSize intrinsicContentSize() override;
    CGSize sizeThatFits(CGSize size) override;
    void tintColorDidChange() override;
    void stateDidChange() override;

private:
    void restyle();
    CGSize contentSize() const;

    UIButtonType _type = UIButtonTypeCustom;
    std::map<UIControlState, std::optional<std::string>> _titles;
    std::map<UIControlState, Ref<UIColor>> _titleColors;
    std::map<UIControlState, Ref<UIImage>> _images;
    Ref<UILabel> _titleLabel;
    Ref<UIImageView> _imageView;
};
