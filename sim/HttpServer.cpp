/*
 * Serves HTTP/1.x requests and WebSocket streams from one epoll loop, run(), which hands slower
 * handlers to a pool of worker threads. readFrom() gathers bytes, dispatch() cuts a request out of
 * them, respond() builds the answer and flush() sends it; a GET for a stream route goes through
 * openStream(), after which readWebSocket() and flushStreams() serve the connection. The loop
 * works on connections directly, while other threads name them by id and leave finished answers or
 * stream bytes under _outMutex, then wake the loop through an eventfd. drop() frees a connection,
 * so after a call that can reach it a Connection reference may dangle. Register routes before
 * run(): their tables are read without a lock.
 */
#include "HttpServer.h"

#include "WebSocketFrames.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumsim {

namespace {

// The size of receiveInto()'s stack buffer too. The wanted count is tested after a whole chunk is
// appended, so a buffer can overshoot it by up to one byte less than this.
constexpr size_t kReadChunk = 64 * 1024;
// A WebSocket client's messages are small commands; anything larger ends the stream.
constexpr size_t kMaxClientMessage = 64 * 1024;
// The longest sleep in epoll_wait and the least time between two expire() passes. A limit is acted
// on at the first pass after it runs out, not at the exact moment.
constexpr auto kTick = std::chrono::milliseconds(200);

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast matters: tolower is undefined for a negative value, which a plain char above 0x7F
    // may be.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips spaces and tabs, the optional whitespace HTTP allows around a field value. The result is
// a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// True when the comma-separated `list` holds `token`, ignoring case.
bool hasToken(std::string_view list, std::string_view token) {
    // `token` must be given in lower case, as the list's side alone is lowered. With "keep-alive,
    // Upgrade" and "upgrade", the comma at 10 cuts off the first item, then " Upgrade" is trimmed,
    // lowered and matches.
    while (!list.empty()) {
        const size_t comma = list.find(',');
        if (lower(trim(list.substr(0, comma))) == token) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

const char* reason(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 421:
        return "Misdirected Request";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    // A handler may answer with a status not listed here; the status line still gets a phrase.
    default:
        return "Status";
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one query name or value, where '+' stands for a space: "a%2Fb+c" gives "a/b c". A '%'
// without two hex digits after it spoils the whole text rather than being kept as it is.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            // Both digits must lie inside the text: for "%4", 0 + 2 reaches the size 2 and is
            // refused, while "%41" passes and gives 4 * 16 + 1 = 65, 'A'.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The head of a request (up to, not including, the blank line); nullopt when malformed.
std::optional<HttpServer::Request> parseHead(std::string_view head, bool& http10) {
    HttpServer::Request request;
    // The last line of the head has no line break of its own, so npos here means a request line
    // without header fields, and substr then takes all of it.
    const size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    // The target is what lies between the first and the last space. "GET /" has a single space, so
    // both searches find the same one and the line is refused; a target with a space inside gets
    // past this and is caught by the character check below.
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    if (first == std::string_view::npos || first == last) return std::nullopt;
    request.method = std::string(line.substr(0, first));
    request.target = std::string(line.substr(first + 1, last - first - 1));
    const std::string_view version = line.substr(last + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
    http10 = version == "HTTP/1.0";
    // Requires a target in path form; "*" and a full URL are refused.
    if (request.method.empty() || request.target.empty() || request.target.front() != '/')
        return std::nullopt;
    for (char c : request.method)
        if (!std::isupper(static_cast<unsigned char>(c))) return std::nullopt;
    // Spaces, control characters, DEL and bytes outside ASCII are refused; a client has to
    // percent-encode them.
    for (char c : request.target)
        if (uint8_t(c) <= ' ' || uint8_t(c) >= 0x7F) return std::nullopt;
    // "/a?b=1" gives the path "/a" and the query "b=1". Neither is decoded here: routes are
    // matched against the path as sent, and parameter() decodes the query piece by piece.
    const size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.query = request.target.substr(question + 1);

    std::string_view rest = lineEnd == std::string_view::npos ? "" : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        const size_t end = rest.find("\r\n");
        const std::string_view field = rest.substr(0, end);
        rest = end == std::string_view::npos ? "" : rest.substr(end + 2);
        const size_t colon = field.find(':');
        // No folded lines, no space before the colon, no empty name.
        if (colon == std::string_view::npos || colon == 0 || field.front() == ' ' ||
            field.front() == '\t' || field[colon - 1] == ' ' || field[colon - 1] == '\t')
            return std::nullopt;
        // Fields are cut at the pair "\r\n", so a lone '\r' or '\n' would otherwise end up inside
        // a name or value.
        for (char c : field)
            if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;
        // Names are stored in lower case, which header() relies on. Repeated fields stay separate
        // entries in the order they came, and dispatch() counts on that to notice a second
        // Content-Length.
        request.headers.emplace_back(lower(field.substr(0, colon)),
                                     std::string(trim(field.substr(colon + 1))));
    }
    return request;
}

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// Appends what the socket holds to `in` until it would block or `in` holds `enough` bytes (the
// rest waits in the socket); false when the peer has gone or the socket failed.
bool receiveInto(int fd, std::string& in, size_t enough) {
    char chunk[kReadChunk];
    while (true) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // Zero bytes means the peer has closed its sending side, which counts as gone.
        if (got <= 0) return false;
        in.append(chunk, size_t(got));
        // Stopping early loses nothing: the epoll watch is level-triggered, so bytes left in the
        // socket are reported again at the next wait.
        if (in.size() >= enough) return true;
    }
}

} // namespace

// One client, owned by _connections and found by id. Workers hold the id and not a reference,
// since the client can be dropped while they run.
struct HttpServer::Connection {
    // A request goes from Reading to Writing, by way of Handling when a worker answers it, and
    // back to Reading if the connection is kept. Stream is entered from Reading and left only by
    // drop().
    enum class State { Reading, Handling, Writing, Stream };

    // Also the epoll user data, where 0 stands for the wake eventfd and UINT64_MAX for the
    // listening socket; a connection must have neither.
    uint64_t id = 0;
    int fd = -1;
    std::string peer;
    State state = State::Reading;
    // Received bytes not yet consumed. It may hold more than the current request when a client
    // sends several in a row.
    std::string in;
    std::string out;
    // How much of `out` has been sent; for a stream, how much of the front chunk of its queue.
    size_t outSent = 0;
    bool closeAfterWrite = false;
    // The request now arriving must be whole by then.
    Clock::time_point deadline;
    // When the socket last took bytes, or when the answer or stream began. expire() measures a
    // stalled write from here.
    Clock::time_point lastProgress;
    // The request whose body is arriving.
    std::optional<Request> pending;
    // Both lengths count while `pending` is set; the head's includes the blank line, so the body
    // starts at this offset in `in`.
    size_t headLength = 0;
    size_t bodyLength = 0;
    bool http10 = false;
    // Points into _streamRoutes and is null until openStream() sets it, so that entry must stay in
    // place for as long as the stream is open.
    const StreamRoute* streamRoute = nullptr;
    // When stream bytes last went out or a ping was last queued; the keep-alive interval runs from
    // here.
    Clock::time_point lastSent;
    // The mask epoll was last given, so that watch() can skip the system call when nothing
    // changes.
    uint32_t events = 0;
};

// `name` must be in lower case, as parseHead() stored the keys that way. Of repeated fields the
// first is found, and the pointer lives as long as the request's header list does.
const std::string* HttpServer::Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return &value;
    return nullptr;
}

// A missing parameter, an empty one and one whose value cannot be decoded all give "", so a caller
// cannot tell them apart. The first match wins: in "a=1&b=x%20y", asking for "b" skips 4 bytes
// past the '&' and gives "x y".
std::string HttpServer::Request::parameter(std::string_view name) const {
    std::string_view rest = query;
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const size_t equals = pair.find('=');
        const std::optional<std::string> key = percentDecode(pair.substr(0, equals));
        if (key && *key == name) {
            if (equals == std::string_view::npos) return "";
            return percentDecode(pair.substr(equals + 1)).value_or("");
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return "";
}

HttpServer::Response HttpServer::Response::line(int status, std::string_view text) {
    Response response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = std::string(text) + "\n";
    return response;
}

// A descriptor that cannot be made does not throw; it stays negative and bind() reports it. The
// workers start at once and sleep in work() until there is a job.
HttpServer::HttpServer(Limits limits) : _limits(limits) {
    _epoll = ::epoll_create1(EPOLL_CLOEXEC);
    _wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (_epoll >= 0 && _wake >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        // Marks the eventfd among the events run() receives.
        event.data.u64 = 0;
        ::epoll_ctl(_epoll, EPOLL_CTL_ADD, _wake, &event);
    }
    // At least one worker, whatever the limit says: without one, a queued request would never be
    // answered.
    for (int i = 0; i < std::max(1, _limits.workers); ++i)
        _workers.emplace_back([this] { work(); });
}

// stop() merely asks, so a run() on another thread must have returned before this begins. Workers
// are joined before the descriptors are closed because finish() writes to the eventfd.
HttpServer::~HttpServer() {
    stop();
    stopWorkers();
    for (auto& [id, connection] : _connections)
        closeQuietly(connection->fd);
    closeQuietly(_listen);
    closeQuietly(_wake);
    closeQuietly(_epoll);
}

// Method and path are matched exactly, without patterns. Registering the same pair again replaces
// the earlier handler.
void HttpServer::route(std::string method, std::string path, Handler handler, Thread thread) {
    _routes[{std::move(method), std::move(path)}] = Route{std::move(handler), thread};
}

void HttpServer::webSocket(std::string path, StreamHandlers handlers) {
    _streamRoutes[std::move(path)] = StreamRoute{std::move(handlers)};
}

// Listens on an IPv4 address and returns the port in use, or -1. Port 0 lets the kernel choose
// one. The address must be numeric, as names are not resolved.
int HttpServer::bind(const std::string& address, int port) {
    if (_epoll < 0 || _wake < 0) return -1;
    _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_listen < 0) return -1;
    // Address reuse lets a restart take a port its last run left in TIME_WAIT; never port
    // reuse, which would let a second server share the port and take half the connections.
    const int yes = 1;
    ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(uint16_t(port));
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
        // inet_pton reports malformed text by returning 0 and leaves errno alone, so a caller
        // printing errno needs it set here.
        errno = EINVAL;
        return -1;
    }
    if (::bind(_listen, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(_listen, 128) != 0)
        return -1;
    // Overwrites `where` with the bound address, which is how the port chosen for 0 becomes known.
    socklen_t length = sizeof where;
    if (::getsockname(_listen, reinterpret_cast<sockaddr*>(&where), &length) != 0) return -1;
    epoll_event event{};
    event.events = EPOLLIN;
    // Marks the listening socket among the events run() receives.
    event.data.u64 = UINT64_MAX;
    if (::epoll_ctl(_epoll, EPOLL_CTL_ADD, _listen, &event) != 0) return -1;
    return ntohs(where.sin_port);
}

// The flag is set before the wake, so the loop finds it on waking and does not sleep out its tick.
// run() itself then ends the connections.
void HttpServer::stop() {
    _stopping = true;
    wake();
}

void HttpServer::wake() {
    const uint64_t one = 1;
    // Adds one to the eventfd's counter, so several wakes before the next read merge into one. The
    // result can be ignored: a write refused because the counter is full leaves it readable, and
    // the loop wakes anyway.
    if (_wake >= 0) [[maybe_unused]]
        const ssize_t written = ::write(_wake, &one, sizeof one);
}

void HttpServer::run() {
    Clock::time_point lastExpire = Clock::now();
    epoll_event events[64];
    while (!_stopping) {
        const int count = ::epoll_wait(_epoll, events, 64, int(kTick.count()));
        // After EINTR the count is -1, so the event loop below does nothing and the rest of the
        // pass still runs.
        if (count < 0 && errno != EINTR) break;
        for (int i = 0; i < count; ++i) {
            const uint64_t id = events[i].data.u64;
            if (id == UINT64_MAX) {
                accept();
                continue;
            }
            if (id == 0) {
                uint64_t value = 0;
                // A single read sets the counter back to zero, however many wakes it holds.
                [[maybe_unused]] const ssize_t got = ::read(_wake, &value, sizeof value);
                continue;
            }
            const auto found = _connections.find(id);
            // An earlier event of the same batch may have dropped this connection, which is why
            // events carry an id and not a pointer.
            if (found == _connections.end()) continue;
            Connection& connection = *found->second;
            const uint32_t what = events[i].events;
            // epoll reports these even for an empty mask, so a client that fails while a worker
            // has its request is dropped here too. The worker's answer then finds no connection
            // and is discarded.
            if (what & (EPOLLERR | EPOLLHUP)) {
                drop(id);
                continue;
            }
            if (what & EPOLLOUT) {
                if (connection.state == Connection::State::Stream) {
                    flushStreams();
                } else {
                    flush(connection);
                }
                // Sending may have dropped the connection, and then the reference must not be used
                // again.
                if (!_connections.count(id)) continue;
            }
            if (what & EPOLLIN) {
                if (connection.state == Connection::State::Stream)
                    readWebSocket(connection);
                else
                    readFrom(connection);
            }
        }
        // Answers the workers made, then what was queued for streams.
        std::vector<std::pair<uint64_t, Response>> finished;
        {
            // Swapping keeps the lock short: workers can go on handing in answers while these are
            // sent.
            std::lock_guard lock(_outMutex);
            finished.swap(_finished);
        }
        for (auto& [id, response] : finished) {
            const auto found = _connections.find(id);
            if (found == _connections.end()) continue;
            // Whether to close was settled in dispatch(), from the request's version and
            // Connection field.
            respond(*found->second, std::move(response), found->second->closeAfterWrite);
        }
        // Needed on each pass, because send() and close() just queue bytes and wake the loop.
        flushStreams();
        const Clock::time_point now = Clock::now();
        if (now - lastExpire >= kTick) {
            lastExpire = now;
            expire(now);
        }
    }
    // The ids are copied first because drop() erases from the map being walked.
    std::vector<uint64_t> ids;
    for (const auto& [id, connection] : _connections)
        ids.push_back(id);
    for (uint64_t id : ids)
        drop(id);
    stopWorkers();
}

// Called by run() and by the destructor; the second call finds no thread left to join. It waits
// for jobs already running, while queued ones are abandoned.
void HttpServer::stopWorkers() {
    {
        std::lock_guard lock(_workMutex);
        // Set under the mutex, so a worker that has just found nothing to do cannot miss the
        // change before it falls asleep.
        _workersStop = true;
        _workReady.notify_all();
    }
    for (std::thread& worker : _workers)
        if (worker.joinable()) worker.join();
}

void HttpServer::accept() {
    while (true) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const int fd = ::accept4(_listen, reinterpret_cast<sockaddr*>(&from), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // ECONNABORTED means this client left before it was accepted; others may be waiting
            // behind it.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        const std::string peer = text;
        if (int(_connections.size()) >= _limits.connections ||
            _perAddress[peer] >= _limits.connectionsPerAddress) {
            // Best effort: the refusal is small enough for any socket buffer.
            Response response = Response::line(503, refusal(503));
            const std::string bytes = head(response, response.body.size(), true) + response.body;
            [[maybe_unused]] const ssize_t sent =
                ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            // Looking the address up with [] creates an entry, so a zero count is removed again
            // and refused addresses do not pile up in the map.
            if (_perAddress[peer] == 0) _perAddress.erase(peer);
            continue;
        }
        const int yes = 1;
        // A frame's last segment must not wait for the ack of the one before it.
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto connection = std::make_unique<Connection>();
        connection->id = _nextId++;
        connection->fd = fd;
        connection->peer = peer;
        // The time runs from the accept, not from the first byte, so a client that connects and
        // stays silent is ended as well.
        connection->deadline = Clock::now() + _limits.requestDeadline;
        ++_perAddress[peer];
        // The reference survives the move below: the map takes over the pointer, and the
        // Connection stays where it is on the heap.
        Connection& added = *connection;
        _connections.emplace(added.id, std::move(connection));
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = added.id;
        added.events = EPOLLIN;
        // The connection is already counted and in the map, so drop() can undo both.
        if (::epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &event) != 0) drop(added.id);
    }
}

