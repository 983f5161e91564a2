/*
 * Builds a menu from its elements and turns a tree of nested menus into flat groups of actions, by
 * a recursive walk that opens a new group wherever a nested menu starts or ends.
 */
#include <UIKit/UIMenu.h>

#include <UIKit/UIAction.h>

#include <utility>

OBJC_IMPLEMENT(UIMenu)

Ref<UIMenu> UIMenu::menuWithTitle_children(std::string title,
                                           std::vector<Ref<UIMenuElement>> children) {
    Ref<UIMenu> menu = UIMenu::alloc()->init();
    menu->setTitleAndImage(std::move(title), nullptr);
    // collect dereferences each child without a check, so nulls are taken out here.
    std::erase_if(children, [](const Ref<UIMenuElement>& e) { return !e; });
    menu->_children = std::move(children);
    return menu;
}

namespace {
void collect(const UIMenu* menu, std::vector<std::vector<Ref<UIAction>>>& groups) {
    groups.emplace_back();
    for (const Ref<UIMenuElement>& element : menu->children()) {
        if (element->isKindOfClass(UIMenu::objcClass())) {
            collect(static_cast<const UIMenu*>(element.get()), groups);
            // What follows a nested menu must not join its group: A, menu(B), C gives {A}, {B},
            // {C}.
            groups.emplace_back();
            continue;
        }
        if (!element->isKindOfClass(UIAction::objcClass())) continue;
        Ref<UIAction> action(static_cast<UIAction*>(element.get()));
        if (action->attributes() & UIMenuElementAttributesHidden) continue;
        groups.back().push_back(std::move(action));
    }
}
} // namespace

std::vector<std::vector<Ref<UIAction>>> UIMenu::visibleActionGroups() const {
    std::vector<std::vector<Ref<UIAction>>> groups;
    collect(this, groups);
    std::erase_if(groups, [](const std::vector<Ref<UIAction>>& g) { return g.empty(); });
    return groups;
}
