#pragma once

#include <stdexcept>
#include <string>

namespace lumsim {

// The one way lumiora-sim reports a failure: thrown anywhere below main(), which prints
// "lumiora-sim: <message>" as one line on stderr and exits with exitCode(). The message is a
// single line saying what was wrong (no trailing newline).
class SimError : public std::runtime_error {
public:
    // Exit status for a bad argument or a missing, foreign or damaged root.
    static constexpr int kUsage = 2;
    // Exit status for a failure while doing the work (I/O, spawning, encoding).
    static constexpr int kFailure = 1;

    explicit SimError(const std::string& message, int exitCode = kFailure)
        : std::runtime_error(message), _exitCode(exitCode) {}

    int exitCode() const { return _exitCode; }

private:
    int _exitCode;
};

} // namespace lumsim
