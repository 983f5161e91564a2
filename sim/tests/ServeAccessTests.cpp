/*
 * Runs a table of hand-built requests through the access check of a server on port 8123, with no
 * socket involved. A request that may pass yields no response; a refused one yields a finished
 * response whose status and one-line body are compared. Requests addressed to a wrong host are
 * expected to get 421, and those with a foreign origin, a foreign fetch site or an unsuitable
 * content type 403. The check is const and the same object serves the whole table, so the cases do
 * not depend on their order.
 */
#include "ServeAccess.h"

#include <gtest/gtest.h>

namespace lumsim {
namespace {

// Header names are given in lower case throughout the table, while values keep whatever case a
// client might send, as in `LOCALHOST:8123`.
HttpServer::Request requestOf(const std::string& method, const std::string& path,
                              std::vector<std::pair<std::string, std::string>> headers) {
    HttpServer::Request request;
    request.method = method;
    request.path = path;
    request.headers = std::move(headers);
    return request;
}

TEST(ServeAccessTest, LetsOnlyTheServedPageOrACommandLineClientDriveTheDevice) {
    const ServeAccess access(8123);
    struct Case {
        const char* name;
        HttpServer::Request request;
        // 0: let through.
        int status;
        // An empty string is found in every body, so such a case checks only the status and the
        // one-line form.
        const char* says;
    };
    const std::pair<std::string, std::string> host{"host", "127.0.0.1:8123"};
    const std::pair<std::string, std::string> json{"content-type", "application/json"};
    // An origin is scheme, host and port together, so the same address on port 9000 counts as
    // another page.
    const std::pair<std::string, std::string> page{"origin", "http://127.0.0.1:8123"};
    // Browsers set this header themselves. `same-site` is not enough to pass, because a site
    // ignores the port: a page from another local server would qualify.
    const std::pair<std::string, std::string> sameSite{"sec-fetch-site", "same-origin"};
    // The refused types text/plain, urlencoded and multipart are the ones a browser lets a page
    // send to another origin without asking that server first; JSON is not among them. The upgrade
    // on /ws is a GET but is still held to its origin, since browsers do not apply the same-origin
    // policy to WebSocket connections.
    const Case cases[] = {
        {"the page's GET", requestOf("GET", "/api/state", {host}), 0, ""},
        {"named localhost", requestOf("GET", "/", {{"host", "LOCALHOST:8123"}}), 0, ""},
        {"another name that resolves here",
         requestOf("GET", "/api/state", {{"host", "evil.example:8123"}}), 421,
         "not as \"evil.example:8123\""},
        {"another port", requestOf("GET", "/", {{"host", "127.0.0.1:80"}}), 421, "127.0.0.1:80"},
        {"no port", requestOf("GET", "/", {{"host", "127.0.0.1"}}), 421, ""},
        {"no host", requestOf("GET", "/", {}), 421, "no host"},
        {"the page's command", requestOf("POST", "/api/command", {host, json, page, sameSite}), 0,
         ""},
        {"a command-line client's command", requestOf("POST", "/api/command", {host, json}), 0, ""},
        {"JSON with a charset",
         requestOf("POST", "/api/command",
                   {host, {"content-type", "Application/JSON; charset=utf-8"}}),
         0, ""},
        {"from another origin",
         requestOf("POST", "/api/command", {host, json, {"origin", "http://evil.example"}}), 403,
         "not a page of \"http://evil.example\""},
        {"from the same host on another port",
         requestOf("POST", "/api/command", {host, json, {"origin", "http://127.0.0.1:9000"}}), 403,
         ""},
        {"an opaque origin", requestOf("POST", "/api/command", {host, json, {"origin", "null"}}),
         403, ""},
        {"a cross-site fetch",
         requestOf("POST", "/api/command", {host, json, {"sec-fetch-site", "cross-site"}}), 403,
         "\"cross-site\" request"},
        {"a same-site fetch",
         requestOf("POST", "/api/command", {host, json, {"sec-fetch-site", "same-site"}}), 403, ""},
        {"a no-cors text/plain command",
         requestOf("POST", "/api/command", {host, {"content-type", "text/plain;charset=UTF-8"}}),
         403, "not sent as \"text/plain\""},
        {"a form's command",
         requestOf("POST", "/api/command",
                   {host, {"content-type", "application/x-www-form-urlencoded"}}),
         403, ""},
        {"a command without a type", requestOf("POST", "/api/command", {host}), 403,
         "sent without a type"},
        {"a photo as its type",
         requestOf("POST", "/api/photo", {host, {"content-type", "image/heic"}}), 0, ""},
        {"a photo as a multipart form",
         requestOf("POST", "/api/photo",
                   {host, {"content-type", "multipart/form-data; boundary=x"}}),
         403, "not sent as \"multipart/form-data\""},
        {"the stream's upgrade from the page",
         requestOf("GET", "/ws", {host, page, {"upgrade", "websocket"}}), 0, ""},
        {"the stream's upgrade from elsewhere",
         requestOf("GET", "/ws",
                   {host, {"origin", "http://evil.example"}, {"upgrade", "websocket"}}),
         403, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<HttpServer::Response> refused = access.check(c.request);
        // Passing means an empty optional, so there is no body to examine afterwards. The message
        // after EXPECT_FALSE is evaluated only on failure, when `refused` does hold a response.
        if (c.status == 0) {
            EXPECT_FALSE(refused) << refused->body;
            continue;
        }
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, c.status);
        EXPECT_NE(refused->body.find(c.says), std::string::npos) << refused->body;
        EXPECT_EQ(refused->body.find('\n'), refused->body.size() - 1) << "one line";
    }
}

} // namespace
} // namespace lumsim
