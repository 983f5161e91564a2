/*
 * Registers the effect class, which adds no methods of its own.
 */
#include <UIKit/UIVisualEffect.h>

OBJC_IMPLEMENT(UIVisualEffect)
