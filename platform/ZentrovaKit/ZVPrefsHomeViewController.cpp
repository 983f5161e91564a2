/*
 * Shows a config as a scrolling screen: cover, icon, name, version, a space for a toggle and a
 * list of tappable rows. viewDidLoad creates the fixed views once and hands the stored config to
 * updateWithPrefsConfig, which fills them and rebuilds the rows. An update that comes before the
 * view is loaded triggers the load instead, so both paths end in the same filling step. A tapped
 * row sends its selector, kept as a string, to the controller itself.
 */
#include <ZentrovaKit/ZVPrefsHomeViewController.h>

#include "ZVContentScrollView.h"
#include "ZVTappableView.h"

#include <ImageIO/PixelBuffer.h>
#include <QuartzCore/CALayer.h>
#include <UIKit/NSLayoutConstraint.h>
#include <UIKit/UIFont.h>
#include <ZentrovaKit/ZVColours.h>
#include <ZentrovaKit/ZVLayout.h>
#include <objc/message.h>

#include <memory>

OBJC_IMPLEMENT(ZVPrefsHomeViewController)

namespace {

constexpr double kFadeHeight = 110;
constexpr double kIconSide = 90;
constexpr double kIconRing = 4;
constexpr double kToggleWidth = 200;
constexpr double kToggleHeight = 130;
constexpr double kEntryHeight = 52;
constexpr double kEntriesInset = 16;
constexpr double kBottomMargin = 24;

// A vertical ramp from clear to opaque, eased at both ends, as a template image: drawn in the
// tint colour it fades the cover into the screen's background, in light and dark alike.
UIImage* coverFadeImage() {
    // Built on the first call and kept for good. A failed allocation is kept too: later calls then
    // return null without trying again.
    static UIImage* const image = [] {
        constexpr int kSteps = 64;
        std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({1, kSteps});
        if (!pixels) return static_cast<UIImage*>(nullptr);
        for (int y = 0; y < kSteps; ++y) {
            // Dividing by kSteps - 1 makes the last row exactly 1, so the ramp ends fully opaque
            // and leaves no edge at the cover's bottom.
            const double t = double(y) / (kSteps - 1);
            // The cubic t * t * (3 - 2 * t) has zero slope at both ends; adding 0.5 rounds to
            // nearest. Row 16 has t = 16 / 63 = 0.254 and gets alpha 41, where a straight ramp
            // would give 65.
            const uint32_t a = uint32_t(255 * t * t * (3 - 2 * t) + 0.5);
            // Equal channels are white premultiplied by its alpha; a template image is drawn from
            // the alpha alone.
            pixels->setPixel(0, y, a << 24 | a << 16 | a << 8 | a);
        }
        Ref<UIImage> ramp = UIImage::imageWithPixels(
                                std::make_shared<const imageio::PixelBuffer>(std::move(*pixels)))
                                ->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate);
        // Gives up the reference without releasing it, so the image outlives `ramp` and the static
        // pointer stays valid.
        return ramp.detach();
    }();
    return image;
}

Ref<UILabel> makeLabel(UIFont* font, UIColor* colour) {
    Ref<UILabel> label = UILabel::alloc()->init();
    label->setFont(font);
    label->setTextColor(colour);
    label->setTextAlignment(NSTextAlignmentCenter);
    return label;
}

// Drops every constraint inside `view`'s subtree, then the view itself. A row is thrown away for
// good: left with its own constraints, the detached row would be solved on its own at whatever
// size it had, which for one never laid out is none at all.
void discardRow(UIView* view) {
    std::vector<UIView*> pending{view};
    while (!pending.empty()) {
        UIView* v = pending.back();
        pending.pop_back();
        // Walks a copy, because deactivating a constraint takes it out of the view's own list.
        for (const Ref<NSLayoutConstraint>& c :
             std::vector<Ref<NSLayoutConstraint>>(v->constraints()))
            c->setActive(false);
        for (const Ref<UIView>& sub : v->subviews())
            pending.push_back(sub.get());
    }
    // Constraints that tie the row to its siblings or to the list are held by the list, and
    // leaving the superview removes those.
    view->removeFromSuperview();
}

} // namespace

void ZVPrefsHomeViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    UIView* root = view();
    root->setBackgroundColor(ZVColours::primaryColour().get());

    // Everything scrolls together when the screen is taller than the display.
    _scrollView = ZVContentScrollView::alloc()->init();
    root->addSubview(_scrollView.get());
    ZVLayout(_scrollView.get()).fill();
    Ref<UIView> contentView = UIView::alloc()->init();
    UIView* content = contentView.get();
    _scrollView->addSubview(content);
    // Only the top and leading edges are tied to the scroll view. The content's height comes from
    // the chain of views below, each hung from the one before, and its frame then sets the
    // scrollable size.
    ZVLayout(content).top_padding(_scrollView->topAnchor(), 0);
    ZVLayout(content).leading_padding(_scrollView->leadingAnchor(), 0);
    // As wide as the screen's root view, so there is nothing to scroll sideways.
    content->widthAnchor()->constraintEqualToAnchor(root->widthAnchor())->setActive(true);

    _heroCoverView = UIImageView::alloc()->init();
    _heroCoverView->setContentMode(UIViewContentModeScaleAspectFill);
    _heroCoverView->setClipsToBounds(true);
    _heroCoverView->setBackgroundColor(ZVColours::primaryColour().get());
    content->addSubview(_heroCoverView.get());
    ZVLayout(_heroCoverView.get()).top_padding(content->topAnchor(), 0);
    ZVLayout(_heroCoverView.get()).leading_padding(content->leadingAnchor(), 0);
    ZVLayout(_heroCoverView.get()).trailing_padding(content->trailingAnchor(), 0);
    // A third of the root's height, for example 270 of 810 points. It is measured against the root
    // because the content's own height depends on this view.
    _heroCoverView->heightAnchor()
        ->constraintEqualToAnchor_multiplier(root->heightAnchor(), 1.0 / 3)
        ->setActive(true);

    _coverFadeView = UIImageView::alloc()->initWithImage(coverFadeImage());
    _coverFadeView->setTintColor(ZVColours::primaryColour().get());
    content->addSubview(_coverFadeView.get());
    ZVLayout(_coverFadeView.get()).leading_padding(content->leadingAnchor(), 0);
    ZVLayout(_coverFadeView.get()).trailing_padding(content->trailingAnchor(), 0);
    // Added after the cover, the fade lies over its lowest 110 points, with the opaque end of the
    // ramp on the cover's bottom edge.
    ZVLayout(_coverFadeView.get()).bottom_padding(_heroCoverView->bottomAnchor(), 0);
    _coverFadeView->heightAnchor()->constraintEqualToConstant(kFadeHeight)->setActive(true);

    // The ring is the background showing round the icon, so it follows the appearance.
    const double ring = kIconSide + 2 * kIconRing;
    _heroIconRing = UIView::alloc()->init();
    _heroIconRing->setBackgroundColor(ZVColours::primaryColour().get());
    // Half the side makes a circle: 90 + 2 * 4 = 98 across, radius 49.
    _heroIconRing->layer()->setCornerRadius(ring / 2);
    content->addSubview(_heroIconRing.get());
    ZVLayout(_heroIconRing.get()).size({ring, ring});
    // Centred on the cover's bottom edge, so half of the ring overlaps the cover and half hangs
    // below it.
    ZVLayout(_heroIconRing.get()).x_y(content->centerXAnchor(), _heroCoverView->bottomAnchor());

    _heroIconView = UIImageView::alloc()->init();
    _heroIconView->setContentMode(UIViewContentModeScaleAspectFill);
    // Without clipping the corner radius would not round the image.
    _heroIconView->setClipsToBounds(true);
    _heroIconView->layer()->setCornerRadius(kIconSide / 2);
    _heroIconRing->addSubview(_heroIconView.get());
    ZVLayout(_heroIconView.get()).size({kIconSide, kIconSide});
    ZVLayout(_heroIconView.get())
        .x_y(_heroIconRing->centerXAnchor(), _heroIconRing->centerYAnchor());

    _tweakNameLabel = makeLabel(UIFont::systemFontOfSize_weight(28, UIFontWeightBold).get(),
                                UIColor::labelColor());
    content->addSubview(_tweakNameLabel.get());
    ZVLayout(_tweakNameLabel.get()).top_padding(_heroIconRing->bottomAnchor(), 10);
    ZVLayout(_tweakNameLabel.get()).x(content->centerXAnchor());

    _tweakVersionLabel =
        makeLabel(UIFont::systemFontOfSize(15).get(), UIColor::secondaryLabelColor());
    content->addSubview(_tweakVersionLabel.get());
    ZVLayout(_tweakVersionLabel.get()).top_padding(_tweakNameLabel->bottomAnchor(), 2);
    ZVLayout(_tweakVersionLabel.get()).x(content->centerXAnchor());

    _toggleContainerView = UIView::alloc()->init();
    content->addSubview(_toggleContainerView.get());
    // The size is fixed, so the list below keeps its place whatever the container holds.
    ZVLayout(_toggleContainerView.get()).size({kToggleWidth, kToggleHeight});
    ZVLayout(_toggleContainerView.get()).top_padding(_tweakVersionLabel->bottomAnchor(), 24);
    ZVLayout(_toggleContainerView.get()).x(content->centerXAnchor());

    _entriesView = UIView::alloc()->init();
    _entriesView->setBackgroundColor(ZVColours::secondaryColour().get());
    _entriesView->layer()->setCornerRadius(12);
    _entriesView->layer()->setCornerCurve(kCACornerCurveContinuous);
    _entriesView->setClipsToBounds(true);
    content->addSubview(_entriesView.get());
    ZVLayout(_entriesView.get()).top_padding(_toggleContainerView->bottomAnchor(), 24);
    ZVLayout(_entriesView.get()).leading_padding(content->leadingAnchor(), kEntriesInset);
    ZVLayout(_entriesView.get()).trailing_padding(content->trailingAnchor(), -kEntriesInset);

    // Closes the vertical chain and so gives the content its height. The padding is positive
    // because the content ends 24 points below the list.
    ZVLayout(content).bottom_padding(_entriesView->bottomAnchor(), kBottomMargin);

    // Shows a config set before the view loaded; with none, the texts stay empty and the standard
    // rows still appear.
    updateWithPrefsConfig(_config.get());
}

