#include "LineRelay.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace lumsim {

namespace {

constexpr size_t kChunk = 64 * 1024;

// Appends `chunk` to `pending` and moves every complete line at its front to the end of `out`.
// Only the new bytes are searched for the last newline, so a long line costs its length once.
void takeLines(std::string& pending, std::string_view chunk, std::string& out) {
    const void* last = ::memrchr(chunk.data(), '\n', chunk.size());
    if (!last) {
        pending.append(chunk);
        return;
    }
    const size_t end = static_cast<size_t>(static_cast<const char*>(last) - chunk.data()) + 1;
    out += pending;
    out.append(chunk.data(), end);
    pending.assign(chunk.data() + end, chunk.size() - end);
}

// A line for the host as it is passed on: a line above the limit is cut to one byte over it, so
// that the host answers it (LineReader::kTooLongMessage) in its turn among the others.
void passOn(const LineReader::Line& line, std::string& out) {
    out += line.text;
    out += '\n';
}

} // namespace

void LineRelay::run(int input, FileDescriptor toHost, int fromHost, int output,
                    const std::string& farewell) {
    // The host's stdin must never block us while the host is blocked writing to us.
    int flags = ::fcntl(toHost.get(), F_GETFL);
    if (flags >= 0) ::fcntl(toHost.get(), F_SETFL, flags | O_NONBLOCK);

    LineReader inputLines(kMaxLineBytes);
    std::string toHostPending;
    std::string fromHostPending;
    bool inputOpen = true;
    bool outputOpen = true;
    char chunk[kChunk];

    for (;;) {
        pollfd fds[3];
        nfds_t count = 0;
        int inputSlot = -1, toHostSlot = -1;
        if (inputOpen && toHost && toHostPending.size() < kMaxPending) {
            inputSlot = int(count);
            fds[count++] = {input, POLLIN, 0};
        }
        if (toHost && !toHostPending.empty()) {
            toHostSlot = int(count);
            fds[count++] = {toHost.get(), POLLOUT, 0};
        }
        int fromHostSlot = int(count);
        fds[count++] = {fromHost, POLLIN, 0};

        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }

        if (inputSlot >= 0 && fds[inputSlot].revents != 0) {
            ssize_t got = ::read(input, chunk, sizeof chunk);
            if (got > 0) {
                for (const LineReader::Line& line : inputLines.feed({chunk, size_t(got)}))
                    passOn(line, toHostPending);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                if (std::optional<LineReader::Line> last = inputLines.finish())
                    passOn(*last, toHostPending);
                toHostPending += farewell + "\n";
                inputOpen = false;
            }
        }

        if (toHostSlot >= 0 && fds[toHostSlot].revents != 0) {
            ssize_t written = ::write(toHost.get(), toHostPending.data(), toHostPending.size());
            if (written > 0) {
                toHostPending.erase(0, size_t(written));
            } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
                // The host closed its stdin: nothing more can reach it.
                toHost.reset();
                toHostPending.clear();
            }
        }
        if (!inputOpen && toHostPending.empty()) toHost.reset();

        if (fds[fromHostSlot].revents != 0) {
            ssize_t got = ::read(fromHost, chunk, sizeof chunk);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            std::string lines;
            if (got > 0) {
                takeLines(fromHostPending, {chunk, size_t(got)}, lines);
            } else {
                lines = std::move(fromHostPending);
            }
            if (outputOpen && !lines.empty()) outputOpen = FileDescriptor::writeAll(output, lines);
            if (got <= 0) break;
        }
    }
}

} // namespace lumsim
