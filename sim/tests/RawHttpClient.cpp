/*
 * Talks HTTP to a server on the loopback address over a bare TCP socket, so that tests decide
 * which bytes are sent and when. Whatever arrives is collected in one buffer, and the reading
 * methods take their part from its front and leave the rest for the next call. They can therefore
 * be mixed on one connection, for example a head first and then pieces of a stream. Waiting is
 * bounded by a deadline that covers the whole call, not each receive.
 */
#include "RawHttpClient.h"

#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumsim::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting forever.
int millisecondsLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return int(std::max<int64_t>(0, left.count()));
}

} // namespace

// Binds to the given source address before connecting, so the server sees the client come from
// there. The source port stays 0 and the system picks one. On failure the descriptor is left at
// -1.
RawHttpClient::RawHttpClient(int port, const std::string& source) {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_fd < 0) return;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(_fd);
        _fd = -1;
    }
}

RawHttpClient::RawHttpClient(RawHttpClient&& other) noexcept
    : _fd(other._fd), _buffer(std::move(other._buffer)) {
    // Otherwise both objects would close the same descriptor.
    other._fd = -1;
}

RawHttpClient::~RawHttpClient() {
    if (_fd >= 0) ::close(_fd);
}

bool RawHttpClient::send(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        // One call may take just a part of the bytes, hence the loop. MSG_NOSIGNAL turns a
        // connection closed by the server into an error return instead of a SIGPIPE that would end
        // the process.
        const ssize_t sent = ::send(_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        at += size_t(sent);
    }
    return true;
}

// Waits once and appends at most one chunk. False stands for a timeout, an error or the end of the
// stream alike.
bool RawHttpClient::fill(std::chrono::milliseconds timeout) {
    pollfd wait{_fd, POLLIN, 0};
    if (::poll(&wait, 1, int(timeout.count())) <= 0) return false;
    char chunk[65536];
    const ssize_t got = ::recv(_fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    _buffer.append(chunk, size_t(got));
    return true;
}

std::optional<RawHttpClient::Answer> RawHttpClient::read(std::chrono::milliseconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    while (true) {
        // Looks at the buffer before waiting, so an answer that came along with the previous one
        // is returned at once.
        const size_t headEnd = _buffer.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            Answer answer;
            answer.head = _buffer.substr(0, headEnd);
            // In "HTTP/1.1 200 OK" the code begins at offset 9, and atoi stops at the space after
            // it.
            if (answer.head.size() > 12) answer.status = std::atoi(answer.head.c_str() + 9);
            const std::string length = answer.header("content-length");
            // Without a Content-Length the body counts as empty; what follows the head stays in
            // the buffer for readSome or readUntil.
            const size_t bodyLength = length.empty() ? 0 : std::stoul(length);
            // The 4 is the blank line's "\r\n\r\n": a head of 40 bytes with a body of 5 needs 49.
            // Until then the loop receives more and parses the head again.
            if (_buffer.size() >= headEnd + 4 + bodyLength) {
                answer.body = _buffer.substr(headEnd + 4, bodyLength);
                _buffer.erase(0, headEnd + 4 + bodyLength);
                // An interim answer is not the answer.
                if (answer.status == 100) continue;
                return answer;
            }
        }
        if (!fill(std::chrono::milliseconds(millisecondsLeft(end)))) return std::nullopt;
    }
}

// Returns fewer bytes than asked for if the time runs out or the connection ends first.
std::string RawHttpClient::readSome(size_t bytes, std::chrono::milliseconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    while (_buffer.size() < bytes && fill(std::chrono::milliseconds(millisecondsLeft(end)))) {
    }
    std::string out = _buffer.substr(0, bytes);
    _buffer.erase(0, out.size());
    return out;
}

std::string RawHttpClient::readUntil(const std::string& marker, std::chrono::milliseconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    while (_buffer.find(marker) == std::string::npos &&
           fill(std::chrono::milliseconds(millisecondsLeft(end)))) {
    }
    const size_t at = _buffer.find(marker);
    // The marker is part of the result. If it never came, everything received so far is handed out
    // and the buffer is left empty.
    const size_t taken = at == std::string::npos ? _buffer.size() : at + marker.size();
    std::string out = _buffer.substr(0, taken);
    _buffer.erase(0, taken);
    return out;
}

bool RawHttpClient::closedWithin(std::chrono::milliseconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    while (Clock::now() < end) {
        pollfd wait{_fd, POLLIN, 0};
        if (::poll(&wait, 1, millisecondsLeft(end)) <= 0) return false;
        char chunk[65536];
        const ssize_t got = ::recv(_fd, chunk, sizeof chunk, 0);
        // An orderly close and an error such as a reset both count as closed.
        if (got <= 0) return true;
        // Data arriving before the close is kept for later reads, and the wait goes on.
        _buffer.append(chunk, size_t(got));
    }
    return false;
}

std::string RawHttpClient::Answer::header(const std::string& lowerCaseName) const {
    // Starts at the first line break, which skips the status line. On the last line `end` is npos,
    // and substr then simply runs to the end of the head.
    size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        const size_t end = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, end - at - 2);
        const size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // A line without a colon was taken whole as the name, so the colon has to be checked too.
        // Names are lowered before comparing, so the caller must pass lower case.
        if (colon != std::string::npos && name == lowerCaseName) {
            size_t start = colon + 1;
            while (start < line.size() && line[start] == ' ')
                ++start;
            return line.substr(start);
        }
        at = end;
    }
    return "";
}

std::string RawHttpClient::request(const std::string& method, const std::string& path, int port,
                                   const std::string& extraHeaders, const std::string& body) {
    // Extra headers go in as they are, so each must bring its own "\r\n".
    std::string text = method + " " + path +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
                       extraHeaders;
    // A POST without a body still announces a length of 0.
    if (method == "POST" || !body.empty())
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

std::optional<RawHttpClient::Answer> exchange(int port, const std::string& bytes,
                                              const std::string& source) {
    // The connection lasts for this one exchange and is closed on return.
    RawHttpClient client(port, source);
    if (!client.connected() || !client.send(bytes)) return std::nullopt;
    return client.read();
}

} // namespace lumsim::testing
