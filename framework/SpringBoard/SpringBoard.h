// SpringBoard's private classes, as the tweak sees them: names, selectors and signatures only.
// The tweak never links SpringBoard; it reaches these classes by name through the runtime, and
// they exist in no other process.
#pragma once

#include <objc/message.h>

#include <cstdint>

namespace SpringBoard {

// @interface SBRootFolderView : UIView
namespace SBRootFolderView {
inline constexpr const char* className = "SBRootFolderView";
// - (NSInteger)_pageCountForPageControl; the number of pages the page control shows.
inline constexpr const char* pageCountForPageControl = "_pageCountForPageControl";
using PageCountForPageControlIMP = int64_t (*)(id self, SEL _cmd);
// - (UIScrollView*)scrollView; holds the pages side by side: page i starts i screen widths
// from its left edge, at y 0.
inline constexpr const char* scrollView = "scrollView";
} // namespace SBRootFolderView

// @interface SBRootFolderController : UIViewController
namespace SBRootFolderController {
inline constexpr const char* className = "SBRootFolderController";
// - (void)viewWillAppear:(BOOL)animated;
inline constexpr const char* viewWillAppear = "viewWillAppear:";
using ViewWillAppearIMP = void (*)(id self, SEL _cmd, bool animated);
// - (SBRootFolderView*)contentView;
inline constexpr const char* contentView = "contentView";
} // namespace SBRootFolderController

// Typed sends of the accessors above.
inline id contentView(id rootFolderController) {
    static const SEL selector = sel_registerName(SBRootFolderController::contentView);
    return objc_msgSend<id>(rootFolderController, selector);
}
inline id scrollView(id rootFolderView) {
    static const SEL selector = sel_registerName(SBRootFolderView::scrollView);
    return objc_msgSend<id>(rootFolderView, selector);
}

} // namespace SpringBoard
