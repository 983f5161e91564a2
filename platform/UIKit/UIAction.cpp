#include <UIKit/UIAction.h>

#include <utility>

OBJC_IMPLEMENT(UIAction)

Ref<UIAction> UIAction::actionWithTitle_image_identifier_handler(
    std::string title, UIImage* image, std::optional<std::string> identifier, Handler handler) {
    Ref<UIAction> action = UIAction::alloc()->init();
    action->setTitleAndImage(std::move(title), image);
    action->_identifier = std::move(identifier);
    action->_handler = std::move(handler);
    return action;
}

void UIAction::performWithSender(id) {
    if (_attributes & UIMenuElementAttributesDisabled) return;
    // Held for the call: the handler may let go of the menu that holds the action.
    Ref<UIAction> protector(this);
    const Handler handler = _handler;
    if (handler) handler(this);
}