// Derives the epoll mask from the state; call it after changing the state or a stream's queue. For
// a stream it locks _outMutex, so the caller must not hold it.
void HttpServer::watch(Connection& connection) {
    uint32_t wanted = 0;
    switch (connection.state) {
    case Connection::State::Reading:
        wanted = EPOLLIN;
        break;
    case Connection::State::Handling:
        // While a worker has the request nothing is read, so further input waits in the socket and
        // requests of one connection are answered in order.
        wanted = 0;
        break;
    case Connection::State::Writing:
        wanted = EPOLLOUT;
        break;
    case Connection::State::Stream: {
        wanted = EPOLLIN;
        std::lock_guard lock(_outMutex);
        const auto queue = _streams.find(connection.id);
        // Writability is asked for just while bytes are queued. An idle socket is nearly always
        // writable and would wake the loop without pause.
        if (queue != _streams.end() && queue->second.bytes > 0) wanted |= EPOLLOUT;
        break;
    }
    }
    if (wanted == connection.events) return;
    epoll_event event{};
    event.events = wanted;
    event.data.u64 = connection.id;
    ::epoll_ctl(_epoll, EPOLL_CTL_MOD, connection.fd, &event);
    connection.events = wanted;
}

void HttpServer::readFrom(Connection& connection) {
    // Enough for what is being read: the head, or the head and body of the pending request.
    const size_t wanted =
        connection.pending ? connection.headLength + connection.bodyLength : _limits.headBytes + 4;
    if (!receiveInto(connection.fd, connection.in, wanted)) return drop(connection.id);
    dispatch(connection);
}

