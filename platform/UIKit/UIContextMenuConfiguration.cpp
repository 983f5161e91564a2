/*
 * Bundles an identifier and two providers into one object for a context menu; the factory stores
 * the providers without calling them.
 */
#include <UIKit/UIContextMenuConfiguration.h>

#include <UIKit/UIMenu.h>
#include <UIKit/UIViewController.h>

#include <utility>

OBJC_IMPLEMENT(UIContextMenuConfiguration)

Ref<UIContextMenuConfiguration>
UIContextMenuConfiguration::configurationWithIdentifier_previewProvider_actionProvider(
    std::optional<std::string> identifier, PreviewProvider previewProvider,
    ActionProvider actionProvider) {
    Ref<UIContextMenuConfiguration> c = UIContextMenuConfiguration::alloc()->init();
    c->_identifier = std::move(identifier);
    // An empty provider is stored as given, so readers must test before calling.
    c->_previewProvider = std::move(previewProvider);
    c->_actionProvider = std::move(actionProvider);
    return c;
}
