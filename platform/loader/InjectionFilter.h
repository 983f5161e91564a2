// InjectionFilter: which processes a tweak library asks to be loaded into, read from the
// "Filter" dictionary of the library's property list beside it:
//     { Filter = { Bundles = ( "com.apple.springboard" ); Executables = ( SpringBoard ); }; }
// A process matches when its bundle identifier is one of Bundles or its executable name one of
// Executables (exact, case-sensitive). Value type; any thread.
#pragma once

#include <Foundation/PropertyList.h>

#include <string>
#include <vector>

class InjectionFilter {
public:
    // The filter of a library's property list. One without a "Filter" dictionary, or whose
    // lists are missing or not arrays, gives a filter that matches nothing; entries that are
    // not strings are skipped.
    static InjectionFilter fromPropertyList(const PropertyList& plist);

    bool matches(const std::string& bundleIdentifier, const std::string& executableName) const;

    const std::vector<std::string>& bundles() const { return _bundles; }
    const std::vector<std::string>& executables() const { return _executables; }

private:
    std::vector<std::string> _bundles;
    std::vector<std::string> _executables;
};
