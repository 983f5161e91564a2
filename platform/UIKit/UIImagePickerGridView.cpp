/*
 * Lays photos out in rows of square cells in a scroll view and keeps image views only for rows
 * within the bounds. setPhotos and setTopInset change the state and ask for layout; layoutSubviews
 * then sizes the content, scrolls to the end if that is pending, and calls tile until it returns
 * true. Cells move between _visible, keyed by index into _photos, and _pool, so an erase makes
 * later keys stale. A touch remembers the item it began on and passes its photo to the pick
 * handler if it ends there.
 */
#include <UIKit/UIImagePickerGridView.h>

#include <UIKit/UIColor.h>
#include <objc/message.h>

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT(UIImagePickerGridView)

namespace {

constexpr CGFloat kSpacing = 2;
constexpr CGFloat kWideColumn = 125;
constexpr CGFloat kNarrowScreen = 500;
constexpr int64_t kNarrowColumns = 4;

// Follows the first touch only; an empty set or a null first touch gives nullopt.
std::optional<CGPoint> touchPoint(const UITouchSet& touches, UIView* view) {
    if (touches.empty() || !touches.front()) return std::nullopt;
    return touches.front()->locationInView(view);
}

} // namespace

UIImagePickerGridView* UIImagePickerGridView::initWithFrame(CGRect frame) {
    if (!UIScrollView::initWithFrame(frame)) return nullptr;
    setBackgroundColor(UIColor::systemBackgroundColor());
    return this;
}

UIImagePickerGridView* UIImagePickerGridView::init() {
    // Sent as a message, so a subclass's own initWithFrame: runs.
    return static_cast<UIImagePickerGridView*>(
        objc_msgSend<UIView*>(this, SELECTOR("initWithFrame:"), CGRectZero));
}

void UIImagePickerGridView::setTopInset(CGFloat inset) {
    // NaN, infinite and negative insets count as 0.
    inset = std::isfinite(inset) ? std::max<CGFloat>(0, inset) : 0;
    if (inset == _topInset) return;
    // The photos keep their place on screen as the rows move down.
    const CGFloat shift = inset - _topInset;
    _topInset = inset;
    updateContentSize();
    // With a scroll to the end pending, the next layout sets the offset anyway. Otherwise going
    // from inset 0 to 44 turns offset 100 into 144, limited to the content's end.
    if (!_scrollToEnd) {
        const CGFloat end = std::max<CGFloat>(0, contentSize().height - bounds().size.height);
        setContentOffset({0, std::clamp<CGFloat>(contentOffset().y + shift, 0, end)});
    }
    setNeedsLayout();
}

void UIImagePickerGridView::setPhotos(std::vector<uikit::LibraryPhoto> photos) {
    // Must come before the new photos: the cells are keyed by indexes into the old list.
    clearCells();
    _photos = std::move(photos);
    _scrollToEnd = true;
    _touched.reset();
    updateContentSize();
    setNeedsLayout();
}

int64_t UIImagePickerGridView::numberOfColumns() const {
    const CGFloat width = bounds().size.width;
    if (width < kNarrowScreen) return kNarrowColumns;
    // A width of 768 gives 768 / 125 = 6 columns; 500 gives 4.
    return std::max<int64_t>(kNarrowColumns, static_cast<int64_t>(width / kWideColumn));
}

CGFloat UIImagePickerGridView::itemSide() const {
    const int64_t columns = numberOfColumns();
    // Width 390 with 4 columns has 3 gaps: (390 - 6) / 4 = 96. A width smaller than the gaps gives
    // 0, not a negative side.
    return std::max<CGFloat>(0,
                             (bounds().size.width - kSpacing * static_cast<CGFloat>(columns - 1)) /
                                 static_cast<CGFloat>(columns));
}

CGRect UIImagePickerGridView::rectForItem(size_t index) const {
    const int64_t columns = numberOfColumns();
    const CGFloat side = itemSide();
    const auto row = static_cast<CGFloat>(static_cast<int64_t>(index) / columns);
    const auto column = static_cast<CGFloat>(static_cast<int64_t>(index) % columns);
    // With side 96 and 4 columns, index 5 is row 1, column 1: x 98, y 98 below the inset.
    return {{column * (side + kSpacing), _topInset + row * (side + kSpacing)}, {side, side}};
}

void UIImagePickerGridView::updateContentSize() {
    const int64_t columns = numberOfColumns();
    // Rounds up so a partly filled last row counts: 9 photos in 4 columns give (9 + 3) / 4 = 3
    // rows.
    const auto rows =
        static_cast<CGFloat>((static_cast<int64_t>(_photos.size()) + columns - 1) / columns);
    // No spacing follows the last row: 3 rows of side 96 take 3 * 98 - 2 = 292.
    const CGFloat height = _topInset + (rows > 0 ? rows * (itemSide() + kSpacing) - kSpacing : 0);
    setContentSize({bounds().size.width, height});
}

std::optional<size_t> UIImagePickerGridView::itemAtPoint(CGPoint point) const {
    const CGFloat side = itemSide();
    if (!(side > 0) || point.x < 0 || point.y < _topInset) return std::nullopt;
    const auto column = static_cast<int64_t>(std::floor(point.x / (side + kSpacing)));
    const auto row = static_cast<int64_t>(std::floor((point.y - _topInset) / (side + kSpacing)));
    // Without this, a point right of the last column would resolve to the first photo of the next
    // row.
    if (column >= numberOfColumns()) return std::nullopt;
    const auto index = static_cast<size_t>(row * numberOfColumns() + column);
    if (index >= _photos.size()) return std::nullopt;
    const CGRect r = rectForItem(index);
    if (point.x >= r.origin.x + r.size.width || point.y >= r.origin.y + r.size.height) {
        return std::nullopt; // in the spacing
    }
    return index;
}

