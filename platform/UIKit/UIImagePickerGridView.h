// UIImagePickerGridView: the image picker's grid of square thumbnails of the photo library.
//
// Four columns below 500 points of width (more on wider screens, about 125 points each), two
// points apart, oldest photo first; the grid opens scrolled to its end, so the newest photos
// show, as the device's picker opens. Only the cells of visible photos exist: each is a
// UIImageView (aspect fill, clipped) whose accessibilityLabel is the photo's file name
// ("IMG_0003.JPG"); its image is loaded when the cell comes into view and let go when it leaves.
// Nothing is decoded here: the frame that shows the thumbnails decodes them, several at a time,
// at the size it draws them (TurboJPEG's scaled decode for JPEG) and only the part the square
// shows. A photo
// whose file cannot be loaded is taken out of the grid, with the reader's log line, when it
// first comes into view. A tap on a thumbnail calls the pick
// handler with the photo and its image. Main thread only.
#pragma once

#include <UIKit/PhotoLibraryReader.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UIScrollView.h>
#include <objc/Ref.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class UIImagePickerGridView : public UIScrollView {
    OBJC_CLASS_WITH_INIT(UIImagePickerGridView, UIScrollView)

public:
    using PickHandler = std::function<void(const uikit::LibraryPhoto&, UIImage*)>;

    UIImagePickerGridView* initWithFrame(CGRect frame) override;
    UIImagePickerGridView* init();

    // Shows these photos (scrolled to the end at the next layout).
    void setPhotos(std::vector<uikit::LibraryPhoto> photos);
    // The photos the grid holds, oldest first (those found unloadable taken out).
    const std::vector<uikit::LibraryPhoto>& photos() const { return _photos; }
    void setPickHandler(PickHandler handler) { _pickHandler = std::move(handler); }

    // Room above the first row, for a translucent bar over the grid: the rows start that far
    // down, and the grid scrolled to its top shows them all below the bar. 0 unless set.
    CGFloat topInset() const { return _topInset; }
    void setTopInset(CGFloat inset);

    int64_t numberOfColumns() const;
    // The side of a thumbnail in points.
    CGFloat itemSide() const;
    // Where photo `index` lies, in content coordinates.
    CGRect rectForItem(size_t index) const;
    // The cell of a visible photo, or nil.
    UIImageView* cellForItem(size_t index) const;
    // The cells of the visible photos, oldest first.
    std::vector<Ref<UIImageView>> visibleCells() const;
    // The photo under `point` (content coordinates), or nullopt.
    std::optional<size_t> itemAtPoint(CGPoint point) const;

    void layoutSubviews() override;
    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) override;

private:
    void updateContentSize();
    // Takes every cell back; visible ones are laid out again at the next pass.
    void clearCells();
    // True when every visible photo has its cell; false when one could not be loaded and was
    // taken out (the indexes after it moved).
    bool tile();

    std::vector<uikit::LibraryPhoto> _photos;
    std::map<size_t, Ref<UIImageView>> _visible;
    std::vector<Ref<UIImageView>> _pool;
    PickHandler _pickHandler;
    bool _scrollToEnd = true;
    CGFloat _topInset = 0;
    std::optional<size_t> _touched;
};
