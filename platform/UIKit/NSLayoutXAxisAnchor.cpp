/*
 * Registers the class declared in the header; its behaviour is inherited.
 */
#include <UIKit/NSLayoutXAxisAnchor.h>

OBJC_IMPLEMENT(NSLayoutXAxisAnchor)
