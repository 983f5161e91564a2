#pragma once

#include <chrono>
#include <string>

namespace lumsim {

// How long the device session waits for a host: for its first answer after it is started, and
// for the answer to each later request. Past either the host is ended (SIGKILL). Value type.
struct SessionDeadlines {
    using Duration = std::chrono::duration<double>;

    Duration start{20.0};
    Duration request{10.0};

    // "20 s", "0.5 s": a duration as the session's messages and --help write it.
    static std::string describe(Duration duration);
};

} // namespace lumsim
