/*
 * Holds just the class's OBJC_IMPLEMENT; its methods are inline in the header.
 */
#include <UIKit/NSLayoutDimension.h>

OBJC_IMPLEMENT(NSLayoutDimension)