void ZVPrefsHomeViewController::updateWithPrefsConfig(ZVPrefsConfig* config) {
    // Stored before the view loads, because viewDidLoad passes `_config` back to this method. That
    // nested call finds the view loaded and does the filling, so the outer one can return.
    _config = config;
    if (!isViewLoaded()) {
        // viewDidLoad shows the record.
        loadViewIfNeeded();
        return;
    }
    // A subclass whose viewDidLoad did not call this class's has no screen to show it on.
    if (!_heroCoverView) return;
    _heroCoverView->setImage(config ? config->heroCover() : nullptr);
    UIImage* icon = config ? config->heroIcon() : nullptr;
    _heroIconView->setImage(icon);
    // The icon view sits inside the ring, so both vanish together and no empty disc covers the
    // hero image. A hidden view keeps its constraints, so the labels below do not move.
    _heroIconRing->setHidden(icon == nullptr);
    _tweakNameLabel->setText(config ? config->tweakName() : std::nullopt);
    _tweakVersionLabel->setText(config ? config->tweakVersion() : std::nullopt);
    // The entries must be replaced first, since rebuildEntries reads them from the field.
    _entries = entriesFor(config);
    rebuildEntries();
}

std::vector<ZVPrefsHomeViewController::Entry>
ZVPrefsHomeViewController::entriesFor(ZVPrefsConfig* config) const {
    // A null config and a missing name both give an empty string, and with it the plain title
    // "Config"; the name "Demo" gives "Config Demo".
    const std::string name = config && config->tweakName() ? *config->tweakName() : "";
    std::vector<Entry> entries{
        {"Tutorial", "book.fill", "presentTutorialVC"},
        {name.empty() ? "Config" : "Config " + name, "gearshape.fill", "pushPrefsVC"},
    };
    // The video row needs a config that reports a video; the other two rows are there even with a
    // null config.
    if (config && config->isTutorialVideoAvailable())
        entries.push_back({"Video", "play.rectangle.fill", "presentVideoVC"});
    return entries;
}

