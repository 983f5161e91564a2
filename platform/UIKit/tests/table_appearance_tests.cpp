/*
 * Checks how values set on a UIAppearance proxy travel to table view cells: the proxy records
 * them, and a cell takes them when it is added to a window, not when it is made. The tests set
 * values on a proxy, make cells, add them to a window and compare before and after. Precedence is
 * covered too: a cell's own value beats the proxy's, and a subclass proxy beats that of its
 * superclass. Recorded values stay for the process, so a class used in one test must not be used
 * in another.
 */
#include <UIKit/UIAppearance.h>
#include <UIKit/UIColor.h>
#include <UIKit/UITableViewCell.h>
#include <UIKit/UIWindow.h>

#include <gtest/gtest.h>

namespace {

class ProxiedCell : public UITableViewCell {
    OBJC_CLASS(ProxiedCell, UITableViewCell)
};

// A sibling of ProxiedCell with nothing recorded, to show that values do not spread across
// classes.
class OtherCell : public UITableViewCell {
    OBJC_CLASS(OtherCell, UITableViewCell)
};

} // namespace

OBJC_IMPLEMENT(ProxiedCell)
OBJC_IMPLEMENT(OtherCell)

namespace {

template <class T>
Ref<T> makeCell() {
    Ref<T> cell = T::alloc();
    // The initializer's result is not used, so the reference keeps the exact type T.
    cell->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, std::string("cell"));
    return cell;
}

// Proxies live for the whole process: each test uses classes of its own.
TEST(UIAppearanceTest, AProxySelectedBackgroundReachesNewCellsAndACellsOwnValueWins) {
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame({{0, 0}, {390, 844}});
    Ref<UIView> shared = UIView::alloc()->init();
    Ref<UIColor> tint = UIColor::colorWithRed_green_blue_alpha(1, 0.5, 0, 1);
    ProxiedCell* proxy = UIAppearance::proxy<ProxiedCell>();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy, UIAppearance::proxy<ProxiedCell>());
    EXPECT_TRUE(UIAppearance::isProxy(proxy));
    proxy->setSelectedBackgroundView(shared.get());
    proxy->setTintColor(tint.get());
    // Recorded, not set on the proxy itself.
    EXPECT_EQ(proxy->selectedBackgroundView(), nullptr);

    Ref<ProxiedCell> plain = makeCell<ProxiedCell>();
    // Made after the proxy was set and still without the value: creation alone applies nothing.
    EXPECT_EQ(plain->selectedBackgroundView(), nullptr);
    window->addSubview(plain.get());
    EXPECT_EQ(plain->selectedBackgroundView(), shared.get());
    EXPECT_EQ(plain->tintColor(), tint.get());

    Ref<ProxiedCell> own = makeCell<ProxiedCell>();
    Ref<UIView> mine = UIView::alloc()->init();
    // Set before the cell enters the window. The tint is left alone, so it still comes from the
    // proxy: the cell's own value wins property by property.
    own->setSelectedBackgroundView(mine.get());
    window->addSubview(own.get());
    EXPECT_EQ(own->selectedBackgroundView(), mine.get());
    EXPECT_EQ(own->tintColor(), tint.get());

    // A cell of another class is untouched; a value set on the proxy later reaches a cell the
    // next time it is added to a window.
    Ref<OtherCell> other = makeCell<OtherCell>();
    window->addSubview(other.get());
    EXPECT_EQ(other->selectedBackgroundView(), nullptr);
    Ref<UIView> later = UIView::alloc()->init();
    proxy->setSelectedBackgroundView(later.get());
    // The cell is already in a window, so the new value does not reach it yet.
    EXPECT_EQ(plain->selectedBackgroundView(), shared.get());
    plain->removeFromSuperview();
    window->addSubview(plain.get());
    // A value that came from the proxy does not count as the cell's own, so the later one replaces
    // it.
    EXPECT_EQ(plain->selectedBackgroundView(), later.get());
    EXPECT_EQ(own->selectedBackgroundView(), mine.get());
}

class BaseProxiedCell : public UITableViewCell {
    OBJC_CLASS(BaseProxiedCell, UITableViewCell)
};
class DerivedProxiedCell : public BaseProxiedCell {
    OBJC_CLASS(DerivedProxiedCell, BaseProxiedCell)
};

} // namespace

OBJC_IMPLEMENT(BaseProxiedCell)
OBJC_IMPLEMENT(DerivedProxiedCell)

TEST(UIAppearanceTest, ASubclassProxyWinsOverItsSuperclassesAndShowsWhenSelected) {
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame({{0, 0}, {390, 844}});
    // The base proxy gives background and tint, the derived one just a background. A derived cell
    // must therefore be blue with a green tint, each property taken from the nearest class that
    // has it.
    UIAppearance::proxy<BaseProxiedCell>()->setBackgroundColor(UIColor::redColor());
    UIAppearance::proxy<BaseProxiedCell>()->setTintColor(UIColor::greenColor());
    UIAppearance::proxy<DerivedProxiedCell>()->setBackgroundColor(UIColor::blueColor());
    Ref<UIView> selected = UIView::alloc()->init();
    UIAppearance::proxy<DerivedProxiedCell>()->setSelectedBackgroundView(selected.get());

    Ref<DerivedProxiedCell> derived = makeCell<DerivedProxiedCell>();
    Ref<BaseProxiedCell> base = makeCell<BaseProxiedCell>();
    window->addSubview(derived.get());
    window->addSubview(base.get());
    EXPECT_EQ(derived->backgroundColor(), UIColor::blueColor());
    EXPECT_EQ(derived->tintColor(), UIColor::greenColor());
    EXPECT_EQ(base->backgroundColor(), UIColor::redColor());
    // Values go down to subclasses, never up: the derived proxy's view must not reach a base cell.
    EXPECT_EQ(base->selectedBackgroundView(), nullptr);

    derived->setSelected(true);
    EXPECT_EQ(selected->superview(), derived.get());
    EXPECT_TRUE(derived->showsSelectedBackground());
    // Below the content view.
    const auto& subviews = derived->subviews();
    // The superview check above already places the selected view among the subviews. Later
    // subviews draw on top, so the lower index is the one underneath.
    size_t selectedAt = 0, contentAt = 0;
    for (size_t i = 0; i < subviews.size(); ++i) {
        if (subviews[i].get() == selected.get()) selectedAt = i;
        if (subviews[i].get() == derived->contentView()) contentAt = i;
    }
    EXPECT_LT(selectedAt, contentAt);
}
