/*
 * Cuts strings into chunks, feeds them to a LineReader and checks the lines that come out. linesOf
 * drives the first test: it feeds, gathers and then finishes, and the result must match one table
 * for five chunk sizes. The second test keeps a reader of its own, to watch the buffered bytes
 * while a line without an end keeps growing.
 */
#include <HostKit/LineReader.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Seen {
    std::string text;
    bool tooLong;
    friend bool operator==(const Seen&, const Seen&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
        return os << (s.tooLong ? "too long: " : "") << s.text.size() << " bytes \""
                  << s.text.substr(0, 20) << "\"";
    }
};

// Every line `input` gives when fed in chunks of `chunk` bytes, the last one included.
std::vector<Seen> linesOf(const std::string& input, size_t chunk, size_t limit) {
    LineReader reader(limit);
    std::vector<Seen> out;
    for (size_t at = 0; at < input.size(); at += chunk)
        for (LineReader::Line& line : reader.feed(std::string_view(input).substr(at, chunk))) {
            // feed() has already taken the whole chunk here, so this bounds what is left over
            // after it. The one byte above the limit is what tells a line that is too long from
            // one of exactly `limit` bytes.
            EXPECT_LE(reader.pendingBytes(), limit + 1);
            out.push_back({line.text, line.tooLong});
        }
    if (std::optional<LineReader::Line> last = reader.finish())
        out.push_back({last->text, last->tooLong});
    return out;
}

TEST(LineReader, SplitsLinesTheSameWhateverTheChunks) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<Seen> lines;
    };
    const size_t limit = 8;
    const Case cases[] = {
        {"plain lines", "a\nbc\n", {{"a", false}, {"bc", false}}},
        {"carriage returns dropped before newlines", "a\r\nb\r\n", {{"a", false}, {"b", false}}},
        {"empty lines count", "\n\n", {{"", false}, {"", false}}},
        {"unterminated last line", "a\nlast", {{"a", false}, {"last", false}}},
        {"nothing at all", "", {}},
        {"exactly at the limit", "12345678\n", {{"12345678", false}}},
        {"one byte over, kept to limit + 1",
         "123456789\nok\n",
         {{"123456789", true}, {"ok", false}}},
        {"far over, skipped to the next newline",
         std::string(100, 'x') + "\nok\n",
         {{std::string(limit + 1, 'x'), true}, {"ok", false}}},
        {"too long at the end of the input",
         std::string(20, 'z'),
         {{std::string(limit + 1, 'z'), true}}},
    };
    for (const Case& c : cases) {
        // Chunks of 1 part a "\r" from its "\n"; 1000 is longer than the longest input (104
        // bytes), so that input arrives in one feed.
        for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(1000)}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            EXPECT_EQ(linesOf(c.input, chunk, limit), c.lines);
        }
    }
}

TEST(LineReader, HoldsNoMoreThanOneByteOverTheLimitOfALongLine) {
    LineReader reader;
    // 64 of these make 4 MiB without a newline, so the first line below is too long as long as
    // kMaxLineBytes is less than that.
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 64; ++i) {
        EXPECT_TRUE(reader.feed(chunk).empty());
        ASSERT_LE(reader.pendingBytes(), LineReader::kMaxLineBytes + 1);
    }
    std::vector<LineReader::Line> lines = reader.feed("\n{}\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].tooLong);
    EXPECT_EQ(lines[1].text, "{}");
    EXPECT_EQ(reader.finish(), std::nullopt);
}

} // namespace
