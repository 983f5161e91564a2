#include <HostKit/LineReader.h>

#include <cstring>

LineReader::Line LineReader::take() {
    Line line{std::move(_pending), _tooLong};
    _pending.clear();
    _tooLong = false;
    _started = false;
    // A cut line's last kept byte may come from its middle, so it is left alone.
    if (!line.tooLong && !line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    return line;
}

std::vector<LineReader::Line> LineReader::feed(std::string_view bytes) {
    std::vector<Line> lines;
    while (!bytes.empty()) {
        _started = true;
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        const size_t end = found
                               ? static_cast<size_t>(static_cast<const char*>(found) - bytes.data())
                               : bytes.size();
        // Keep at most limit + 1 bytes of the line: one more than allowed marks it too long.
        const size_t room = _limit + 1 - _pending.size();
        _pending.append(bytes.data(), end < room ? end : room);
        if (_pending.size() > _limit) _tooLong = true;
        if (!found) break;
        lines.push_back(take());
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<LineReader::Line> LineReader::finish() {
    // A newline clears _started, so input ending in one yields no extra empty line.
    if (!_started) return std::nullopt;
    return take();
}
