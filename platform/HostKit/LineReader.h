// LineReader: splits a byte stream into control lines, as it arrives, in time linear in its
// length: each byte is scanned once, whatever the chunks. A line ends at "\n" (a "\r" before it
// is dropped). A line longer than its limit is not kept whole: its first limit + 1 bytes are
// (enough to show it was too long, and bounded), the rest up to the next "\n" is skipped. Value
// type; one thread at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LineReader {
public:
    static constexpr size_t kMaxLineBytes = 1 << 20;
    // The answer to a line above the limit.
    static constexpr const char* kTooLongMessage = "line too long (limit 1 MiB)";

    struct Line {
        // Without its "\n" (and "\r"); for a line too long, its first limit + 1 bytes.
        std::string text;
        bool tooLong = false;
    };

    explicit LineReader(size_t limit = kMaxLineBytes) : _limit(limit) {}

    // The lines that `bytes` complete, in order.
    std::vector<Line> feed(std::string_view bytes);
    // At the end of the input: the last line when it had no "\n" (nullopt when nothing was fed
    // since the last one). The reader starts afresh afterwards.
    std::optional<Line> finish();
    // Bytes held for the line in progress (at most limit + 1).
    size_t pendingBytes() const { return _pending.size(); }

private:
    Line take();

    size_t _limit;
    std::string _pending;
    bool _tooLong = false;
    bool _started = false;
};
