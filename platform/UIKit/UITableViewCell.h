// UITableViewCell: one row of a table view.
//
// A cell holds, back to front: its background view (if any), its selected background view while
// it is highlighted or selected, its content view (always there, filling the cell up to the
// accessory), the accessory and the separator line that its table sets. textLabel, imageView and
// detailTextLabel live in the content view and are made on first use; detailTextLabel exists only
// for the styles that have one (nil for UITableViewCellStyleDefault). Subviews added to the cell
// itself stay where they were put and are drawn above the content view. Layout, as the device
// lays the standard styles: a 16-point leading margin, the image first, the text label centred
// (Subtitle: text over a smaller secondary detail; Value1: detail right-aligned in secondary
// colour; Value2: a small blue label on the left and the detail after it), the disclosure
// chevron 16 points from the trailing edge.
//
// A table asks its data source for cells and keeps only those of visible rows; a cell that
// scrolls out goes back to its table's reuse pool and, when dequeued again, gets
// "prepareForReuse" through objc_msgSend (registered; the default turns highlight and selection
// off). selectedBackgroundView, backgroundColor and tintColor opt into UIAppearance: a value
// set on UITableViewCell::appearance() (or UIAppearance::proxy<Subclass>()) is applied to each
// cell when it is added to a window, unless the cell was given its own value through these
// setters (they are UITableViewCell's, so call them on a UITableViewCell pointer).
//
// "initWithStyle:reuseIdentifier:" is registered, so a table makes cells of a registered class
// through objc_msgSend. Main thread only.
#pragma once

#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIView.h>

#include <cstdint>
#include <optional>
#include <string>

class UITableView;

enum UITableViewCellStyle : int64_t {
    UITableViewCellStyleDefault = 0,
    UITableViewCellStyleValue1 = 1,
    UITableViewCellStyleValue2 = 2,
    UITableViewCellStyleSubtitle = 3,
};

enum UITableViewCellAccessoryType : int64_t {
    UITableViewCellAccessoryNone = 0,
    UITableViewCellAccessoryDisclosureIndicator = 1,
    UITableViewCellAccessoryDetailDisclosureButton = 2,
    UITableViewCellAccessoryCheckmark = 3,
    UITableViewCellAccessoryDetailButton = 4,
};

enum UITableViewCellSelectionStyle : int64_t {
    UITableViewCellSelectionStyleNone = 0,
    UITableViewCellSelectionStyleBlue = 1,
    UITableViewCellSelectionStyleGray = 2,
    UITableViewCellSelectionStyleDefault = 3,
};

class UITableViewCell : public UIView {
    OBJC_CLASS_WITH_INIT(UITableViewCell, UIView)

public:
    // Registered as "initWithStyle:reuseIdentifier:". A cell 320 x 44 points (the table sizes it).
    virtual UITableViewCell* initWithStyle_reuseIdentifier(UITableViewCellStyle style,
                                                           std::optional<std::string> identifier);
    // The default style without a reuse identifier.
    UITableViewCell* initWithFrame(CGRect frame) override;
    UITableViewCell* init();

    // UITableViewCell's appearance proxy (UIAppearance::proxy<UITableViewCell>()).
    static UITableViewCell* appearance();

    UITableViewCellStyle style() const { return _style; }
    const std::optional<std::string>& reuseIdentifier() const { return _reuseIdentifier; }

    // Never nil.
    UIView* contentView() const { return _contentView.get(); }
    // Made on first use.
    UILabel* textLabel();
    // nil for UITableViewCellStyleDefault; made on first use for the others.
    UILabel* detailTextLabel();
    // Made on first use; it takes part in layout only while it has an image.
    UIImageView* imageView();

    UITableViewCellAccessoryType accessoryType() const { return _accessoryType; }
    void setAccessoryType(UITableViewCellAccessoryType type);
    // The view shown for the accessory (the chevron or checkmark image view), or nil.
    UIView* accessoryView() const { return _accessory.get(); }

    UITableViewCellSelectionStyle selectionStyle() const { return _selectionStyle; }
    void setSelectionStyle(UITableViewCellSelectionStyle style) { _selectionStyle = style; }
    // Shown behind the content while the cell is highlighted or selected. Without one the cell
    // shows the system's: a view in systemGray4-like grey (none for selection style None).
    UIView* selectedBackgroundView() const { return _selectedBackgroundView.get(); }
    void setSelectedBackgroundView(UIView* view);
    UIView* backgroundView() const { return _backgroundView.get(); }
    void setBackgroundView(UIView* view);
    // UIView's, recorded by UIAppearance.
    void setBackgroundColor(UIColor* color);
    void setTintColor(UIColor* color);

    bool isSelected() const { return _selected; }
    void setSelected(bool selected) { setSelected_animated(selected, false); }
    virtual void setSelected_animated(bool selected, bool animated);
    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool highlighted) { setHighlighted_animated(highlighted, false); }
    virtual void setHighlighted_animated(bool highlighted, bool animated);
    // True while the selected background view is in the cell.
    bool showsSelectedBackground() const;

    bool isEditing() const { return _editing; }
    void setEditing(bool editing) { setEditing_animated(editing, false); }
    virtual void setEditing_animated(bool editing, bool animated) { _editing = editing; }

    // Registered as "prepareForReuse". Turns highlight and selection off; subclasses reset what
    // they configured and call this.
    virtual void prepareForReuse();

    // The separator line at the bottom of the cell (set by the table), or nil.
    UIView* separatorView() const { return _separator.get(); }

    void layoutSubviews() override;
    void didMoveToWindow() override;

private:
    friend class UITableView;

    // From the table: the background colour of its style, for a cell not given one.
    void setDefaultBackgroundColor(UIColor* color);
    // From the table: the separator's leading inset and colour, or no separator (nil colour).
    void setSeparator(CGFloat leadingInset, UIColor* color);
    void updateSelectedBackground();
    // The view shown while selected: the cell's own, or the system's grey one.
    UIView* effectiveSelectedBackgroundView();

    UITableViewCellStyle _style = UITableViewCellStyleDefault;
    std::optional<std::string> _reuseIdentifier;
    Ref<UIView> _contentView;
    Ref<UILabel> _textLabel;
    Ref<UILabel> _detailTextLabel;
    Ref<UIImageView> _imageView;
    UITableViewCellAccessoryType _accessoryType = UITableViewCellAccessoryNone;
    Ref<UIImageView> _accessory;
    UITableViewCellSelectionStyle _selectionStyle = UITableViewCellSelectionStyleDefault;
    Ref<UIView> _selectedBackgroundView;
    Ref<UIView> _defaultSelectedBackground;
    Ref<UIView> _backgroundView;
    Ref<UIView> _separator;
    CGFloat _separatorInset = 0;
    bool _selected = false;
    bool _highlighted = false;
    bool _editing = false;
    bool _backgroundColorIsDefault = true;
};
