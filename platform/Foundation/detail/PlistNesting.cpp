#include <Foundation/detail/PlistNesting.h>

#include <cstring>
#include <string_view>

namespace foundation::detail {

namespace {

// A NUL, raw or as a character reference, which XML cannot hold and libplist's XML reader stops
// the process on when it lands in a key.
bool xmlHoldsNul(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return true;
    for (size_t pos = 0; (pos = text.find("&#", pos)) != std::string_view::npos;) {
        pos += 2;
        const bool hex = pos < text.size() && (text[pos] == 'x' || text[pos] == 'X');
        if (hex) ++pos;
        const size_t digits = pos;
        while (pos < text.size() && text[pos] == '0')
            ++pos;
        if (pos > digits && pos < text.size() && text[pos] == ';') return true;
    }
    return false;
}

bool xmlWithinDepth(std::string_view text, size_t maxDepth) {
    if (xmlHoldsNul(text)) return false;
    // The root container is depth 0, so maxDepth + 1 open containers are allowed.
    size_t open = 0;
    size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        std::string_view rest = text.substr(pos + 1);
        pos += 1;
        const bool closing = !rest.empty() && rest.front() == '/';
        if (closing) rest.remove_prefix(1);
        size_t nameLength = 0;
        if (rest.starts_with("array"))
            nameLength = 5;
        else if (rest.starts_with("dict"))
            nameLength = 4;
        else
            continue;
        rest.remove_prefix(nameLength);
        const size_t end = rest.find('>');
        if (end == std::string_view::npos) break;
        if (!rest.empty() && rest.front() != '>' && rest.front() != '/' && rest.front() != ' ' &&
            rest.front() != '\t' && rest.front() != '\n' && rest.front() != '\r')
            continue; // another tag that merely starts with the name
        const bool selfClosing = end > 0 && rest[end - 1] == '/';
        if (closing) {
            if (open > 0) --open;
        } else if (!selfClosing) {
            if (++open > maxDepth + 1) return false;
        }
    }
    return true;
}

} // namespace

bool PlistNesting::withinLimits(std::span<const uint8_t> bytes, size_t maxDepth) {
    return xmlWithinDepth(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), maxDepth);
}

} // namespace foundation::detail
