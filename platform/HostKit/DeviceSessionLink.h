// DeviceSessionLink: what a host and the device session (`lumiora-sim boot`) agree on.
//
// The session starts every host with kSessionVariable=1 in its environment. Such a host may, in
// the middle of a command, ask the session for something (SpringBoard: open an application); it
// does so by an event line written before the command's answer, on the same channel:
//     {"event":"open-app","bundle":"com.apple.Preferences"}
// An event has "event" and never "ok", so the session tells it from the answer. A host started
// alone (`lumiora-sim launch`, a test) gets no such variable and never writes events, so every
// command there keeps one answer line.
//
// SpringBoard started in safe mode gets kSafeModeVariable=1: it injects nothing and says so on
// its screen. Pure; any thread.
#pragma once

#include <cstdlib>
#include <string_view>

class DeviceSessionLink {
public:
    DeviceSessionLink() = delete;

    static constexpr const char* kSessionVariable = "LUM_SESSION";
    static constexpr const char* kSafeModeVariable = "LUM_SAFE_MODE";
    static constexpr const char* kOpenApplicationEvent = "open-app";
    // {"event":"home"}: the user swiped up from the bottom edge of an application.
    static constexpr const char* kHomeEvent = "home";

    static bool isInSession() { return isSet(kSessionVariable); }
    static bool isSafeMode() { return isSet(kSafeModeVariable); }

private:
    static bool isSet(const char* name) {
        const char* value = std::getenv(name);
        return value && std::string_view(value) == "1";
    }
};
