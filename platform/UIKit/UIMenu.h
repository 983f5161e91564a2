// UIMenu: a titled list of menu elements (actions, or menus whose children show inline as a
// group after a thicker separator, as the device lists them). Immutable once made. Main thread
// only.
#pragma once

#include <UIKit/UIMenuElement.h>
#include <objc/Ref.h>

#include <string>
#include <vector>

class UIAction;

class UIMenu : public UIMenuElement {
    OBJC_CLASS(UIMenu, UIMenuElement)

    // Nil children are dropped.
    static Ref<UIMenu> menuWithTitle_children(std::string title,
                                              std::vector<Ref<UIMenuElement>> children);

    const std::vector<Ref<UIMenuElement>>& children() const { return _children; }

    // The actions a person can see, in the order listed, nested menus flattened into groups:
    // one inner vector per group, hidden actions left out, empty groups dropped.
    std::vector<std::vector<Ref<UIAction>>> visibleActionGroups() const;

private:
    std::vector<Ref<UIMenuElement>> _children;
};
