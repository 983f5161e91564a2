// DeviceSessionLink: what a host and the device session (`lumiora-sim boot`) agree on.
//
// The session starts every host with kSessionVariable=1 in its environment. Such a host may, in
// the middle of a command, ask the session for something (SpringBoard: open an application); it
// does so by an event line written before the command's answer, on the same channel:
//     {"event":"open-app","bundle":"com.apple.Preferences"}
// An event has "event" and never "ok", so the session tells it from the answer. A host started
// alone (`lumiora-sim launch`, a test) gets no such variable and never writes events, so every
// command there keeps one answer line. While it starts, before its first answer, and before it
// loads a settings bundle, a host in a session says which library it is about to load, and then
// that none is loading:
//     {"event":"loading","library":"/var/jb/Library/MobileSubstrate/DynamicLibraries/X.dylib"}
//     {"event":"loading","library":null}
//
// A host started in safe mode gets kSafeModeVariable=1: it injects nothing. SpringBoard says so
// on its screen, naming from kSafeModeLibraryVariable and kSafeModeHostVariable the library that
// was loading when a host died at its start, and that host. Pure; any thread.
#pragma once

#include <cstdlib>
#include <string_view>

class DeviceSessionLink {
public:
    DeviceSessionLink() = delete;

    static constexpr const char* kSessionVariable = "LUM_SESSION";
    static constexpr const char* kSafeModeVariable = "LUM_SAFE_MODE";
    static constexpr const char* kSafeModeLibraryVariable = "LUM_SAFE_MODE_LIBRARY";
    static constexpr const char* kSafeModeHostVariable = "LUM_SAFE_MODE_HOST";
    static constexpr const char* kOpenApplicationEvent = "open-app";
    // {"event":"home"}: the user swiped up from the bottom edge of an application.
    static constexpr const char* kHomeEvent = "home";
    static constexpr const char* kLoadingEvent = "loading";

    static bool isInSession() { return isSet(kSessionVariable); }
    static bool isSafeMode() { return isSet(kSafeModeVariable); }
    // The library and the host named for safe mode; empty when none.
    static std::string_view safeModeLibrary() { return valueOf(kSafeModeLibraryVariable); }
    static std::string_view safeModeHost() { return valueOf(kSafeModeHostVariable); }

private:
    static std::string_view valueOf(const char* name) {
        const char* value = std::getenv(name);
        return value ? value : "";
    }
    static bool isSet(const char* name) {
        const char* value = std::getenv(name);
        return value && std::string_view(value) == "1";
    }
};
