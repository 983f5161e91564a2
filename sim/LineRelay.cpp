#include "LineRelay.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>

namespace lumsim {

namespace {

constexpr size_t kChunk = 64 * 1024;

// Blocking write of everything; false when the reader is gone.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Moves every complete line at the front of `pending` to the end of `out`.
void takeLines(std::string& pending, std::string& out) {
    size_t end = pending.rfind('\n');
    if (end == std::string::npos) return;
    out.append(pending, 0, end + 1);
    pending.erase(0, end + 1);
}

} // namespace

void LineRelay::run(int input, FileDescriptor toHost, int fromHost, int output,
                    const std::string& farewell) {
    // The host's stdin must never block us while the host is blocked writing to us.
    int flags = ::fcntl(toHost.get(), F_GETFL);
    if (flags >= 0) ::fcntl(toHost.get(), F_SETFL, flags | O_NONBLOCK);

    std::string inputPending;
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
                inputPending.append(chunk, size_t(got));
                takeLines(inputPending, toHostPending);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                if (!inputPending.empty()) toHostPending += inputPending + "\n";
                inputPending.clear();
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
                fromHostPending.append(chunk, size_t(got));
                takeLines(fromHostPending, lines);
            } else {
                lines = std::move(fromHostPending);
            }
            if (outputOpen && !lines.empty())
                outputOpen = writeAll(output, lines.data(), lines.size());
            if (got <= 0) break;
        }
    }
}

} // namespace lumsim
