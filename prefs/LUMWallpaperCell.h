// LUMWallpaperCell: one row of the wallpaper list. A card inset into the row holds, left to
// right, a tinted symbol on a coloured square, a title over a subtitle, and a square preview of
// the row's wallpaper. The cell builds its whole tree and its constraints once, in its
// initialiser; the list fills in images, texts and colours each time it hands the cell out. The
// cell never reads settings or files. Main thread only.
#pragma once

#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UITableViewCell.h>
#include <objc/Ref.h>

class LUMWallpaperCell : public UITableViewCell {
    OBJC_CLASS(LUMWallpaperCell, UITableViewCell)

    // Both arguments go to UITableViewCell unchanged; the style has no other effect. nil when
    // UITableViewCell's initialiser gives nil.
    LUMWallpaperCell*
    initWithStyle_reuseIdentifier(UITableViewCellStyle style,
                                  std::optional<std::string> reuseIdentifier) override;
    // Clears both images and both texts; the square's colour and the symbol's tint stay (the
    // list sets them again whenever it fills a cell).
    void prepareForReuse() override;

    UIView* baseView() const { return _baseView.get(); }
    void setBaseView(UIView* view) { _baseView = view; }
    UIView* iconView() const { return _iconView.get(); }
    void setIconView(UIView* view) { _iconView = view; }
    UIImageView* icon() const { return _icon.get(); }
    void setIcon(UIImageView* view) { _icon = view; }
    UIImageView* preview() const { return _preview.get(); }
    void setPreview(UIImageView* view) { _preview = view; }
    UILabel* titleLabel() const { return _titleLabel.get(); }
    void setTitleLabel(UILabel* label) { _titleLabel = label; }
    UILabel* subtitleLabel() const { return _subtitleLabel.get(); }
    void setSubtitleLabel(UILabel* label) { _subtitleLabel = label; }

private:
    Ref<UIView> _baseView;
    Ref<UIView> _iconView;
    Ref<UIImageView> _icon;
    Ref<UIImageView> _preview;
    Ref<UILabel> _titleLabel;
    Ref<UILabel> _subtitleLabel;
};
