/*
 * Stores a description and an icon string moved from by-value parameters, or returns nullptr when
 * init fails.
 */
#include <ZentrovaKit/ZVTutorialData.h>

OBJC_IMPLEMENT(ZVTutorialData)

ZVTutorialData* ZVTutorialData::initWithDescription_icon(std::string description,
                                                         std::string icon) {
    if (!init()) return nullptr;
    _tutorialDescription = std::move(description);
    _icon = std::move(icon);
    return this;
}
