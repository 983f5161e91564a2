/*
 * Keeps an element's title and image, which its subclass sets together.
 */
#include <UIKit/UIMenuElement.h>

#include <utility>

OBJC_IMPLEMENT(UIMenuElement)

void UIMenuElement::setTitleAndImage(std::string title, UIImage* image) {
    _title = std::move(title);
    _image = image;
}
