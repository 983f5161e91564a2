/*
 * Runs the lumiora-sim program through SimProcess and judges it from outside, by exit code,
 * standard output and standard error. The first two tests walk tables of argument lists: help goes
 * to standard output with status 0, while a refusal prints nothing there and one line on standard
 * error. The last two first lay out host files, links, FIFOs or a listening socket, then run a
 * command against them. Runs that might hang are given a timeout, so that a block shows up as a
 * failed expectation.
 */
#include <testing/HostFiles.h>
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testsupport;

// Counts newline characters, so a message without its final newline gives 0. Expecting exactly 1
// thus rejects an unterminated message as well as one with a second full line.
size_t lineCount(const std::string& text) {
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

TEST(CommandLineTest, HelpAndNoArgumentsPrintUsage) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* says;
    };
    // Giving no arguments counts as a request for help, not as an error: it prints the same usage
    // line as --help and exits with 0.
    const Case cases[] = {
        {"no arguments", {}, "usage: lumiora-sim [OPTIONS] COMMAND"},
        {"--help", {"--help"}, "usage: lumiora-sim [OPTIONS] COMMAND"},
        {"install --help", {"install", "--help"}, "keeps the settings"},
        {"launch --help", {"launch", "--help"}, "usage: lumiora-sim launch"},
        {"defaults --help", {"defaults", "--help"}, "usage: lumiora-sim defaults"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimResult result = SimProcess::run(c.arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

TEST(CommandLineTest, BadArgumentsAndForeignRootsFailWithOneLine) {
    TemporaryDirectory foreign;
    std::ofstream(foreign / "notes.txt") << "someone else's";
    // This root has the marker file but a screen value that cannot be parsed, so install must call
    // it damaged. The foreign root has no marker at all and gets a different message.
    TemporaryDirectory damaged;
    std::ofstream(damaged / ".lumiora-device") << "screen=huge\n";
    TemporaryDirectory empty;
    // Names a path that must never come into being. The bad --screen and --pages cases point
    // install at it, so the check at the end shows that options are refused before a directory is
    // made.
    const std::string missing = (empty / "missing").string();

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* says;
    };
    // In the "unknown host" case the root is foreign too, so two errors compete; the expected text
    // fixes that the host name is judged before the root.
    const Case cases[] = {
        {"unknown command", {"frobnicate"}, "unknown command"},
        {"install without root", {"install"}, "needs --root"},
        {"bad screen", {"install", "--root", missing, "--screen", "big"}, "--screen"},
        {"bad pages", {"install", "--root", missing, "--pages", "0"}, "--pages"},
        {"install over a foreign directory",
         {"install", "--root", foreign.path()},
         "not a device root"},
        {"install into a file", {"install", "--root", foreign / "notes.txt"}, "not a directory"},
        {"install over a damaged root", {"install", "--root", damaged.path()}, "damaged"},
        {"launch a foreign root",
         {"launch", "--root", foreign.path(), "springboard"},
         "not a device root"},
        {"launch a missing root", {"launch", "--root", missing, "springboard"}, "no device root"},
        {"launch an unknown host", {"launch", "--root", foreign.path(), "dock"}, "unknown host"},
        {"defaults on a foreign root",
         {"defaults", "--root", foreign.path(), "read"},
         "not a device root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimResult result = SimProcess::run(c.arguments);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
        // With position 0, rfind can match at the start alone, so this tests for a prefix.
        EXPECT_EQ(result.err.rfind("lumiora-sim: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
    // Nothing was written into the directories that were not ours.
    EXPECT_FALSE(std::filesystem::exists(foreign / ".lumiora-device"));
    EXPECT_FALSE(std::filesystem::exists(empty / "missing"));
    // notes.txt must still be the single entry, which also catches a stray file with another name
    // than the marker's.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(foreign.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// The first bytes of a PNG: signature and IHDR chunk (8-bit RGB), all the header reader needs.
std::string pngHeader(uint32_t width, uint32_t height) {
    // The result is 33 bytes long: 8 of signature, 4 of chunk length, 4 of chunk type, 13 of IHDR
    // data and 4 of checksum. The image listing below expects this number as the file size.
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // PNG stores numbers with the high byte first: 640 is appended as 00 00 02 80.
    auto be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((v >> shift) & 0xFF);
    };
    be32(13);
    bytes += "IHDR";
    be32(width);
    be32(height);
    // The length is given because the literal holds zero bytes; without it the string would end
    // after 08 02.
    bytes += std::string("\x08\x02\x00\x00\x00", 5);
    // The checksum is left at zero, so these bytes suit a reader that does not verify it.
    be32(0);
    return bytes;
}

// Rebuilds one line of the images listing, the name padded to 24 columns and the size
// right-aligned in 9. The test compares the whole output, so a change to the command's column
// widths must be repeated here.
std::string imageLine(const char* name, size_t bytes, const char* what) {
    char line[256];
    std::snprintf(line, sizeof line, "  %-24s %9zu bytes  %s\n", name, bytes, what);
    return line;
}

TEST(CommandLineTest, ImagesListsTheFolderAsTheDeviceSeesItNeverOutsideNorBlocking) {
    TemporaryDirectory root{"lumsim-images"};
    TemporaryDirectory outside{"lumsim-outside"};
    std::ofstream(root / ".lumiora-device") << "screen=390x844@3\n";
    const std::filesystem::path folder = root / "var/Pictures";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(testsupport::writeHostFile(folder / "a.png", pngHeader(2, 3)));
    ASSERT_TRUE(testsupport::writeHostFile(folder / "notes.txt", "plain text"));
    // What a writer stopped before its rename leaves: a PNG's bytes, yet no picture.
    ASSERT_TRUE(testsupport::writeHostFile(folder / ".a.png.tmp-Ab12Cd", pngHeader(2, 3)));
    // The pictures differ in size, so the listing tells which file was read: 5x7 is this one, 2x3
    // is a.png and 640x480 would be the host's.
    ASSERT_TRUE(testsupport::writeHostFile(root / "var/Other/real.png", pngHeader(5, 7)));
    ASSERT_TRUE(testsupport::writeHostFile(outside / "host.png", pngHeader(640, 480)));
    ASSERT_EQ(::mkfifo((outside / "pipe").c_str(), 0644), 0);
    // One "../" for each directory between the host's "/" and the folder: /tmp/d/var/Pictures
    // gives four. A link beginning with these reaches the host's "/" when it is followed from the
    // folder.
    std::string climb;
    for (const auto& part : folder.relative_path())
        climb += part.empty() ? "" : "../";

    struct Planted {
        const char* name;
        std::string target; // of the symbolic link; empty for a FIFO
    };
    // The links lead to a file inside the root, to a host file by an absolute and by a relative
    // path, and to a FIFO, which blocks a plain open for reading while it has no writer. The last
    // entry is itself a FIFO.
    const Planted planted[] = {
        // As the device sees it: real.png inside the root, listed under this name.
        {"inside.png", "/var/Other/real.png"},
        {"escape.png", (outside / "host.png").string()},
        {"climb.png", climb + (outside / "host.png").relative_path().string()},
        {"pipe-link", (outside / "pipe").string()},
        {"pipe.png", ""},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.name);
        if (p.target.empty())
            ASSERT_EQ(::mkfifo((folder / p.name).c_str(), 0644), 0);
        else
            std::filesystem::create_symlink(p.target, folder / p.name);
    }

    // A run that blocks on a FIFO is killed at the timeout and fails here.
    SimResult result = SimProcess::run({"images", "--root", root.path(), "/var/Pictures"}, "",
                                       std::chrono::seconds(20));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Comparing the whole text checks the count, the order by name and the absence of the four
    // escaping or blocking entries at once. The link inside.png is listed with its target's 33
    // bytes, not with the length of the link.
    EXPECT_EQ(result.out,
              "/var/Pictures: 4 files\n" +
                  imageLine(".a.png.tmp-Ab12Cd", 33, "an unfinished write's temporary file") +
                  imageLine("a.png", 33, "PNG 2x3") + imageLine("inside.png", 33, "PNG 5x7") +
                  imageLine("notes.txt", 10, "not an image"));
    EXPECT_EQ(result.out.find("640x480"), std::string::npos);

    // The folder itself linked out of the root is no folder on the device.
    std::filesystem::create_directories(outside / "Pictures");
    ASSERT_TRUE(testsupport::writeHostFile(outside / "Pictures/host.png", pngHeader(640, 480)));
    std::filesystem::create_symlink(outside / "Pictures", root / "var/Linked");
    SimResult linked = SimProcess::run({"images", "--root", root.path(), "/var/Linked"}, "",
                                       std::chrono::seconds(20));
    EXPECT_EQ(linked.exitCode, 2) << linked.err;
    EXPECT_EQ(linked.out, "");
    EXPECT_NE(linked.err.find("no folder /var/Linked"), std::string::npos) << linked.err;
}

// Another server on the port, opened as cpp-httplib opens its own (SO_REUSEPORT): serve must not
// share the port with it, or each connection would reach one server or the other.
TEST(CommandLineTest, ServeRefusesAPortAnotherServerListensOn) {
    TemporaryDirectory root{"lumsim-serve-port"};
    // Without an installed device, serve could fail on the root and never get as far as the port.
    ASSERT_EQ(SimProcess::install(root.path()).exitCode, 0);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // Both options must be set before bind. SO_REUSEPORT lets sockets share a port when all of
    // them have set it, so this listener leaves the refusal to serve.
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    // The port stays 0, so the kernel picks a free one at bind; getsockname then tells which, and
    // serve is given that number.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    const SimResult result = SimProcess::run({"serve", "--root", root.path(), "--port", port}, "",
                                             std::chrono::seconds(60));
    ::close(listener);
    // A killed run reports -1, which would pass the first check as a failure status. The second
    // tells a refusal from a server that stayed up until the 60 seconds were over.
    EXPECT_NE(result.exitCode, 0) << "serve shared the port";
    EXPECT_NE(result.exitCode, -1) << "serve ran on until it was killed";
    EXPECT_NE(result.err.find("cannot listen on 127.0.0.1:" + port), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "") << "no address is offered";
}

} // namespace