UIImageView* UIImagePickerGridView::cellForItem(size_t index) const {
    auto it = _visible.find(index);
    return it == _visible.end() ? nullptr : it->second.get();
}

std::vector<Ref<UIImageView>> UIImagePickerGridView::visibleCells() const {
    std::vector<Ref<UIImageView>> cells;
    for (const auto& [index, cell] : _visible)
        cells.push_back(cell);
    return cells;
}

void UIImagePickerGridView::clearCells() {
    // Pooled cells drop their images, so the pool keeps no photo alive.
    for (auto& [index, cell] : _visible) {
        cell->removeFromSuperview();
        cell->setImage(nullptr);
        _pool.push_back(cell);
    }
    _visible.clear();
}

void UIImagePickerGridView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    updateContentSize();
    // While the height is 0 the request stays pending for a later pass.
    if (_scrollToEnd && bounds().size.height > 0) {
        _scrollToEnd = false;
        const CGFloat end = std::max<CGFloat>(0, contentSize().height - bounds().size.height);
        setContentOffset({0, end});
    }
    // Each pass that takes out a photo moves the ones after it: tile again.
    while (!tile()) {
    }
}

// Lists the indexes in view, pools cells that left, then fills the gaps. Pooling first lets the
// same pass reuse those cells.
bool UIImagePickerGridView::tile() {
    const CGFloat side = itemSide();
    std::vector<size_t> wanted;
    if (side > 0 && !_photos.empty()) {
        const int64_t columns = numberOfColumns();
        // Rows are counted from below the inset. With side 96, inset 44, origin 240 and height
        // 400, top is 196 and bottom 596: rows 2 to 6, so indexes 8 to 27 in 4 columns. The clamp
        // keeps the first row from going negative when scrolled above the photos.
        const CGFloat top = std::max<CGFloat>(0, bounds().origin.y - _topInset);
        const CGFloat bottom = bounds().origin.y + bounds().size.height - _topInset;
        const auto firstRow = static_cast<int64_t>(std::floor(top / (side + kSpacing)));
        for (int64_t row = firstRow; static_cast<CGFloat>(row) * (side + kSpacing) < bottom;
             ++row) {
            for (int64_t column = 0; column < columns; ++column) {
                const auto index = static_cast<size_t>(row * columns + column);
                if (index >= _photos.size()) break;
                wanted.push_back(index);
            }
            if (static_cast<size_t>((row + 1) * columns) >= _photos.size()) break;
        }
    }
    for (auto it = _visible.begin(); it != _visible.end();) {
        // The binary search relies on wanted being ascending, which the row and column loops
        // ensure.
        if (std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it->second->setImage(nullptr);
        _pool.push_back(std::move(it->second));
        it = _visible.erase(it);
    }
    for (size_t index : wanted) {
        if (_visible.count(index)) {
            // A cell that stays keeps its image, but a new width or inset may have moved it.
            _visible[index]->setFrame(rectForItem(index));
            continue;
        }
        Ref<UIImage> image = uikit::PhotoLibraryReader::loadPhoto(_photos[index]);
        if (!image) {
            // Later photos shift down one index, so the cells are all pooled and rebuilt by the
            // next pass. Each failure leaves one photo fewer, which ends the loop in
            // layoutSubviews.
            _photos.erase(_photos.begin() + static_cast<std::ptrdiff_t>(index));
            clearCells();
            updateContentSize();
            return false;
        }
        Ref<UIImageView> cell;
        if (!_pool.empty()) {
            cell = std::move(_pool.back());
            _pool.pop_back();
        } else {
            // Content mode and clipping are set once here; pooled cells keep them.
            cell = UIImageView::alloc()->init();
            cell->setContentMode(UIViewContentModeScaleAspectFill);
            cell->setClipsToBounds(true);
        }
        cell->setImage(image.get());
        cell->setAccessibilityLabel(_photos[index].fileName);
        cell->setFrame(rectForItem(index));
        addSubview(cell.get());
        _visible.emplace(index, std::move(cell));
    }
    return true;
}

void UIImagePickerGridView::touchesBegan_withEvent(const UITouchSet& touches, UIEvent*) {
    const std::optional<CGPoint> point = touchPoint(touches, this);
    // A finger that stops a flick picks nothing.
    _touched = point && !touchCaughtMotion() ? itemAtPoint(*point) : std::nullopt;
}

void UIImagePickerGridView::touchesMoved_withEvent(const UITouchSet& touches, UIEvent*) {
    const std::optional<CGPoint> point = touchPoint(touches, this);
    // Sliding off the item, even into the spacing, drops the pick for good; sliding back does not
    // restore it.
    if (_touched && (!point || itemAtPoint(*point) != _touched)) _touched.reset();
}

void UIImagePickerGridView::touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {
    // The lift point is held to the same rule as a move.
    touchesMoved_withEvent(touches, event);
    if (!_touched) return;
    const size_t index = *_touched;
    _touched.reset();
    UIImageView* cell = cellForItem(index);
    if (!cell || !_pickHandler) return;
    // The handler may release the grid, replace its photos or set another handler, so the grid and
    // image are held and the photo and handler copied for the call.
    Ref<UIImagePickerGridView> protector = this;
    Ref<UIImage> image = cell->image();
    const uikit::LibraryPhoto photo = _photos[index];
    PickHandler handler = _pickHandler;
    handler(photo, image.get());
}

void UIImagePickerGridView::touchesCancelled_withEvent(const UITouchSet&, UIEvent*) {
    _touched.reset();
}