// Throws away the old rows and stacks new ones from `_entries`, each hung from the bottom of the
// one before. Tying the last row to the list's bottom gives the list its height: two rows make 2 *
// 52 = 104 points, three make 156.
void ZVPrefsHomeViewController::rebuildEntries() {
    // Walks a copy, because each discarded row leaves the list's subviews.
    for (const Ref<UIView>& row : std::vector<Ref<UIView>>(_entriesView->subviews()))
        discardRow(row.get());
    UIView* previous = nullptr;
    for (size_t i = 0; i < _entries.size(); ++i) {
        const Entry& entry = _entries[i];
        Ref<ZVTappableView> row = ZVTappableView::alloc()->init();
        // Copied into the closure, because `entry` refers into `_entries`, which the next update
        // replaces.
        const std::string selector = entry.selector;
        // The controller holds the rows through its views, so a strong reference here would make a
        // cycle and neither would be freed. Locking it in the closure keeps the controller alive
        // while the action runs.
        Weak<ZVPrefsHomeViewController> weakSelf(this);
        row->setAction([weakSelf, selector] {
            if (Ref<ZVPrefsHomeViewController> self = weakSelf.lock())
                self->sendEntryAction(selector);
        });
        _entriesView->addSubview(row.get());
        ZVLayout(row.get()).top_padding(
            previous ? previous->bottomAnchor() : _entriesView->topAnchor(), 0);
        ZVLayout(row.get()).leading_padding(_entriesView->leadingAnchor(), 0);
        ZVLayout(row.get()).trailing_padding(_entriesView->trailingAnchor(), 0);
        row->heightAnchor()->constraintEqualToConstant(kEntryHeight)->setActive(true);

        Ref<UIImageView> symbol =
            UIImageView::alloc()->initWithImage(UIImage::systemImageNamed(entry.symbol).get());
        symbol->setContentMode(UIViewContentModeScaleAspectFit);
        symbol->setTintColor(ZVColours::zentrovaAccentColour().get());
        row->addSubview(symbol.get());
        ZVLayout(symbol.get()).size({24, 24});
        ZVLayout(symbol.get()).leading_padding(row->leadingAnchor(), 16);
        ZVLayout(symbol.get()).y(row->centerYAnchor());

        Ref<UILabel> title = makeLabel(UIFont::systemFontOfSize(17).get(), UIColor::labelColor());
        // makeLabel centres its text; a row's title follows the writing direction instead.
        title->setTextAlignment(NSTextAlignmentNatural);
        title->setText(entry.title);
        row->addSubview(title.get());
        // The symbol's inset, its width and an equal gap: 16 + 24 + 16 = 56. The separator uses
        // the same value, so it starts under the title.
        ZVLayout(title.get()).leading_padding(row->leadingAnchor(), 56);
        ZVLayout(title.get()).y(row->centerYAnchor());

        Ref<UIImageView> chevron =
            UIImageView::alloc()->initWithImage(UIImage::systemImageNamed("chevron.right").get());
        chevron->setContentMode(UIViewContentModeScaleAspectFit);
        chevron->setTintColor(UIColor::tertiaryLabelColor());
        row->addSubview(chevron.get());
        ZVLayout(chevron.get()).size({14, 17});
        ZVLayout(chevron.get()).trailing_padding(row->trailingAnchor(), -12);
        ZVLayout(chevron.get()).y(row->centerYAnchor());

        // Each row but the first draws the line above itself. As the line belongs to the row, it
        // dims and is discarded with it.
        if (previous) {
            Ref<UIView> separator = UIView::alloc()->init();
            separator->setBackgroundColor(UIColor::separatorColor());
            row->addSubview(separator.get());
            ZVLayout(separator.get()).top_padding(row->topAnchor(), 0);
            ZVLayout(separator.get()).leading_padding(row->leadingAnchor(), 56);
            ZVLayout(separator.get()).trailing_padding(row->trailingAnchor(), 0);
            separator->heightAnchor()->constraintEqualToConstant(0.5)->setActive(true);
        }
        // A raw pointer is enough: the list keeps the row alive once `row` goes out of scope.
        previous = row.get();
    }
    if (previous) ZVLayout(previous).bottom_padding(_entriesView->bottomAnchor(), 0);
}

// Titles in the order of the rows, read from `_entries` rather than from the labels.
std::vector<std::string> ZVPrefsHomeViewController::entryTitles() const {
    std::vector<std::string> titles;
    for (const Entry& entry : _entries)
        titles.push_back(entry.title);
    return titles;
}

// Calls the method with that name on this controller, without arguments. The check matters because
// sending a selector the object does not implement would raise an exception; such a tap does
// nothing.
void ZVPrefsHomeViewController::sendEntryAction(const std::string& selector) {
    const SEL sel = sel_registerName(selector.c_str());
    if (respondsToSelector(sel)) objc_msgSend<void>(this, sel);
}
