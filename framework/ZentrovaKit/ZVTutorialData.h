// ZVTutorialData: one page of a tutorial (ZVTutorialViewController): a text and the name of the
// system symbol shown above it. Immutable once made; any thread.
#pragma once

#include <objc/NSObject.h>

#include <string>

class ZVTutorialData : public NSObject {
    OBJC_CLASS(ZVTutorialData, NSObject)

public:
    // `description` is UTF-8 and shown whole, wrapped; `icon` names a system symbol (an unknown
    // name shows no symbol).
    ZVTutorialData* initWithDescription_icon(std::string description, std::string icon);

    const std::string& tutorialDescription() const { return _tutorialDescription; }
    const std::string& icon() const { return _icon; }

private:
    std::string _tutorialDescription;
    std::string _icon;
};
