#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace lumsim::testing {

// A client of a local HTTP server that says exactly what a test writes, byte by byte if it
// wants, from a loopback address of its choice (127.0.0.X: each its own client address).
class RawHttpClient {
public:
    // Connects from `source` to 127.0.0.1:port; check connected().
    RawHttpClient(int port, const std::string& source = "127.0.0.1");
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;
    RawHttpClient(RawHttpClient&& other) noexcept;
    ~RawHttpClient();

    bool connected() const { return _fd >= 0; }
    bool send(const std::string& bytes);

    struct Answer {
        int status = 0;
        std::string head;
        std::string body;
        std::string header(const std::string& lowerCaseName) const;
    };
    // The next answer (head and a Content-Length body); nullopt when none came whole within
    // `timeout` or the connection ended first.
    std::optional<Answer> read(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads up to `bytes` bytes, waiting at most `timeout`; what came.
    std::string readSome(size_t bytes, std::chrono::milliseconds timeout);
    // Reads until `marker` has come, waiting at most `timeout`; everything up to and including
    // it, or what came when it did not.
    std::string readUntil(const std::string& marker, std::chrono::milliseconds timeout);
    // True when the server closed the connection within `timeout` (whatever it sent first).
    bool closedWithin(std::chrono::milliseconds timeout);

    // A whole GET or POST as a browser on the served origin would write it.
    static std::string request(const std::string& method, const std::string& path, int port,
                               const std::string& extraHeaders = "", const std::string& body = "");

private:
    bool fill(std::chrono::milliseconds timeout);

    int _fd = -1;
    std::string _buffer;
};

// One exchange: connect, send `bytes`, read the answer.
std::optional<RawHttpClient::Answer> exchange(int port, const std::string& bytes,
                                              const std::string& source = "127.0.0.1");

} // namespace lumsim::testing
