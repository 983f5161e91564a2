// Runs a call that might block (on a FIFO, say) in a child process, so that a test sees a
// timeout instead of hanging. No GoogleTest: benchmarks may use it too.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Runs `body` in a forked child and gives its exit status (0 when it returned true, 1 when
// false), or -1 when it had not finished within `deadline` (it is killed then) or died.
int runWithinDeadline(const std::function<bool()>& body,
                      std::chrono::milliseconds deadline = std::chrono::seconds(5));

} // namespace testsupport
