// OldStyleText: the old-style text form of a PropertyList, as PropertyList::description()
// describes it. Internal to Foundation; any thread.
#pragma once

#include <Foundation/PropertyList.h>

#include <string>

namespace foundation::detail {

class OldStyleText {
public:
    OldStyleText() = delete;

    static std::string describe(const PropertyList& value);
};

} // namespace foundation::detail
