/*
 * Builds the whole line in memory before writing, so that it normally goes out in one call.
 */
#include <Foundation/NSLog.h>
#include <Foundation/NSProcessInfo.h>

#include <cerrno>
#include <unistd.h>

namespace foundation::detail {

void logLine(std::string_view message) {
    std::string line = NSProcessInfo::processInfo()->processName();
    line += '[';
    line += std::to_string(::getpid());
    line += "] ";
    line += message;
    if (line.back() != '\n') line += '\n';
    size_t done = 0;
    while (done < line.size()) {
        // A short write resumes after the bytes already written; an error other than EINTR drops
        // the rest silently.
        ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace foundation::detail
