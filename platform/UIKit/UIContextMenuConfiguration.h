// UIContextMenuConfiguration: what a context menu shows for one press, as its delegate gives it
// (UIContextMenuInteraction.h): a preview and the menu of actions, each made by a provider when
// the menu opens. Immutable once made. Main thread only.
#pragma once

#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class UIMenu;
class UIMenuElement;
class UIViewController;

class UIContextMenuConfiguration : public NSObject {
    OBJC_CLASS(UIContextMenuConfiguration, NSObject)

    // A controller whose view is the preview, sized by its preferredContentSize (zero: the size
    // of the pressed view); nil, or an empty provider, previews a picture of the pressed view.
    using PreviewProvider = std::function<Ref<UIViewController>()>;
    // The menu, given the actions the system suggests (none here); nil, or an empty provider,
    // shows the preview alone.
    using ActionProvider =
        std::function<Ref<UIMenu>(const std::vector<Ref<UIMenuElement>>& suggestedActions)>;

    static Ref<UIContextMenuConfiguration>
    configurationWithIdentifier_previewProvider_actionProvider(
        std::optional<std::string> identifier, PreviewProvider previewProvider,
        ActionProvider actionProvider);

    const std::optional<std::string>& identifier() const { return _identifier; }
    const PreviewProvider& previewProvider() const { return _previewProvider; }
    const ActionProvider& actionProvider() const { return _actionProvider; }

private:
    std::optional<std::string> _identifier;
    PreviewProvider _previewProvider;
    ActionProvider _actionProvider;
};
