#pragma once

#include <Foundation/DeviceRoot.h>

#include <filesystem>
#include <optional>
#include <string>

namespace lumsim {

// The running device session's request socket: a Unix stream socket at kDevicePath inside the
// device root, through which a device program (sbreload) asks the session to respring, as a
// device's own tools ask its launchd. One request line in, one answer line out, per connection.
// Reaching it needs write access to the root's /var/run, as changing the root's files does. The
// socket's folder is found inside the root as the device sees it (DeviceRoot), so a link in the
// root never puts the socket outside it, and a long root path is no obstacle.
class SessionSocket {
public:
    using FileDescriptor = foundation::FileDescriptor;

    static constexpr const char* kDevicePath = "/var/run/lumiora-session.sock";

    // A listening socket that removes its file when it goes. Movable, not copyable.
    class Listener {
    public:
        Listener(FileDescriptor fd, DeviceRoot::Parent place);
        Listener(Listener&&) = default;
        Listener& operator=(Listener&&) = delete;
        ~Listener();
        int fd() const { return _fd.get(); }

    private:
        FileDescriptor _fd;
        DeviceRoot::Parent _place;
    };

    // Listens at the socket of `root` (replacing the file a session that ended left there).
    // nullopt, with the reason in `why`, when it cannot: another session answers there, or the
    // system refuses.
    static std::optional<Listener> listen(const std::filesystem::path& root, std::string& why);

    // Sends `line` to the session running on `root` and returns its answer line (without its
    // newline), waiting at most `seconds`. nullopt with `error` empty when no session runs there;
    // nullopt with `error` set when the session could not be asked or did not answer.
    static std::optional<std::string> request(const std::filesystem::path& root,
                                              const std::string& line, int seconds,
                                              std::string& error);

    // Reads one line (at most `limit` bytes) from a connected socket, the newline dropped;
    // nullopt when it ends, errs or times out first.
    static std::optional<std::string> readLine(int fd, size_t limit);
};

} // namespace lumsim
