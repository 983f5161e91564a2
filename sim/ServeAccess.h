#pragma once

#include "HttpServer.h"

#include <cstddef>
#include <optional>
#include <string>

namespace lumsim {

// Who may drive a served device: only its own page, or a command-line client on the machine.
// - Every request must name the server as it listens: Host 127.0.0.1:PORT or localhost:PORT
//   (421 otherwise), so that a page of another name that resolves here (DNS rebinding) is
//   answered nothing.
// - A request that changes the device (a POST, the stream's upgrade) that carries Origin or
//   Sec-Fetch-Site must come from the served origin: browsers send one of them on every such
//   request, a command-line client neither (403 otherwise).
// - A command is sent as application/json and a photo as its image type, never as a type a
//   form or a no-cors fetch can send (403 otherwise).
// Pure; any thread.
class ServeAccess {
public:
    explicit ServeAccess(int port) : _port(port) {}

    // The refusal of a request whose head is `request`, or nullopt when it may go on.
    std::optional<HttpServer::Response> check(const HttpServer::Request& request) const;

    // The media type of a Content-Type value: lower case, without parameters.
    static std::string mediaType(const std::string& contentType);

private:
    bool isServedOrigin(const std::string& origin) const;

    int _port;
};

} // namespace lumsim
