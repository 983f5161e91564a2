#pragma once

#include <Foundation/FileDescriptor.h>

#include <HostKit/LineReader.h>

#include <string>

namespace lumsim {

// Relays a host's control channel line by line between lumiora-sim's own streams and the
// host's pipes, in both directions at once (neither side can stall the other). A line is
// passed on only when complete; a last line without a newline is passed on at its end (one
// from the input gets a newline added). Each byte is scanned once. A line from the input above
// kMaxLineBytes is passed on cut to one byte over the limit (LineReader), so the host answers
// it as too long in its turn and the relay never holds more of it.
class LineRelay {
public:
    using FileDescriptor = foundation::FileDescriptor;

    // Lines waiting for the host beyond this stop the reading of `input` until it catches up.
    static constexpr size_t kMaxPending = 1 << 20;
    static constexpr size_t kMaxLineBytes = LineReader::kMaxLineBytes;

    // Copies lines from `input` to `toHost` and from `fromHost` to `output` until `fromHost`
    // ends. When `input` ends, sends `farewell` and a newline to the host and closes `toHost`.
    // `input`, `fromHost` and `output` are borrowed; `toHost` is taken and closed by the time
    // this returns. A host that stops reading, or an `output` that is gone, does not end the
    // relay: what cannot be delivered is dropped. SIGPIPE must be ignored by the caller.
    // Runs on the calling thread, blocking.
    static void run(int input, FileDescriptor toHost, int fromHost, int output,
                    const std::string& farewell);
};

} // namespace lumsim
