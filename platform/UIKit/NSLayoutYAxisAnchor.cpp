/*
 * Registers the vertical counterpart, which likewise adds no behaviour here.
 */
#include <UIKit/NSLayoutYAxisAnchor.h>

OBJC_IMPLEMENT(NSLayoutYAxisAnchor)
