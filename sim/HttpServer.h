#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace lumsim {

// A small HTTP/1.1 server for one local page, built so that slow or many clients cannot stop
// it: one thread waits on every socket (epoll) and reads requests without blocking, so a client
// that sends a byte a second holds a few bytes of memory, never a thread, and is closed once
// its request has not arrived whole within Limits::requestDeadline. Only whole requests reach
// the handlers, which run on a few worker threads (or on the loop itself, for answers that take
// no time). Streams (WebSockets) are written by the same loop thread from
// what other threads queue with send(): a stream that stops reading fills its own queue and
// nobody else's. Connections per client address and in all are capped (503 past either).
//
// Requests carry a Content-Length or no body; a chunked request body is refused (411).
// Pipelined requests are answered one after another.
class HttpServer {
public:
    struct Limits {
        std::chrono::milliseconds requestDeadline{10'000};
        int connectionsPerAddress = 32;
        int connections = 1024;
        size_t headBytes = 16 * 1024;
        // The largest body of any request; a head check may refuse smaller ones first.
        size_t bodyBytes = 64 * 1024 * 1024;
        // A stream is sent a keep-alive this often when nothing else was sent.
        std::chrono::milliseconds keepAlive{15'000};
        // A connection whose answer has not moved for this long is closed.
        std::chrono::milliseconds writeStall{30'000};
        int workers = 4;
    };

    struct Request {
        std::string method;
        std::string target;
        std::string path;
        std::string query;
        // Names in lower case, in the order sent.
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // The client's address, as text.
        std::string peer;

        // The value of header `name` (lower case); nullptr when absent.
        const std::string* header(std::string_view name) const;
        // The query parameter `name`, percent-decoded; empty when absent or malformed.
        std::string parameter(std::string_view name) const;
    };

    struct Response {
        int status = 200;
        std::string contentType;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;

        // `status` with one line of text.
        static Response line(int status, std::string_view text);
    };

    using Handler = std::function<Response(const Request&)>;
    // Runs on the loop thread once a request's head has arrived, before its body is read
    // (`request.body` is empty; `contentLength` is what the head announced). A response
    // refuses the request there, and the connection is closed after it.
    using HeadCheck =
        std::function<std::optional<Response>(const Request& request, size_t contentLength)>;

    enum class Thread { Loop, Worker };

    using StreamId = uint64_t;
    struct StreamHandlers {
        // On the loop thread, once the stream's head is written: send() may be called from here.
        std::function<void(StreamId)> opened;
        // On the loop thread, when everything queued for the stream has been written.
        std::function<void(StreamId)> drained;
        // On the loop thread, for each text message a WebSocket client sends.
        std::function<void(StreamId, std::string_view)> message;
        // On the loop thread, once the stream has ended, whoever ended it.
        std::function<void(StreamId)> closed;
    };

    explicit HttpServer(Limits limits);
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    // Stops and joins every thread.
    ~HttpServer();

    // Set before run(); not thread-safe.
    void route(std::string method, std::string path, Handler handler,
               Thread thread = Thread::Worker);
    // A WebSocket at `path`: a GET with the upgrade's headers becomes a stream; one without
    // them gets 400.
    void webSocket(std::string path, StreamHandlers handlers);
    void setHeadCheck(HeadCheck check) { _headCheck = std::move(check); }
    // Headers every answer carries, streams and refusals included.
    void setDefaultHeaders(std::vector<std::pair<std::string, std::string>> headers) {
        _defaultHeaders = std::move(headers);
    }
    // Replaces a route's answer when nothing matched (404/405) or the server refused on its own
    // (400, 411, 413, 431): the status and a one-line text.
    void setRefusalText(std::function<std::string(int status)> text) {
        _refusalText = std::move(text);
    }

    // Listens on `address` (numeric IPv4), port `port` (0: a free one). The port, or -1 with
    // errno set.
    int bind(const std::string& address, int port);
    // Serves until stop(), then waits for the handlers running to return. Call once, after
    // bind().
    void run();
    // Any thread, also before run() or after it has returned; run() then returns soon.
    void stop();

    // Queues one WebSocket message for a stream, binary or text. Any thread. False when the
    // stream has ended.
    bool send(StreamId stream, std::string bytes, bool binary = false);
    // Bytes queued for the stream and not yet written (0 for an ended one). Any thread.
    size_t backlog(StreamId stream) const;
    // Ends a stream. Any thread.
    void close(StreamId stream);

private:
    struct Connection;
    struct StreamQueue {
        std::deque<std::string> chunks;
        size_t bytes = 0;
        bool closing = false;
    };
    struct Route {
        Handler handler;
        Thread thread;
    };
    struct StreamRoute {
        StreamHandlers handlers;
    };
    using Clock = std::chrono::steady_clock;

    void accept();
    void readFrom(Connection& connection);
    void dispatch(Connection& connection);
    void respond(Connection& connection, Response response, bool close);
    void openStream(Connection& connection, const StreamRoute& route);
    void readWebSocket(Connection& connection);
    void flush(Connection& connection);
    void flushStreams();
    void finish(uint64_t id, Response response);
    void drop(uint64_t id);
    void watch(Connection& connection);
    void expire(Clock::time_point now);
    // Caller holds _outMutex.
    static void queue_locked(StreamQueue& queue, std::string bytes);
    void wake();
    std::string refusal(int status) const;
    std::string head(const Response& response, size_t length, bool close) const;
    void work();
    void stopWorkers();

    Limits _limits;
    HeadCheck _headCheck;
    std::function<std::string(int)> _refusalText;
    std::vector<std::pair<std::string, std::string>> _defaultHeaders;
    std::map<std::pair<std::string, std::string>, Route> _routes;
    std::map<std::string, StreamRoute> _streamRoutes;

    int _listen = -1;
    int _epoll = -1;
    int _wake = -1;
    std::atomic<bool> _stopping{false};
    uint64_t _nextId = 1;
    // Owned by the loop thread.
    std::map<uint64_t, std::unique_ptr<Connection>> _connections;
    std::map<std::string, int> _perAddress;

    // What other threads hand to the loop, guarded by _outMutex: answers made by workers and
    // bytes queued for streams.
    mutable std::mutex _outMutex;
    std::vector<std::pair<uint64_t, Response>> _finished;
    std::map<StreamId, StreamQueue> _streams;

    // The workers' queue, guarded by _workMutex.
    std::mutex _workMutex;
    std::condition_variable _workReady;
    std::deque<std::function<void()>> _work;
    bool _workersStop = false;
    std::vector<std::thread> _workers;
};

} // namespace lumsim
