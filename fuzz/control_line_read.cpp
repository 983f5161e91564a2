// fuzz_control_line_read: the control channel's line reader on arbitrary bytes in arbitrary
// chunks, checked against a plain reading of the whole input at once.
#include <HostKit/LineReader.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kLimit = 64;

// What the reader must give: split at each "\n", a "\r" before it dropped, a line above the
// limit cut to limit + 1 bytes and marked.
std::vector<LineReader::Line> reference(std::string_view input) {
    std::vector<LineReader::Line> out;
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        const bool terminated = end != std::string_view::npos;
        if (!terminated) end = input.size();
        std::string text(input.substr(start, end - start));
        LineReader::Line line;
        line.tooLong = text.size() > kLimit;
        if (line.tooLong)
            text.resize(kLimit + 1);
        else if (!text.empty() && text.back() == '\r')
            text.pop_back();
        line.text = std::move(text);
        out.push_back(std::move(line));
        start = end + 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte seeds the chunk sizes, the rest is the stream.
    unsigned seed = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    LineReader reader(kLimit);
    std::vector<LineReader::Line> got;
    size_t at = 0;
    while (at < input.size()) {
        seed = seed * 1103515245u + 12345u;
        const size_t chunk = 1 + (seed >> 16) % 97;
        for (LineReader::Line& line : reader.feed(input.substr(at, chunk)))
            got.push_back(std::move(line));
        if (reader.pendingBytes() > kLimit + 1) std::abort();
        at += chunk;
    }
    if (std::optional<LineReader::Line> last = reader.finish()) got.push_back(std::move(*last));
    const std::vector<LineReader::Line> expected = reference(input);
    if (got.size() != expected.size()) std::abort();
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].text != expected[i].text || got[i].tooLong != expected[i].tooLong) std::abort();
    return 0;
}
