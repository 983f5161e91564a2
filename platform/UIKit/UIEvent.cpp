/*
 * Holds only the class definition line for UIEvent; its accessors are inline.
 */
#include <UIKit/UIEvent.h>

OBJC_IMPLEMENT(UIEvent)