// Takes at most one request out of `in`. It is called again when more bytes arrive, and by flush()
// after an answer. respond() may free the connection, which is why each call to it is followed by
// a return.
void HttpServer::dispatch(Connection& connection) {
    if (connection.state != Connection::State::Reading) return;
    if (!connection.pending) {
        const size_t end = connection.in.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (connection.in.size() > _limits.headBytes)
                respond(connection, Response::line(431, refusal(431)), true);
            return;
        }
        if (end > _limits.headBytes)
            return respond(connection, Response::line(431, refusal(431)), true);
        bool http10 = false;
        std::optional<Request> request =
            parseHead(std::string_view(connection.in).substr(0, end), http10);
        if (!request) return respond(connection, Response::line(400, refusal(400)), true);
        request->peer = connection.peer;
        connection.http10 = http10;
        // An HTTP/1.0 connection is closed after its answer even if the client asks to keep it.
        const std::string* connectionHeader = request->header("connection");
        connection.closeAfterWrite =
            http10 || (connectionHeader && hasToken(*connectionHeader, "close"));
        size_t length = 0;
        int lengths = 0;
        for (const auto& [name, value] : request->headers) {
            // Bodies are read by Content-Length alone, so a request with any transfer encoding is
            // refused.
            if (name == "transfer-encoding")
                return respond(connection, Response::line(411, refusal(411)), true);
            if (name != "content-length") continue;
            ++lengths;
            // The digits must fill the whole value: "12abc" stops early, "-1" and "+5" do not
            // parse as unsigned, and a number too large for size_t gives an error.
            const auto [tail, error] =
                std::from_chars(value.data(), value.data() + value.size(), length);
            if (value.empty() || error != std::errc() || tail != value.data() + value.size())
                return respond(connection, Response::line(400, refusal(400)), true);
        }
        // Two lengths are refused even when they agree.
        if (lengths > 1) return respond(connection, Response::line(400, refusal(400)), true);
        // Runs on the loop thread before the body is read, and before the size limit and the route
        // lookup, so it covers stream routes as well.
        if (_headCheck)
            if (std::optional<Response> refused = _headCheck(*request, length))
                return respond(connection, std::move(*refused), true);
        if (length > _limits.bodyBytes)
            return respond(connection, Response::line(413, refusal(413)), true);
        const auto streamRoute = _streamRoutes.find(request->path);
        if (streamRoute != _streamRoutes.end() && request->method == "GET") {
            // The head alone is removed; bytes behind it may already be the client's first frames.
            connection.in.erase(0, end + 4);
            connection.pending = std::move(request);
            return openStream(connection, streamRoute->second);
        }
        connection.headLength = end + 4;
        connection.bodyLength = length;
        connection.in.reserve(connection.headLength + length);
        const std::string* expect = request->header("expect");
        const bool continueWanted = expect && lower(*expect) == "100-continue";
        connection.pending = std::move(request);
        // Sent just when part of the body is still missing, as a client that has sent it all is
        // not waiting. It can bypass `out`, which is empty while a connection is Reading.
        if (continueWanted && connection.in.size() < connection.headLength + length) {
            const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
            [[maybe_unused]] const ssize_t sent =
                ::send(connection.fd, go.data(), go.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
    // More is to come: `pending` keeps the parsed head, and readFrom() now aims for head and body
    // together.
    if (connection.in.size() < connection.headLength + connection.bodyLength) return;

    Request request = std::move(*connection.pending);
    connection.pending.reset();
    // With a head of 40 bytes, a body of 10 and 70 received, bytes 40 to 49 become the body and
    // the last 20 stay in `in` for the next request.
    request.body = connection.in.substr(connection.headLength, connection.bodyLength);
    connection.in.erase(0, connection.headLength + connection.bodyLength);
    connection.headLength = connection.bodyLength = 0;

    const auto route = _routes.find({request.method, request.path});
    if (route == _routes.end()) {
        // A path known under another method, or as a stream, gives 405; an unknown one gives 404.
        bool pathKnown = _streamRoutes.count(request.path) > 0;
        for (const auto& [key, value] : _routes)
            pathKnown = pathKnown || key.second == request.path;
        const int status = pathKnown ? 405 : 404;
        return respond(connection, Response::line(status, refusal(status)),
                       connection.closeAfterWrite);
    }
    // A handler of this kind runs right here and holds up every connection until it returns.
    if (route->second.thread == Thread::Loop) {
        Response response;
        try {
            response = route->second.handler(request);
        } catch (const std::exception& error) {
            response = Response::line(500, error.what());
        }
        return respond(connection, std::move(response), connection.closeAfterWrite);
    }
    // The state changes before the job is queued, so dispatch() takes no further request from this
    // connection until the answer is written.
    connection.state = Connection::State::Handling;
    watch(connection);
    std::lock_guard lock(_workMutex);
    _work.push_back(
        [this, id = connection.id, handler = route->second.handler, request = std::move(request)] {
            Response response;
            try {
                response = handler(request);
            } catch (const std::exception& error) {
                response = Response::line(500, error.what());
            } catch (...) {
                // An exception leaving a thread's function would end the whole process, so here
                // anything thrown becomes an answer.
                response = Response::line(500, "internal error");
            }
            finish(id, std::move(response));
        });
    _workReady.notify_one();
}

// Called on a worker thread. The answer is stored before the wake, so the loop finds it when it
// comes round.
void HttpServer::finish(uint64_t id, Response response) {
    {
        std::lock_guard lock(_outMutex);
        _finished.emplace_back(id, std::move(response));
    }
    wake();
}

void HttpServer::work() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(_workMutex);
            _workReady.wait(lock, [&] { return _workersStop || !_work.empty(); });
            // Tested before the queue, so stopping does not wait for jobs nobody has begun.
            if (_workersStop) return;
            job = std::move(_work.front());
            _work.pop_front();
        }
        // Runs without the lock, so that other workers can take jobs meanwhile.
        job();
    }
}

