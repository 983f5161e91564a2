// Runs a call that might block (on a FIFO, say) in a child process, so that a test sees a
// timeout instead of hanging; and waits for a condition another process brings about. No
// GoogleTest: benchmarks may use it too.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Runs `body` in a forked child and gives its exit status (0 when it returned true, 1 when
// false), or -1 when it had not finished within `deadline` (it is killed then) or died.
int runWithinDeadline(const std::function<bool()>& body,
                      std::chrono::milliseconds deadline = std::chrono::seconds(5));

// Asks `predicate` every `interval` until it holds (true) or `deadline` has passed (false, after
// one last ask at the deadline). Calls it at least once.
bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds deadline,
               std::chrono::milliseconds interval = std::chrono::milliseconds(50));

} // namespace testsupport
