/*
 * Drives a live HttpServer over loopback sockets with raw request bytes, then checks the WebSocket
 * frame code directly on byte strings. RunningServer sets up the routes, the head check and a
 * greeting stream, binds, and runs the loop on its own thread; the tests talk to it through
 * clients and, for streams, also call its server object from the test thread. Many checks depend
 * on time, so the sleeps and bounds are chosen to fit the limits each test passes in. The frame
 * test needs neither a server nor a clock.
 */
#include "HttpServer.h"
#include "RawHttpClient.h"
#include "SlowClients.h"
#include "WebSocketFrames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace lumsim {
namespace {

using namespace std::chrono_literals;
using testing::RawHttpClient;
using Clock = std::chrono::steady_clock;

// A server on a free port of 127.0.0.1 with a few routes, run on its own thread.
class RunningServer {
public:
    // Everything is registered before the thread starts, so the loop never runs with half a route
    // table. The stream handlers capture this, so the object has to stay where it was built.
    explicit RunningServer(HttpServer::Limits limits) : _server(limits) {
        _server.route(
            "GET", "/fast",
            [](const HttpServer::Request&) { return HttpServer::Response::line(200, "fast"); },
            HttpServer::Thread::Loop);
        _server.route("POST", "/echo", [](const HttpServer::Request& request) {
            HttpServer::Response response = HttpServer::Response::line(200, request.body);
            return response;
        });
        // With no thread argument this handler is meant for a worker, so its 300 ms sleep occupies
        // a worker and not the loop. The pipelining and slow-client tests use it as the request
        // that takes noticeable time.
        _server.route("GET", "/slow", [](const HttpServer::Request&) {
            std::this_thread::sleep_for(300ms);
            return HttpServer::Response::line(200, "slow");
        });
        _server.route("GET", "/query", [](const HttpServer::Request& request) {
            return HttpServer::Response::line(200, "[" + request.parameter("name") + "]");
        });
        HttpServer::StreamHandlers handlers;
        // The greeting is sent from the opened handler, so a client that has read it knows that
        // its stream is registered and that the server can address it by id.
        handlers.opened = [this](HttpServer::StreamId id) { _server.send(id, "data: hello\n\n"); };
        handlers.message = [this](HttpServer::StreamId id, std::string_view text) {
            _server.send(id, "you said " + std::string(text));
        };
        _server.webSocket("/ws", handlers);
        // The check sees the request's head before the body is there: the table below sends a
        // refused request that announces 1000 bytes and sends none, and still expects the 403.
        _server.setHeadCheck(
            [](const HttpServer::Request& request, size_t) -> std::optional<HttpServer::Response> {
                if (request.header("x-refuse"))
                    return HttpServer::Response::line(403, "refused here");
                return std::nullopt;
            });
        _server.setDefaultHeaders({{"X-Frame-Options", "DENY"}});
        // Port 0 lets the system pick a free port. Binding here, before the thread starts, means
        // port() is valid as soon as the constructor returns.
        _port = _server.bind("127.0.0.1", 0);
        _thread = std::thread([this] { _server.run(); });
    }
    // run() must be told to stop before the join, or the join would wait forever. The join must
    // come before the members go, because destroying a joinable std::thread terminates the program
    // and the loop still uses _server.
    ~RunningServer() {
        _server.stop();
        _thread.join();
    }
    int port() const { return _port; }
    HttpServer& server() { return _server; }

private:
    HttpServer _server;
    int _port = -1;
    std::thread _thread;
};

// A WebSocket upgrade of /ws, as a client asks for it.
std::string upgradeRequest(int port) {
    return RawHttpClient::request("GET", "/ws", port,
                                  "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                  "Sec-WebSocket-Version: 13\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n");
}

// Small limits let a test cross them cheaply: 1025 announced bytes exceed the body limit by one,
// and eight held connections use up an address. The 800 ms deadline also closes idle connections,
// so a test using these limits must finish with a silent client before then.
HttpServer::Limits quickLimits() {
    HttpServer::Limits limits;
    limits.requestDeadline = 800ms;
    limits.connectionsPerAddress = 8;
    limits.bodyBytes = 1024;
    limits.headBytes = 1024;
    limits.workers = 2;
    return limits;
}

TEST(HttpServerTest, AnswersWellFormedRequestsAndRefusesMalformedOnesWithOneLine) {
    RunningServer running(quickLimits());
    const int port = running.port();
    ASSERT_GT(port, 0);
    struct Case {
        const char* name;
        std::string request;
        int status;
        std::string body;
    };
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    // Responses built by line() end in a newline, hence "abc" comes back as "abc\n". In the query
    // case %2F becomes a slash and the plus a space, while the broken escape %zz yields an empty
    // parameter and still a 200.
    const Case cases[] = {
        {"a route on the loop", RawHttpClient::request("GET", "/fast", port), 200, "fast\n"},
        {"a body on a worker", RawHttpClient::request("POST", "/echo", port, "", "abc"), 200,
         "abc\n"},
        {"a query, percent-decoded", RawHttpClient::request("GET", "/query?x=1&name=a%2Fb+c", port),
         200, "[a/b c]\n"},
        {"a malformed escape", RawHttpClient::request("GET", "/query?name=%zz", port), 200, "[]\n"},
        {"no such path", RawHttpClient::request("GET", "/nothing", port), 404, "refused (404)\n"},
        {"a path of another method", RawHttpClient::request("GET", "/echo", port), 405,
         "refused (405)\n"},
        {"not HTTP", "HELLO\r\n\r\n", 400, "refused (400)\n"},
        {"an absolute target", "GET http://example.com/ HTTP/1.1\r\n" + host + "\r\n", 400,
         "refused (400)\n"},
        {"a folded header", "GET /fast HTTP/1.1\r\n" + host + "X-A: 1\r\n  2\r\n\r\n", 400,
         "refused (400)\n"},
        {"two lengths",
         "POST /echo HTTP/1.1\r\n" + host + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400,
         "refused (400)\n"},
        {"a length that is no number",
         "POST /echo HTTP/1.1\r\n" + host + "Content-Length: 1x\r\n\r\n", 400, "refused (400)\n"},
        {"a chunked body", "POST /echo HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n",
         411, "refused (411)\n"},
        {"a body over the limit", "POST /echo HTTP/1.1\r\n" + host + "Content-Length: 1025\r\n\r\n",
         413, "refused (413)\n"},
        {"a head over the limit",
         "GET /fast HTTP/1.1\r\n" + host + "X-Big: " + std::string(2000, 'a') + "\r\n\r\n", 431,
         "refused (431)\n"},
        {"refused by the head check",
         "POST /echo HTTP/1.1\r\n" + host + "X-Refuse: 1\r\nContent-Length: 1000\r\n\r\n", 403,
         "refused here\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RawHttpClient::Answer> answer = testing::exchange(port, c.request);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body, c.body);
        // The default header is expected on refusals too, including those for input that never
        // parsed as a request.
        EXPECT_EQ(answer->header("x-frame-options"), "DENY");
    }
}

TEST(HttpServerTest, KeepsAConnectionForTheNextRequestAndAnswersPipelinedOnesInOrder) {
    RunningServer running(quickLimits());
    RawHttpClient client(running.port());
    ASSERT_TRUE(client.connected());
    // The three requests leave in one write. The middle one sleeps 300 ms, so with two workers the
    // third could be finished first; its answer must still wait its turn.
    ASSERT_TRUE(client.send(RawHttpClient::request("POST", "/echo", running.port(), "", "one") +
                            RawHttpClient::request("GET", "/slow", running.port()) +
                            RawHttpClient::request("POST", "/echo", running.port(), "", "three")));
    for (const char* expected : {"one\n", "slow\n", "three\n"}) {
        const std::optional<RawHttpClient::Answer> answer = client.read();
        ASSERT_TRUE(answer) << expected;
        EXPECT_EQ(answer->body, expected);
    }
    // A refusal that came before its body was read ends the connection.
    ASSERT_TRUE(client.send("POST /echo HTTP/1.1\r\nHost: x\r\nX-Refuse: 1\r\nContent-Length: "
                            "10\r\n\r\n"));
    const std::optional<RawHttpClient::Answer> refused = client.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    // The ten announced body bytes were never sent. On a kept connection the next request's bytes
    // could be taken for that body, so the connection has to end.
    EXPECT_TRUE(client.closedWithin(2s));
}

TEST(HttpServerTest, ClosesARequestThatHasNotArrivedWholeByTheDeadline) {
    RunningServer running(quickLimits());
    struct Case {
        const char* name;
        std::string sent;
    };
    const Case cases[] = {
        {"nothing at all", ""},
        {"half a head", "GET /fast HTTP/1.1\r\nHost: 127.0.0.1\r\n"},
        {"a head and half its body", "POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpClient client(running.port());
        ASSERT_TRUE(client.connected());
        // The clock starts after the connection is made, when the server's deadline may already be
        // running. The lower bound is therefore 700 ms, a little under the 800 ms limit.
        const Clock::time_point start = Clock::now();
        ASSERT_TRUE(client.send(c.sent));
        EXPECT_TRUE(client.closedWithin(3s));
        EXPECT_GE(Clock::now() - start, 700ms);
    }
    // Sending a byte at a time does not move the deadline.
    RawHttpClient trickle(running.port());
    const std::string request = RawHttpClient::request("GET", "/fast", running.port());
    const Clock::time_point start = Clock::now();
    bool closed = false;
    for (size_t i = 0; i < request.size() && !closed; ++i) {
        // Either sign of the end counts, a failed send or a close seen while waiting. The wait
        // also paces the loop at about 100 ms a byte, so the 800 ms deadline falls after some
        // eight bytes, well inside the request line.
        closed = !trickle.send(request.substr(i, 1)) || trickle.closedWithin(100ms);
    }
    EXPECT_TRUE(closed || trickle.closedWithin(2s));
    EXPECT_LT(Clock::now() - start, 2500ms);
}

TEST(HttpServerTest, CapsConnectionsPerClientAddressAndStillServesOthers) {
    RunningServer running(quickLimits());
    // The vector keeps the clients alive, and with them their connections. They send nothing, so
    // the ninth has to be tried before the 800 ms deadline frees their places; the 200 ms pause
    // leaves room for that.
    std::vector<RawHttpClient> held;
    for (int i = 0; i < 8; ++i) {
        held.emplace_back(running.port(), "127.0.0.2");
        ASSERT_TRUE(held.back().connected());
    }
    // Accepted in order: the eight are counted before the ninth comes.
    std::this_thread::sleep_for(200ms);
    const std::optional<RawHttpClient::Answer> ninth = testing::exchange(
        running.port(), RawHttpClient::request("GET", "/fast", running.port()), "127.0.0.2");
    ASSERT_TRUE(ninth);
    EXPECT_EQ(ninth->status, 503);
    const std::optional<RawHttpClient::Answer> other = testing::exchange(
        running.port(), RawHttpClient::request("GET", "/fast", running.port()), "127.0.0.3");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    // Once one of the eight has gone, the address has room again.
    held.pop_back();
    // The server needs a moment to notice the closed socket and lower its count for the address.
    std::this_thread::sleep_for(200ms);
    const std::optional<RawHttpClient::Answer> again = testing::exchange(
        running.port(), RawHttpClient::request("GET", "/fast", running.port()), "127.0.0.2");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
}

// Forty clients sending a byte a second and twelve open streams, all more than the workers,
// and a plain request still answered at once.
TEST(HttpServerTest, SlowClientsAndOpenStreamsHoldNoWorkerAndStopNoAnswer) {
    // The request deadline stays at its default here: the 800 ms of quickLimits() would cut off
    // clients that send a byte a second. The twelve streams share one address and fit under its
    // cap of 32.
    HttpServer::Limits limits;
    limits.connectionsPerAddress = 32;
    limits.workers = 2;
    RunningServer running(limits);
    const int port = running.port();
    testing::SlowClients slow(port, "/slow", 40);
    std::vector<RawHttpClient> streams;
    for (int i = 0; i < 12; ++i) {
        streams.emplace_back(port, "127.0.0.20");
        ASSERT_TRUE(streams.back().send(upgradeRequest(port)));
        // Waiting for the greeting proves that the upgrade was completed, not merely that the
        // socket connected.
        EXPECT_NE(streams.back().readUntil("data: hello\n\n", 2s).find("data: hello"),
                  std::string::npos);
    }
    std::this_thread::sleep_for(1500ms);
    // One path is answered on the loop and the other by a worker, so a block in either place shows
    // up. The second takes 300 ms by itself, which leaves about 700 ms for any waiting.
    for (const char* path : {"/fast", "/slow"}) {
        SCOPED_TRACE(path);
        const Clock::time_point start = Clock::now();
        const std::optional<RawHttpClient::Answer> answer =
            testing::exchange(port, RawHttpClient::request("GET", path, port));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_LT(Clock::now() - start, 1s);
    }
    slow.stop();
    // Counting the slow clients afterwards rules out that the quick answers came from dropping
    // them.
    EXPECT_EQ(slow.connected(), 40);
}

TEST(HttpServerTest, AStreamThatIsNotReadFillsOnlyItsOwnQueue) {
    RunningServer running(quickLimits());
    const int port = running.port();
    // Declarators are initialised from left to right, so stalled connects first, and the fixed ids
    // below depend on that order.
    RawHttpClient stalled(port), reading(port);
    ASSERT_TRUE(stalled.send(upgradeRequest(port)));
    ASSERT_TRUE(reading.send(upgradeRequest(port)));
    // Reading the greetings first also takes them out of the way, so the later read on the second
    // stream starts exactly at its next frame.
    ASSERT_NE(stalled.readUntil("data: hello\n\n", 2s).find("data: hello"), std::string::npos);
    ASSERT_NE(reading.readUntil("data: hello\n\n", 2s).find("data: hello"), std::string::npos);
    // Stream ids are given in order of connection: the first two after none.
    const HttpServer::StreamId stalledId = 1, readingId = 2;
    // Sixteen chunks of 1 MiB are meant to be more than the socket buffers absorb, so that over 1
    // MiB stays queued in the server.
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(running.server().send(stalledId, chunk));
    ASSERT_TRUE(running.server().send(readingId, "data: for you\n\n"));
    // The 17 bytes are a two-byte head and 15 bytes of text.
    EXPECT_EQ(reading.readSome(17, 2s),
              WebSocketFrames::frame(WebSocketFrames::kText, "data: for you\n\n"));
    EXPECT_GT(running.server().backlog(stalledId), size_t(1) << 20);
    EXPECT_EQ(running.server().backlog(readingId), 0u);
    running.server().close(readingId);
    EXPECT_TRUE(reading.closedWithin(2s));
    // A closed stream's id is no longer accepted, and send reports this by returning false.
    EXPECT_FALSE(running.server().send(readingId, "gone"));
}

TEST(HttpServerTest, AWebSocketIsUpgradedSentFramesAndReadsMaskedMessages) {
    RunningServer running(quickLimits());
    const int port = running.port();
    RawHttpClient client(port);
    // Unlike upgradeRequest(), this names Upgrade as the second entry of the Connection list, so
    // the header has to be searched as a list and not compared whole.
    ASSERT_TRUE(client.send(RawHttpClient::request(
        "GET", "/ws", port,
        "Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Version: "
        "13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n")));
    const std::optional<RawHttpClient::Answer> answer = client.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 101);
    // The accept value is the Base64 of a SHA-1 over the client's key and a constant from the
    // WebSocket standard, so a fixed key gives a fixed answer.
    EXPECT_EQ(answer->header("sec-websocket-accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    const std::string hello = "data: hello\n\n";
    EXPECT_EQ(client.readSome(2 + hello.size(), 2s),
              WebSocketFrames::frame(WebSocketFrames::kText, hello));
    // "Hi" masked with 37 fa 21 3d, as a client sends it.
    const std::string masked = {char(0x81), char(0x82), char(0x37),       char(0xfa),
                                char(0x21), char(0x3d), char('H' ^ 0x37), char('i' ^ 0xfa)};
    ASSERT_TRUE(client.send(masked));
    EXPECT_EQ(client.readSome(2 + 11, 2s),
              WebSocketFrames::frame(WebSocketFrames::kText, "you said Hi"));
    // An unmasked frame ends the stream.
    ASSERT_TRUE(client.send(std::string{char(0x81), char(0x01), 'x'}));
    EXPECT_TRUE(client.closedWithin(2s));

    // Without the upgrade's headers it is no WebSocket.
    const std::optional<RawHttpClient::Answer> plain =
        testing::exchange(port, RawHttpClient::request("GET", "/ws", port));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 400);
}

TEST(WebSocketFramesTest, ReadsClientFramesAndRefusesWhatAClientMayNotSend) {
    struct Case {
        const char* name;
        std::string bytes;
        WebSocketFrames::ClientFrame::Status status;
        std::string payload;
        // Stays 0 for incomplete and refused frames; for a whole one it tells the caller where the
        // next frame begins.
        size_t consumed = 0;
    };
    using Status = WebSocketFrames::ClientFrame::Status;
    const std::string hiMasked = {char(0x81), char(0x82), char(0x37),       char(0xfa),
                                  char(0x21), char(0x3d), char('H' ^ 0x37), char('i' ^ 0xfa)};
    // 0xFE is the mask bit plus 126, the mark for a 16-bit length; 01 00 is 256. The zero mask
    // leaves the payload unchanged, and 2 + 2 + 4 + 256 gives the 264 bytes consumed.
    std::string longMasked = {char(0x82), char(0xFE), char(0x01), char(0x00), 0, 0, 0, 0};
    longMasked += std::string(256, 'z');
    // The half frame stops inside its mask. The long ping announces 126 bytes where control frames
    // may carry 125. The last case announces 2^32 bytes but supplies just the head, so the size
    // must be refused from the head without waiting for a payload. Brace lists are used because a
    // string literal would end at its first zero byte.
    const Case cases[] = {
        {"a masked text", hiMasked, Status::Whole, "Hi", 8},
        {"a masked text and more behind it", hiMasked + "rest", Status::Whole, "Hi", 8},
        {"half of one", hiMasked.substr(0, 5), Status::Incomplete, ""},
        {"a 16-bit length", longMasked, Status::Whole, std::string(256, 'z'), 264},
        {"unmasked", std::string{char(0x81), char(0x01), 'x'}, Status::Malformed, ""},
        {"a reserved bit", std::string{char(0xC1), char(0x80), 0, 0, 0, 0}, Status::Malformed, ""},
        {"an unknown opcode", std::string{char(0x83), char(0x80), 0, 0, 0, 0}, Status::Malformed,
         ""},
        {"a long ping", std::string{char(0x89), char(0xFE), 0, 126, 0, 0, 0, 0}, Status::Malformed,
         ""},
        {"over the limit", std::string{char(0x82), char(0xFF), 0, 0, 0, 1, 0, 0, 0, 0},
         Status::TooLarge, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WebSocketFrames::ClientFrame frame = WebSocketFrames::parseClientFrame(c.bytes, 4096);
        EXPECT_EQ(frame.status, c.status);
        EXPECT_EQ(frame.payload, c.payload);
        EXPECT_EQ(frame.consumed, c.consumed);
    }
    // A server's frame: the length in 7, 16 or 64 bits.
    EXPECT_EQ(WebSocketFrames::head(WebSocketFrames::kBinary, 125),
              std::string({char(0x82), char(125)}));
    // 125 is the largest length that fits the 7-bit field; 126 already needs the two-byte form,
    // although the number itself would fit in seven bits, because 126 and 127 are marks.
    EXPECT_EQ(WebSocketFrames::head(WebSocketFrames::kBinary, 126),
              std::string({char(0x82), char(126), 0, char(126)}));
    // 65536 is one more than 16 bits hold, so mark 127 is followed by eight bytes, the highest
    // first.
    EXPECT_EQ(WebSocketFrames::head(WebSocketFrames::kBinary, 65536),
              std::string({char(0x82), char(127), 0, 0, 0, 0, 0, 1, 0, 0}));
}

} // namespace
} // namespace lumsim