std::string HttpServer::refusal(int status) const {
    if (_refusalText) return _refusalText(status);
    return std::string("refused (") + std::to_string(status) + ")";
}

std::string HttpServer::head(const Response& response, size_t length, bool close) const {
    std::string text =
        "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    if (!response.contentType.empty()) text += "Content-Type: " + response.contentType + "\r\n";
    // Sent for an empty body too: on a kept connection the client has no other way to tell where
    // the answer ends.
    text += "Content-Length: " + std::to_string(length) + "\r\n";
    // Default fields and the response's own are both written as they are; a name in both lists is
    // sent twice.
    for (const auto& [name, value] : _defaultHeaders)
        text += name + ": " + value + "\r\n";
    for (const auto& [name, value] : response.headers)
        text += name + ": " + value + "\r\n";
    text += close ? "Connection: close\r\n\r\n" : "\r\n";
    return text;
}

// Starts sending an answer and tries to finish it at once. The connection may be gone on return,
// or already busy with its next request.
void HttpServer::respond(Connection& connection, Response response, bool close) {
    connection.closeAfterWrite = close;
    // A refused request's body may still be on its way: it is not read, the connection ends.
    if (close) connection.pending.reset();
    connection.out += head(response, response.body.size(), close);
    connection.out += response.body;
    connection.state = Connection::State::Writing;
    connection.lastProgress = Clock::now();
    flush(connection);
}

