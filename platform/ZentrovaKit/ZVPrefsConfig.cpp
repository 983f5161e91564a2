/*
 * Holds only the Objective-C implementation macro for ZVPrefsConfig, no method bodies.
 */
#include <ZentrovaKit/ZVPrefsConfig.h>

OBJC_IMPLEMENT(ZVPrefsConfig)
