// PrivateChannel: a host's control channel on descriptors of its own.
//
// A host is started with its control channel on fd 0 (commands) and fd 1 (answers). Before it
// loads any tweak or bundle it calls take(): the channel moves to two new descriptors, which are
// close-on-exec and closed in the child of every fork(), fd 0 then reads /dev/null, and what
// anyone writes on fd 1 goes to the log (fd 2), line by line, each line prefixed
// "<name>[<pid>] stdout: ". So nothing a library prints can be read as an answer (nor as an
// event), and a child a library starts does not hold the channel open after the host is gone.
//
// Process-wide, once; main thread. The relay of fd 1 runs on a thread of its own, and what is
// left in it is written out at exit.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

class PrivateChannel {
public:
    PrivateChannel() = delete;

    // Moves the channel off fd 0 and 1. `name` is the host's (the log's prefix). Throws
    // std::system_error when a descriptor cannot be made; a second call does nothing.
    static void take(const std::string& name);

    // The channel's descriptors after take(): commands are read from input(), answers and events
    // written to output(). -1 before.
    static int input();
    static int output();

    // Writes `event` as one line on the channel at once, outside any command: what the device
    // session must learn while the host starts (DeviceSessionLink.h). Nothing before take() or
    // once the channel is gone.
    static void sendEvent(const nlohmann::json& event);
    // In a device session, tells it that `library` (a device path) is about to be loaded, or,
    // with an empty path, that nothing is loading any more: when the host dies meanwhile, the
    // session knows which library was loading. Nothing outside a session.
    static void announceLoading(const std::string& library);
};
