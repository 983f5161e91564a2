// `lumiora-sim serve` met as a stranger's page, a command-line client and a crowd of slow
// clients would meet it: through its socket only.
#include "RawHttpClient.h"
#include "SlowClients.h"

#include <ImageIO/HeifEncoder.h>
#include <ImageIO/PngEncoder.h>
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed on unchanged at the spawn, so the server runs with the environment of the test.
extern char** environ;

namespace lumsim {
namespace {

using namespace std::chrono_literals;
using testing::RawHttpClient;
using Clock = std::chrono::steady_clock;

// `lumiora-sim serve --root root --port 0 options...`, ended with SIGINT.
class ServeProcess {
public:
    // Starts the server on a port the system picks and blocks until its first line of output, from
    // which it takes the port. On any failure the port stays 0, so a test must check port() before
    // using the object.
    ServeProcess(const std::string& root, const std::vector<std::string>& options) {
        int out[2];
        // Both ends close on exec, so the child does not inherit them as stray descriptors. The
        // duplicate placed on descriptor 1 does not carry that flag and survives as its standard
        // output.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string sim = testsupport::SimProcess::executable().string();
        std::vector<std::string> arguments = {sim, "serve", "--root", root, "--port", "0"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // The pointers refer into the strings of `arguments`, which must not be changed or resized
        // between here and the spawn.
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // After a failed spawn the value of the pid is not defined, so it is set to one that the
        // loop below and the destructor recognise as no process.
        if (::posix_spawn(&_pid, sim.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        const Clock::time_point end = Clock::now() + 120s;
        char c = 0;
        // Ends at the newline, at the deadline, or at end of file. The last works only because the
        // parent has closed its own write end: a server that dies early then ends the wait at once
        // rather than after 120 seconds.
        while (_pid > 0 && Clock::now() < end) {
            pollfd wait{out[0], POLLIN, 0};
            if (::poll(&wait, 1, 1000) <= 0) continue;
            if (::read(out[0], &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        ::close(out[0]);
        // The port is what follows the last colon, and atoi stops at the first character that is
        // no digit: a line ending in `:8123/` gives 8123. A line without a colon leaves the port
        // at 0.
        const size_t colon = line.rfind(':');
        if (colon != std::string::npos) _port = std::atoi(line.c_str() + colon + 1);
    }
    ~ServeProcess() {
        // Must come before the kill: a pid of -1 would send the signal to every process the user
        // may signal, and 0 to the test's own group.
        if (_pid <= 0) return;
        ::kill(_pid, SIGINT);
        // Waits until the server is really gone, so it no longer uses the device folder when the
        // fixture, which outlives the test's locals, removes it.
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }
    int port() const { return _port; }

    std::optional<RawHttpClient::Answer> get(const std::string& path) const {
        return testing::exchange(_port, RawHttpClient::request("GET", path, _port));
    }
    // `headers` is pasted into the request as it stands, so each header in it needs its own
    // closing \r\n, as the callers write it.
    std::optional<RawHttpClient::Answer> post(const std::string& path, const std::string& headers,
                                              const std::string& body) const {
        return testing::exchange(_port, RawHttpClient::request("POST", path, _port, headers, body));
    }
    // Parsing is told not to throw, so a malformed body gives a discarded value, and no answer
    // gives null. Neither is an object, and value("pid", 0) on them throws; the fallback 0 covers
    // only an object without a pid.
    nlohmann::json state() const {
        const std::optional<RawHttpClient::Answer> answer = get("/api/state");
        return answer ? nlohmann::json::parse(answer->body, nullptr, false) : nlohmann::json();
    }

private:
    pid_t _pid = -1;
    int _port = 0;
};

// Each test its own device: the tests may run at once.
class ServeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(testsupport::SimProcess::install(_root.path()).exitCode, 0); }
    std::string root() const { return _root.path().string(); }

private:
    testsupport::TemporaryDirectory _root{"lumsim-serve"};
};

std::string bodyOf(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Noise from a fixed seed: the same picture in every run, yet one that hardly compresses, so its
// encoded size can be relied on. The unsigned arithmetic wraps by definition.
imageio::PixelBuffer noise(int width, int height) {
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({width, height});
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            pixels->setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    // The move is needed: `*pixels` is not a local variable's name, so a plain return would not
    // move it implicitly.
    return std::move(*pixels);
}

TEST_F(ServeTest, OnlyItsOwnPageOrACommandLineClientMayDriveTheDevice) {
    ServeProcess serve(root(), {});
    ASSERT_GT(serve.port(), 0);
    const std::string port = std::to_string(serve.port());
    // SpringBoard's pid is the witness of the whole test: a respring replaces the process, so an
    // unchanged pid shows that no refused command was carried out.
    const int firstPid = serve.state().value("pid", 0);
    ASSERT_GT(firstPid, 0);
    struct Case {
        const char* name;
        std::string request;
        int status;
        const char* says;
    };
    const std::string respring = "{\"cmd\":\"respring\"}";
    const std::string json = "Content-Type: application/json\r\n";
    // Written by hand so that a case can choose its Host freely. `headers` may be empty, but each
    // line in it must end in \r\n, because Content-Length and the blank line follow directly.
    const auto post = [&](const std::string& host, const std::string& headers) {
        return "POST /api/command HTTP/1.1\r\nHost: " + host + "\r\n" + headers +
               "Content-Length: " + std::to_string(respring.size()) + "\r\n\r\n" + respring;
    };
    const Case refused[] = {
        {"a page named evil.example that resolves here",
         "GET /api/state HTTP/1.1\r\nHost: evil.example:" + port + "\r\n\r\n", 421,
         "not as \"evil.example:"},
        {"its screenshot, so named", "GET /screenshot.png HTTP/1.1\r\nHost: evil.example\r\n\r\n",
         421, "this server answers only as"},
        {"a command so named", post("evil.example:" + port, json), 421, ""},
        {"a page of another origin",
         post("127.0.0.1:" + port, json + "Origin: http://evil.example\r\n"), 403,
         "not a page of \"http://evil.example\""},
        {"a cross-site fetch", post("127.0.0.1:" + port, json + "Sec-Fetch-Site: cross-site\r\n"),
         403, "not a \"cross-site\" request"},
        {"a no-cors text/plain command", post("127.0.0.1:" + port, "Content-Type: text/plain\r\n"),
         403, "a command is JSON sent as \"application/json\", not sent as \"text/plain\""},
        {"a form's text/plain, from the page's own origin",
         post("127.0.0.1:" + port,
              "Content-Type: text/plain\r\nOrigin: http://127.0.0.1:" + port + "\r\n"),
         403, "not sent as \"text/plain\""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const std::optional<RawHttpClient::Answer> answer =
            testing::exchange(serve.port(), c.request);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_NE(answer->body.find(c.says), std::string::npos) << answer->body;
        EXPECT_EQ(answer->body.find('\n'), answer->body.size() - 1) << "one line";
    }
    // Checked after the whole table: a server that refused in its answer but still ran the command
    // would show here and nowhere above.
    EXPECT_EQ(serve.state().value("pid", 0), firstPid)
        << "a refused respring restarted SpringBoard";

    // Every answer keeps the page out of other pages' frames and runs only its own scripts.
    const std::optional<RawHttpClient::Answer> page = serve.get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->header("x-frame-options"), "DENY");
    EXPECT_NE(page->header("content-security-policy").find("frame-ancestors 'none'"),
              std::string::npos);
    EXPECT_NE(page->header("content-security-policy").find("script-src 'self'"), std::string::npos);

    // A command-line client sends neither Origin nor Sec-Fetch-Site: it may.
    const std::optional<RawHttpClient::Answer> accepted =
        testing::exchange(serve.port(), post("localhost:" + port, json));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200) << accepted->body;
    // The same command that was refused above now takes effect, so the refusals were not due to a
    // respring that fails anyway.
    const int secondPid = serve.state().value("pid", 0);
    EXPECT_NE(secondPid, firstPid);
    EXPECT_GT(secondPid, 0);
}

// The cases share one server and one quota, so their order matters. The PNG refused as a form must
// leave nothing counted, or the accepted one after it would no longer fit; the refused uploads
// also use up no number, as the first stored PNG is still WEB_1.
TEST_F(ServeTest, TakesOnlyPhotosThatImageIOReadsWithinTheCapAndTheQuota) {
    // A quota of one megabyte: room for one noisy 600 x 400 PNG, not two.
    ServeProcess serve(root(), {"--upload-quota", "1"});
    ASSERT_GT(serve.port(), 0);
    const std::string png = bodyOf(*imageio::PngEncoder::encode(noise(600, 400)));
    // Guards the quota case: two files above 614,400 bytes exceed one megabyte together, while
    // one, with about 720,000 bytes of colour, fits.
    ASSERT_GT(png.size(), size_t(600) << 10);
    const std::string heic = bodyOf(*imageio::HeifEncoder::encode(noise(64, 64), 50));
    std::string huge = bodyOf(*imageio::PngEncoder::encode(noise(8, 8)));
    // The same PNG, its header saying 20000 x 20000 (the checksum is not what is looked at).
    for (int i = 0; i < 2; ++i) {
        // A PNG keeps its width in bytes 16 to 19 and its height in 20 to 23, highest byte first,
        // so 20000 is written as 00 00 4E 20. That claims 400 megapixels in a file of a few
        // hundred bytes, which has to be refused without decoding it.
        const uint32_t side = 20000;
        for (int b = 0; b < 4; ++b)
            huge[size_t(16 + i * 4 + b)] = char(side >> (24 - 8 * b));
    }
    struct Case {
        const char* name;
        std::string type;
        std::string body;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"a HEIC", "image/heic", heic, 200, "WEB_1.HEIC"},
        {"text said to be a PNG", "image/png", "hello, I am text", 415,
         "not a photo (JPEG, PNG or HEIC): found text beginning \"hello, I am text\""},
        {"20000 x 20000 pixels", "image/png", huge, 415, "of more than 64 megapixels"},
        {"a photo as a form", "application/x-www-form-urlencoded", png, 403, "its own type"},
        {"a PNG", "image/png", png, 200, "WEB_1.PNG"},
        {"a PNG past the quota", "image/png", png, 413, "over the quota: this server takes 1 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RawHttpClient::Answer> answer =
            serve.post("/api/photo", "Content-Type: " + c.type + "\r\n", c.body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_NE(answer->body.find(c.says), std::string::npos) << answer->body;
    }
    // Over the cap: refused from its head, before 65 MB are sent.
    RawHttpClient big(serve.port());
    ASSERT_TRUE(big.send(
        "POST /api/photo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serve.port()) +
        "\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(65 << 20) + "\r\n\r\n"));
    // No byte of the body is ever sent, so a server that waited for it would leave this read to
    // time out and return nothing.
    const std::optional<RawHttpClient::Answer> tooLarge = big.read();
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 413);
    EXPECT_EQ(tooLarge->body, "too large: a photo may be at most 64 MB, this one is 65 MB\n");
}

// Forty clients sending their requests a byte a second and twelve open streams of the page:
// the page's own requests are still answered at once.
TEST_F(ServeTest, SlowClientsAndManyStreamsStopNoAnswer) {
    ServeProcess serve(root(), {});
    const int port = serve.port();
    ASSERT_GT(port, 0);
    testing::SlowClients slow(port, "/api/state", 40);
    // The vector moves its clients as it grows; they cannot be copied, and each keeps its
    // connection open until the test ends.
    std::vector<RawHttpClient> streams;
    for (int i = 0; i < 12; ++i) {
        streams.emplace_back(port, "127.0.0.20");
        ASSERT_TRUE(streams.back().send(RawHttpClient::request(
            "GET", "/ws", port,
            "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: "
            "13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n")));
        // The state comes as text, after the whole screen.
        EXPECT_NE(streams.back().readUntil("\"commands\"", 10s).find("\"commands\""),
                  std::string::npos);
    }
    // Leaves the slow clients in the middle of their requests, at a byte a second, so the rounds
    // below are timed under the full load.
    std::this_thread::sleep_for(2s);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Clock::time_point start = Clock::now();
        const std::optional<RawHttpClient::Answer> answer =
            testing::exchange(port, RawHttpClient::request("GET", "/api/state", port));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        // The time covers the whole exchange, from connecting to the last byte of the answer, so a
        // delay in accepting the connection counts as well.
        EXPECT_LT(Clock::now() - start, 1s);
    }
    slow.stop();
    // Confirms that the load was there: with fewer slow clients connected, the quick answers above
    // would prove little.
    EXPECT_EQ(slow.connected(), 40);
}

} // namespace
} // namespace lumsim
