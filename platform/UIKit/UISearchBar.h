// UISearchBar: a search field, as the device draws it above a list: a rounded field in the
// system's fill colour with a magnifying glass, the placeholder ("Search") in secondary label
// colour while it holds no text, else the text in label colour.
//
// The text changes only through setText here (the simulated device has no keyboard; the host
// types through its control channel). Each change of the text is told to the delegate (weak)
// through objc_msgSend:
//   "searchBar:textDidChange:"  void (UISearchBar*, std::string) the new text
// when it implements it. Main thread only.
#pragma once

#include <UIKit/UIView.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

#include <string>

class UIImageView;
class UILabel;

class UISearchBar : public UIView {
    OBJC_CLASS_WITH_INIT(UISearchBar, UIView)

public:
    // The field's height; the bar is as tall as its frame and centres the field in it.
    static constexpr CGFloat kFieldHeight = 36;

    UISearchBar();
    ~UISearchBar() override;

    UISearchBar* initWithFrame(CGRect frame) override;

    const std::string& text() const { return _text; }
    // Tells the delegate when the text differs from what it was.
    void setText(std::string text);
    const std::string& placeholder() const { return _placeholder; }
    void setPlaceholder(std::string placeholder);

    NSObject* delegate() const { return _delegate.get(); }
    void setDelegate(NSObject* delegate) { _delegate = delegate; }

    // The field and the label that shows the text or the placeholder.
    UIView* searchField() const { return _field.get(); }
    UILabel* textLabel() const { return _label.get(); }

    void layoutSubviews() override;

private:
    void showText();

    std::string _text;
    std::string _placeholder = "Search";
    Weak<NSObject> _delegate;
    Ref<UIView> _field;
    Ref<UIImageView> _glass;
    Ref<UILabel> _label;
};
