/*
 * Decides from a request's head alone whether the server may act on it. The checks narrow as they
 * go: the host name for every request, the sending page for POSTs and upgrades, then the content
 * type for the command and photo paths. The first check that fails gives the response.
 */
#include "ServeAccess.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace lumsim {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values other than EOF, hence the unsigned char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// What a refusal may quote of a header: printable, and short.
std::string quoted(const std::string& value) {
    std::string out;
    for (char c : value.substr(0, 80))
        out += (c >= ' ' && c < 0x7F) ? c : '?';
    return "\"" + out + "\"";
}

constexpr std::array<std::string_view, 4> kImageTypes = {"image/jpeg", "image/png", "image/heic",
                                                         "image/heif"};

} // namespace

std::string ServeAccess::mediaType(const std::string& contentType) {
    // " Image/JPEG ; q=1" is cut at the ';', loses its blanks and gives "image/jpeg"; without a
    // ';' the whole value is kept.
    std::string_view type = contentType;
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
        type.remove_prefix(1);
    return lower(type);
}

// The whole text must match, scheme and port included, so "null" or another port is not the served
// origin.
bool ServeAccess::isServedOrigin(const std::string& origin) const {
    const std::string port = std::to_string(_port);
    return origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
}

std::optional<HttpServer::Response> ServeAccess::check(const HttpServer::Request& request) const {
    using Response = HttpServer::Response;
    const std::string port = std::to_string(_port);
    const std::string* host = request.header("host");
    if (!host || (lower(*host) != "127.0.0.1:" + port && lower(*host) != "localhost:" + port))
        return Response::line(421, "this server answers only as http://127.0.0.1:" + port +
                                       "/ or http://localhost:" + port + "/, not as " +
                                       (host ? quoted(*host) : std::string("no host")));

    const bool upgrade = request.header("upgrade") != nullptr;
    // Other methods without an upgrade need only the right host.
    if (request.method != "POST" && !upgrade) return std::nullopt;
    if (const std::string* origin = request.header("origin"); origin && !isServedOrigin(*origin))
        return Response::line(403, "only the device's own page may change it, not a page of " +
                                       quoted(*origin));
    // "same-site" is not enough: sites ignore ports, so a page on another port of localhost would
    // send it.
    if (const std::string* site = request.header("sec-fetch-site"); site && *site != "same-origin")
        return Response::line(403, "only the device's own page may change it, not a " +
                                       quoted(*site) + " request");
    // An upgrade carries no content whose type could be judged.
    if (upgrade) return std::nullopt;

    // A missing type becomes an empty one, which matches nothing below and is refused.
    const std::string* contentType = request.header("content-type");
    const std::string type = contentType ? mediaType(*contentType) : "";
    const std::string sent = contentType ? "sent as " + quoted(type) : "sent without a type";
    if (request.path == "/api/command" && type != "application/json")
        return Response::line(403, "a command is JSON sent as \"application/json\", not " + sent);
    if (request.path == "/api/photo" &&
        std::find(kImageTypes.begin(), kImageTypes.end(), type) == kImageTypes.end())
        return Response::line(403, "a photo is sent as its own type (image/jpeg, image/png or "
                                   "image/heic), not " +
                                       sent);
    return std::nullopt;
}

} // namespace lumsim
