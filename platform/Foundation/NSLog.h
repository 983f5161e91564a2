// NSLog: the hosts' log. Formats as NSString::stringWithFormat does (and throws as it does on a
// mismatch), then writes one line to stderr, "<process name>[<pid>] <message>", in a single
// write so that lines of concurrent threads and processes never interleave. Any thread.
#pragma once

#include <Foundation/NSString.h>

#include <string>
#include <string_view>

namespace foundation::detail {
// Writes "<name>[<pid>] <message>\n" to stderr (no second newline when `message` has one).
void logLine(std::string_view message);
} // namespace foundation::detail

template <class... A>
void NSLog(std::string_view format, const A&... args) {
    foundation::detail::logLine(NSString::stringWithFormat(format, args...));
}
