/*
 * Lets one device session listen on a Unix socket inside its root, and lets other processes send
 * it one line and read one line back. Both sides start at placeIn, which opens the socket's folder
 * inside the root and builds an address through that folder's descriptor, so the returned Parent
 * has to stay open until bind or connect is done. The listening side clears away a stale socket
 * file before it binds again; its Listener then owns the file and removes it at the end. The
 * asking side connects, sets timeouts, sends its line and reads the answer with readLine.
 */
#include "SessionSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lumsim {

namespace {

// The socket's folder inside `root` (made when `create`), and an address that names the socket
// through that folder's descriptor. nullopt, with `why` set, when the folder cannot be opened.
std::optional<DeviceRoot::Parent> placeIn(const fs::path& root, bool create, sockaddr_un& address,
                                          std::string& why) {
    DeviceRoot::FileDescriptor rootFd = DeviceRoot::openRootAt(root.string());
    std::optional<DeviceRoot::Parent> place;
    if (rootFd) place = DeviceRoot::openParentAt(rootFd.get(), SessionSocket::kDevicePath, create);
    if (!place) {
        why = "cannot open " + (root / "var/run").string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // With descriptor 7 this gives "/proc/self/fd/7/" and the socket's name, so the length does
    // not depend on the root's path, which could overflow the small sun_path. Linux resolves it
    // only while the descriptor is open in this process.
    const std::string text =
        "/proc/self/fd/" + std::to_string(place->directory.get()) + "/" + place->name;
    // At most one byte less than sun_path holds is copied, so a zero left by memset still ends the
    // string.
    std::memcpy(address.sun_path, text.data(), std::min(text.size(), sizeof address.sun_path - 1));
    return place;
}

void setTimeouts(int fd, int seconds) {
    timeval timeout{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool sendAll(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        // send may take only part of the text, so the loop goes on from `sent`. MSG_NOSIGNAL turns
        // a peer that has hung up into an error return instead of a SIGPIPE.
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

} // namespace

SessionSocket::Listener::Listener(FileDescriptor fd, DeviceRoot::Parent place)
    : _fd(std::move(fd)), _place(std::move(place)) {}

SessionSocket::Listener::~Listener() {
    // Runs while _place still holds its directory open. A listener that was moved from must not
    // remove the file its successor serves, which relies on its _fd testing false.
    if (_fd) ::unlinkat(_place.directory.get(), _place.name.c_str(), 0);
}

std::optional<SessionSocket::Listener> SessionSocket::listen(const fs::path& root,
                                                             std::string& why) {
    const fs::path path = root / fs::path(kDevicePath).relative_path();
    sockaddr_un address;
    std::optional<DeviceRoot::Parent> place = placeIn(root, true, address, why);
    if (!place) return std::nullopt;
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        why = std::string("cannot make the request socket: ") + std::strerror(errno);
        return std::nullopt;
    }
    auto bindSocket = [&] {
        return ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    };
    bool bound = bindSocket();
    if (!bound && errno == EADDRINUSE) {
        // A socket nobody answers was left by a session that ended; one that answers is not ours.
        struct stat info;
        // A file here that is no socket counts as taken too: it is left alone and listen fails.
        FileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::fstatat(place->directory.get(), place->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) !=
                0 ||
            !S_ISSOCK(info.st_mode) ||
            ::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            why = "another device session runs on " + root.string() + " (" + path.string() + ")";
            return std::nullopt;
        }
        ::unlinkat(place->directory.get(), place->name.c_str(), 0);
        bound = bindSocket();
    }
    if (!bound) {
        why = "cannot listen at " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // From here the listener owns the file, so a failed listen below also removes it.
    Listener listener(std::move(fd), std::move(*place));
    if (::listen(listener.fd(), 8) != 0) {
        why = "cannot listen at " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return listener;
}

// Bytes after the newline in the same chunk are dropped, which suits one line per connection. An
// end of stream, an error or a timeout gives nullopt even when part of a line has arrived.
std::optional<std::string> SessionSocket::readLine(int fd, size_t limit) {
    std::string line;
    char chunk[512];
    while (line.size() <= limit) {
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        line.append(chunk, size_t(got));
        if (size_t end = line.find('\n'); end != std::string::npos) {
            line.resize(end);
            return line;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SessionSocket::request(const fs::path& root, const std::string& line,
                                                  int seconds, std::string& error) {
    // Cleared first, so that text left from an earlier call cannot make "no session runs" look
    // like a failure.
    error.clear();
    const fs::path path = root / fs::path(kDevicePath).relative_path();
    sockaddr_un address;
    std::string why;
    // No /var/run in the root: no session runs there.
    std::optional<DeviceRoot::Parent> place = placeIn(root, false, address, why);
    if (!place) return std::nullopt;
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // No socket, or one that a session left behind: no session runs.
        if (errno == ENOENT || errno == ECONNREFUSED) return std::nullopt;
        error = "cannot reach the device session at " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    setTimeouts(fd.get(), seconds);
    if (!sendAll(fd.get(), line + "\n")) {
        error = "the device session did not take the request";
        return std::nullopt;
    }
    std::optional<std::string> answer = readLine(fd.get(), 64 * 1024);
    if (!answer)
        error = "the device session did not answer within " + std::to_string(seconds) + " s";
    return answer;
}

} // namespace lumsim
