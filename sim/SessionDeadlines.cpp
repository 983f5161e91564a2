/*
 * Writes a deadline with %g, so 0.5 gives "0.5 s" without trailing zeros.
 */
#include "SessionDeadlines.h"

#include <cstdio>

namespace lumsim {

std::string SessionDeadlines::describe(Duration duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", duration.count());
    return text;
}

} // namespace lumsim
