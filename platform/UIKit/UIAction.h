// UIAction: a menu row that does something when chosen: a title, an optional image, attributes
// (UIMenuElement.h) and a handler. The handler runs once per choice, on the main thread, with
// the action; it is held, with what it captures, as long as the action lives.
#pragma once

#include <UIKit/UIMenuElement.h>

#include <functional>
#include <optional>
#include <string>

class UIAction : public UIMenuElement {
    OBJC_CLASS(UIAction, UIMenuElement)

    using Handler = std::function<void(UIAction* action)>;

    // `identifier` names the action for whoever looks for it later (nil: none); an empty handler
    // gives an action that does nothing when chosen.
    static Ref<UIAction> actionWithTitle_image_identifier_handler(
        std::string title, UIImage* image, std::optional<std::string> identifier, Handler handler);

    const std::optional<std::string>& identifier() const { return _identifier; }
    UIMenuElementAttributes attributes() const { return _attributes; }
    void setAttributes(UIMenuElementAttributes attributes) { _attributes = attributes; }

    // Runs the handler, as choosing the row does; a disabled action does nothing.
    void performWithSender(id sender);

private:
    std::optional<std::string> _identifier;
    UIMenuElementAttributes _attributes = 0;
    Handler _handler;
};