void HttpServer::flush(Connection& connection) {
    const uint64_t id = connection.id;
    while (connection.outSent < connection.out.size()) {
        const ssize_t sent = ::send(connection.fd, connection.out.data() + connection.outSent,
                                    connection.out.size() - connection.outSent, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        // The socket's buffer is full. `outSent` keeps the place, and EPOLLOUT brings the loop
        // back here.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return watch(connection);
        if (sent <= 0) return drop(id);
        connection.outSent += size_t(sent);
        connection.lastProgress = Clock::now();
    }
    connection.out.clear();
    connection.outSent = 0;
    if (connection.state != Connection::State::Writing) return watch(connection);
    if (connection.closeAfterWrite) {
        // Half-close first, so that a client still sending reads the answer, not a reset.
        ::shutdown(connection.fd, SHUT_WR);
        return drop(id);
    }
    // The kept connection gets a fresh deadline, which also bounds how long it may sit idle before
    // its next request.
    connection.state = Connection::State::Reading;
    connection.deadline = Clock::now() + _limits.requestDeadline;
    watch(connection);
    // A request that came behind the last one.
    if (!connection.in.empty()) dispatch(connection);
}

void HttpServer::openStream(Connection& connection, const StreamRoute& route) {
    // A reference into `pending`, as are the header pointers below: `pending` may be reset only
    // after their last use.
    const Request& request = *connection.pending;
    const std::string* upgrade = request.header("upgrade");
    const std::string* connectionHeader = request.header("connection");
    const std::string* version = request.header("sec-websocket-version");
    const std::string* key = request.header("sec-websocket-key");
    // The key is the base64 form of 16 bytes, which is 24 characters long; 13 is the version RFC
    // 6455 defines.
    if (!upgrade || lower(*upgrade) != "websocket" || !connectionHeader ||
        !hasToken(*connectionHeader, "upgrade") || !version || *version != "13" || !key ||
        key->size() != 24) {
        connection.pending.reset();
        return respond(connection, Response::line(400, "want a WebSocket upgrade"), true);
    }
    std::string text = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                       "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                       WebSocketFrames::acceptKey(*key) + "\r\n";
    for (const auto& [name, value] : _defaultHeaders)
        text += name + ": " + value + "\r\n";
    connection.out = text + "\r\n";
    connection.pending.reset();
    connection.streamRoute = &route;
    connection.state = Connection::State::Stream;
    connection.lastSent = connection.lastProgress = Clock::now();
    {
        // The 101 answer goes in as the first chunk, ahead of any frame. The queue must exist
        // before opened() is called, or a send() from that handler would find no stream. The size
        // is noted before the text is moved away.
        std::lock_guard lock(_outMutex);
        StreamQueue& queue = _streams[connection.id];
        queue.bytes = connection.out.size();
        queue.chunks.push_back(std::move(connection.out));
    }
    connection.out.clear();
    // Called without the lock, since the handler may call send(), which takes it.
    if (route.handlers.opened) route.handlers.opened(connection.id);
    flushStreams();
}

void HttpServer::readWebSocket(Connection& connection) {
    const uint64_t id = connection.id;
    // Just past the largest message with its frame's head is enough to refuse one too large.
    if (!receiveInto(connection.fd, connection.in, kMaxClientMessage + 17)) return drop(id);
    while (true) {
        WebSocketFrames::ClientFrame frame =
            WebSocketFrames::parseClientFrame(connection.in, kMaxClientMessage);
        using Status = WebSocketFrames::ClientFrame::Status;
        // The partial frame stays in `in` until more bytes arrive.
        if (frame.status == Status::Incomplete) return;
        // A message must come as one whole frame: fragments, malformed frames and oversized ones
        // end the connection without a close frame.
        if (frame.status != Status::Whole || !frame.final ||
            frame.opcode == WebSocketFrames::kContinuation)
            return drop(id);
        connection.in.erase(0, frame.consumed);
        if (frame.opcode == WebSocketFrames::kClose) {
            // Queues a close frame in reply; flushStreams() drops the connection once that has
            // gone out.
            close(id);
            return;
        }
        if (frame.opcode == WebSocketFrames::kPing) {
            std::lock_guard lock(_outMutex);
            const auto queue = _streams.find(id);
            if (queue != _streams.end())
                queue_locked(queue->second,
                             WebSocketFrames::frame(WebSocketFrames::kPong, frame.payload));
        } else if (frame.opcode == WebSocketFrames::kText &&
                   connection.streamRoute->handlers.message) {
            // Text messages reach the handler; binary ones and pongs are consumed and ignored. The
            // handler runs on the loop thread.
            connection.streamRoute->handlers.message(id, frame.payload);
            if (!_connections.count(id)) return;
        }
    }
}

// Queues one message; true means queued, not delivered. False means the stream is gone or closing.
bool HttpServer::send(StreamId stream, std::string bytes, bool binary) {
    {
        // One lock spans head and payload, so messages from several threads cannot mix between the
        // two.
        std::lock_guard lock(_outMutex);
        const auto queue = _streams.find(stream);
        if (queue == _streams.end() || queue->second.closing) return false;
        // The frame's head apart, so that the payload is not copied once more.
        queue_locked(queue->second,
                     WebSocketFrames::head(
                         binary ? WebSocketFrames::kBinary : WebSocketFrames::kText, bytes.size()));
        queue_locked(queue->second, std::move(bytes));
    }
    wake();
    return true;
}

// Bytes queued but not yet taken by the socket, frame heads included. An unknown stream gives 0,
// the same as one that has caught up.
size_t HttpServer::backlog(StreamId stream) const {
    std::lock_guard lock(_outMutex);
    const auto queue = _streams.find(stream);
    return queue == _streams.end() ? 0 : queue->second.bytes;
}

// The connection ends once everything queued, with this close frame last, is sent; the client's
// own close frame is not awaited. Calling it again does nothing.
void HttpServer::close(StreamId stream) {
    {
        std::lock_guard lock(_outMutex);
        const auto queue = _streams.find(stream);
        if (queue == _streams.end() || queue->second.closing) return;
        queue_locked(queue->second, WebSocketFrames::frame(WebSocketFrames::kClose, ""));
        queue->second.closing = true;
    }
    wake();
}

// The caller must hold _outMutex.
void HttpServer::queue_locked(StreamQueue& queue, std::string bytes) {
    // An empty chunk must not get in: flushStreams() would send zero bytes, get 0 back and take
    // that for a failed socket. An empty message is thus queued as its head alone.
    if (bytes.empty()) return;
    queue.bytes += bytes.size();
    queue.chunks.push_back(std::move(bytes));
}

// Sends what it can for each stream under the lock, noting ids to act on afterwards: drop() and
// watch() take the same lock, and handlers may call send().
void HttpServer::flushStreams() {
    std::vector<uint64_t> drained, ended;
    {
        std::lock_guard lock(_outMutex);
        for (auto& [id, queue] : _streams) {
            const auto found = _connections.find(id);
            if (found == _connections.end()) continue;
            Connection& connection = *found->second;
            // Remembered so that drained() is called when a queue runs empty, not on each pass
            // over an idle stream.
            const bool had = queue.bytes > 0;
            bool failed = false;
            while (!queue.chunks.empty()) {
                std::string& front = queue.chunks.front();
                const ssize_t sent = ::send(connection.fd, front.data() + connection.outSent,
                                            front.size() - connection.outSent, MSG_NOSIGNAL);
                if (sent < 0 && errno == EINTR) continue;
                if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (sent <= 0) {
                    failed = true;
                    break;
                }
                // If the socket takes 4 bytes of a 10-byte chunk, the chunk stays in front and the
                // next send starts at byte 4; once the count reaches 10 the chunk is removed and
                // the count returns to 0.
                connection.outSent += size_t(sent);
                queue.bytes -= size_t(sent);
                connection.lastSent = connection.lastProgress = Clock::now();
                if (connection.outSent == front.size()) {
                    queue.chunks.pop_front();
                    connection.outSent = 0;
                }
            }
            if (failed || (queue.closing && queue.chunks.empty()))
                ended.push_back(id);
            else if (had && queue.bytes == 0)
                drained.push_back(id);
        }
    }
    for (uint64_t id : ended)
        drop(id);
    for (uint64_t id : drained) {
        const auto found = _connections.find(id);
        if (found == _connections.end()) continue;
        watch(*found->second);
        if (found->second->streamRoute->handlers.drained)
            found->second->streamRoute->handlers.drained(id);
    }
    // Runs after the handlers, so bytes they have just queued are watched for as well.
    for (auto& [id, connection] : _connections)
        if (connection->state == Connection::State::Stream) watch(*connection);
}

void HttpServer::expire(Clock::time_point now) {
    std::vector<uint64_t> late;
    for (auto& [id, connection] : _connections) {
        switch (connection->state) {
        case Connection::State::Reading:
            if (now >= connection->deadline) late.push_back(id);
            break;
        case Connection::State::Handling:
            // No limit applies here: a worker may take as long as its handler needs.
            break;
        case Connection::State::Writing:
            if (now - connection->lastProgress >= _limits.writeStall) late.push_back(id);
            break;
        case Connection::State::Stream: {
            // backlog() locks _outMutex itself, so it has to come before the lock taken below.
            const size_t pending = backlog(id);
            if (pending > 0 && now - connection->lastProgress >= _limits.writeStall) {
                late.push_back(id);
            } else if (pending == 0 && now - connection->lastSent >= _limits.keepAlive) {
                // Set when the ping is queued, so a second one is not added before the first goes
                // out. The next pass of the loop sends it.
                connection->lastSent = now;
                std::lock_guard lock(_outMutex);
                const auto queue = _streams.find(id);
                if (queue != _streams.end())
                    queue_locked(queue->second, WebSocketFrames::frame(WebSocketFrames::kPing, ""));
            }
            break;
        }
        }
    }
    // Done after the walk, since drop() erases from the map.
    for (uint64_t id : late)
        drop(id);
}

// Ends a connection in any state; an id already gone is ignored, so repeated calls do no harm.
void HttpServer::drop(uint64_t id) {
    const auto found = _connections.find(id);
    if (found == _connections.end()) return;
    // Taken out of the map first, so closed() finds the connection already gone, while the object
    // itself lives until this function returns.
    std::unique_ptr<Connection> connection = std::move(found->second);
    _connections.erase(found);
    ::epoll_ctl(_epoll, EPOLL_CTL_DEL, connection->fd, nullptr);
    ::close(connection->fd);
    const auto address = _perAddress.find(connection->peer);
    // The entry goes with the address's last connection, which keeps the map no larger than the
    // set of connected addresses.
    if (address != _perAddress.end() && --address->second <= 0) _perAddress.erase(address);
    if (connection->state == Connection::State::Stream) {
        {
            std::lock_guard lock(_outMutex);
            _streams.erase(id);
        }
        // Comes after the queue is erased, so a send() from the handler returns false, and outside
        // the lock, so such a call does not deadlock.
        if (connection->streamRoute->handlers.closed) connection->streamRoute->handlers.closed(id);
    }
}

} // namespace lumsim
