/*
 * Pins down the format language shared by stringWithFormat and NSLog with two tables and a capture
 * of stderr. One table holds finished strings and their expected text; the other holds deferred
 * calls that must throw std::invalid_argument with a telling message. Argument types have to fit
 * their conversions: 32-bit integers for %d, 64-bit ones for %ld, C strings for %s, and strings or
 * objects for %@. The log test sends stderr to a temporary file and reads back exactly what was
 * written.
 */
#include <Foundation/NSIndexPath.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <unistd.h>

namespace {

// The fixed 32-bit underlying type lets Shade::Dark go through %d, where it prints as 1.
enum class Shade : int32_t { Light = 0, Dark = 1 };

TEST(NSStringFormat, FormatsThePatternsTheSystemUses) {
    const std::string directory = "/var/NUV/Zentrova/Lumiora";
    const std::string name = "Wallpaper3";
    const std::optional<std::string> none;
    // Row 3 in section 1 is described as 1 - 3, section first.
    Ref<NSIndexPath> path = NSIndexPath::indexPathForRow_inSection(3, 1);
    NSObject* nil = nullptr;
    struct Case {
        const char* name;
        // Filled while the table is built, so an exception from one format ends the test before a
        // row is compared.
        std::string got;
        std::string expected;
    };
    // Width and precision work as in printf: 2.25f under %5.1f is an exact tie that rounds to 2.2
    // and is padded to five characters. They apply to %@ as well, where %6@ puts four spaces
    // before ab and %.2@ cuts xyz to xy.
    const Case cases[] = {
        {"page name", NSString::stringWithFormat("Wallpaper%d", 4), "Wallpaper4"},
        {"page name from a 64-bit row", NSString::stringWithFormat("Wallpaper%ld", int64_t{12}),
         "Wallpaper12"},
        {"wallpaper path", NSString::stringWithFormat("%@/%@.png", directory, name),
         "/var/NUV/Zentrova/Lumiora/Wallpaper3.png"},
        {"tweak's path", NSString::stringWithFormat("/var/NUV/Zentrova/Lumiora/%@.png", name),
         "/var/NUV/Zentrova/Lumiora/Wallpaper3.png"},
        {"row title", NSString::stringWithFormat("Page %li", int64_t{4} + 1), "Page 5"},
        {"selector types", NSString::stringWithFormat("%s@:", "v"), "v@:"},
        {"C string variable", NSString::stringWithFormat("%s", static_cast<const char*>("abc")),
         "abc"},
        {"null C string", NSString::stringWithFormat("[%s]", static_cast<const char*>(nullptr)),
         "[(null)]"},
        {"percent", NSString::stringWithFormat("100%% of %d", 3), "100% of 3"},
        {"negative 32-bit", NSString::stringWithFormat("%d|%i", -7, int16_t{-8}), "-7|-8"},
        {"32-bit extremes", NSString::stringWithFormat("%d %d", INT32_MIN, INT32_MAX),
         "-2147483648 2147483647"},
        {"64-bit extremes", NSString::stringWithFormat("%ld %lu", INT64_MIN, UINT64_MAX),
         "-9223372036854775808 18446744073709551615"},
        {"unsigned and hex",
         NSString::stringWithFormat("%u %x %X %lx", 4000000000u, 255, 255,
                                    uint64_t{0xdeadbeefcafe}),
         "4000000000 ff FF deadbeefcafe"},
        {"size_t and long long", NSString::stringWithFormat("%zu %lld", sizeof(int64_t), 5LL),
         "8 5"},
        {"bool and enum as integers", NSString::stringWithFormat("%d %d", true, Shade::Dark),
         "1 1"},
        {"char", NSString::stringWithFormat("%c%c", 'o', 'k'), "ok"},
        {"real", NSString::stringWithFormat("%f", 0.8), "0.800000"},
        {"real with precision", NSString::stringWithFormat("%.2f|%5.1f|%lf", 3.14159, 2.25f, 1.5),
         "3.14|  2.2|1.500000"},
        {"width and flags", NSString::stringWithFormat("[%3d][%-3d][%03d][%+d]", 7, 7, 7, 7),
         "[  7][7  ][007][+7]"},
        {"padded strings",
         NSString::stringWithFormat("[%6@][%-6s][%.2@]", std::string("ab"), "cd",
                                    std::string("xyz")),
         "[    ab][cd    ][xy]"},
        {"string view", NSString::stringWithFormat("%@", std::string_view("view")), "view"},
        {"nil optional string", NSString::stringWithFormat("%@", none), "(null)"},
        {"object",
         NSString::stringWithFormat("%@", path).find("path = 1 - 3") != std::string::npos
             ? "found"
             : "missing",
         "found"},
        {"nil object", NSString::stringWithFormat("%@", nil), "(null)"},
        {"no conversions", NSString::stringWithFormat("plain text"), "plain text"},
        {"UTF-8 passes through", NSString::stringWithFormat("Zoë %@ ✓", std::string("é")),
         "Zoë é ✓"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// The argument's static type decides, not its value: a null NSObject pointer under %d is still
// refused as an object. Too few and too many arguments are both errors, and so are star widths,
// positions and the lengths h, q and l before s.
TEST(NSStringFormat, MismatchesFailLoudly) {
    struct Case {
        const char* name;
        // Held as a callable so that the exception is raised inside the try block below, not while
        // the table is built.
        std::function<std::string()> format;
        const char* mentions; // part of the message
    };
    const Case cases[] = {
        {"64-bit integer for %d",
         [] { return NSString::stringWithFormat("Wallpaper%d", int64_t{1}); },
         "argument 1 is a 64-bit signed integer"},
        {"32-bit integer for %ld", [] { return NSString::stringWithFormat("Page %li", 1); },
         "needs a 64-bit integer"},
        {"C string for %@",
         [] { return NSString::stringWithFormat("%@/%@.png", std::string("d"), "n"); },
         "argument 2 is a C string"},
        {"std::string for %s", [] { return NSString::stringWithFormat("%s", std::string("x")); },
         "needs a C string"},
        {"integer for %f", [] { return NSString::stringWithFormat("%f", 1); }, "needs a float"},
        {"real for %d", [] { return NSString::stringWithFormat("%d", 1.0); }, "floating-point"},
        {"object for %d",
         [] { return NSString::stringWithFormat("%d", static_cast<NSObject*>(nullptr)); },
         "object"},
        {"missing argument",
         [] { return NSString::stringWithFormat("%@ and %@", std::string("a")); },
         "%@ has no argument"},
        {"extra argument", [] { return NSString::stringWithFormat("Page", 1); },
         "1 arguments given for 0 conversions"},
        {"short length", [] { return NSString::stringWithFormat("%hd", 1); }, "not a supported"},
        {"star width", [] { return NSString::stringWithFormat("%*d", 1, 2); }, "not a supported"},
        {"positional", [] { return NSString::stringWithFormat("%1$@", std::string("a")); },
         "not a supported"},
        {"dangling percent", [] { return NSString::stringWithFormat("100%", 1); }, "ends inside"},
        {"unknown conversion", [] { return NSString::stringWithFormat("%k", 1); },
         "not a supported"},
        {"quad length", [] { return NSString::stringWithFormat("%qd", int64_t{1}); },
         "not a supported"},
        {"long string conversion", [] { return NSString::stringWithFormat("%ls", "x"); },
         "not a supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Returning a string at all is the failure here. An exception of another type is not
        // caught and ends the test through gtest.
        try {
            std::string out = c.format();
            ADD_FAILURE() << "formatted as \"" << out << "\"";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

// Captures what is written to stderr while it lives.
class StderrCapture {
public:
    // Text still buffered goes to the real stderr before the switch. The file loses its name as
    // soon as it is open, so it lives just as long as its descriptors.
    StderrCapture() {
        std::fflush(stderr);
        _saved = ::dup(STDERR_FILENO);
        // A writable array, because mkstemp replaces the X characters in place.
        char name[] = "/tmp/lum-nslog-XXXXXX";
        _fd = ::mkstemp(name);
        ::unlink(name);
        ::dup2(_fd, STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    // Puts stderr back before reading, so the capture ends with the first call and later messages
    // reach the real stderr.
    std::string text() {
        restore();
        std::string out;
        char buf[4096];
        ::lseek(_fd, 0, SEEK_SET);
        // The rewind above is needed because dup2 makes stderr and _fd share one file offset,
        // which the logging moved to the end.
        ssize_t n;
        while ((n = ::read(_fd, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
        return out;
    }

private:
    // Reached from both text() and the destructor; a negative _saved marks the work as done, so
    // the saved descriptor is closed once.
    void restore() {
        if (_saved < 0) return;
        ::dup2(_saved, STDERR_FILENO);
        ::close(_saved);
        _saved = -1;
    }
    // Descriptor of the real stderr, or -1 when nothing needs restoring.
    int _saved = -1;
    int _fd = -1;
};

TEST(NSLog, WritesOneLinePrefixedWithNameAndPid) {
    StderrCapture capture;
    NSLog("Unable to load %s: %@", "/var/jb/x.dylib", std::string("no such file"));
    // A message that brings its own newline gets no second one.
    NSLog("already ends with a newline\n");
    const std::string prefix =
        std::string(program_invocation_short_name) + "[" + std::to_string(::getpid()) + "] ";
    EXPECT_EQ(capture.text(), prefix + "Unable to load /var/jb/x.dylib: no such file\n" + prefix +
                                  "already ends with a newline\n");
    // NSLog applies the same type check as stringWithFormat and throws too, instead of logging a
    // wrong number.
    EXPECT_THROW(NSLog("%d", int64_t{1}), std::invalid_argument);
}

} // namespace
