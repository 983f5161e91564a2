#include "LineRelay.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace lumsim {
namespace {

using FileDescriptor = LineRelay::FileDescriptor;

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read = FileDescriptor(fds[0]);
        write = FileDescriptor(fds[1]);
    }
};

std::string readAll(int fd) {
    std::string text;
    char chunk[65536];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, size_t(n));
    return text;
}

// Both ends of a relay with a host played by a thread, and the user's side played by pipes.
class LineRelayTest : public ::testing::Test {
protected:
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

    // Runs the relay with `userInput` on its input while `host` plays the host on the host's
    // ends of the pipes; returns what reached the user's output.
    template <typename Host>
    std::string relay(const std::string& userInput, Host host) {
        Pipe input, toHost, fromHost, output;
        std::thread user([&] {
            FileDescriptor::writeAll(input.write.get(), userInput);
            input.write.reset();
        });
        std::thread hostThread([&] { host(std::move(toHost.read), std::move(fromHost.write)); });
        std::string received;
        std::thread reader([&] { received = readAll(output.read.get()); });
        LineRelay::run(input.read.get(), std::move(toHost.write), fromHost.read.get(),
                       output.write.get(), "BYE");
        output.write.reset();
        // A user still writing into a relay that has ended gets EPIPE instead of waiting.
        input.read.reset();
        user.join();
        hostThread.join();
        reader.join();
        return received;
    }
};

TEST_F(LineRelayTest, PassesLinesBothWaysAndSaysFarewellWhenInputEnds) {
    std::string hostGot;
    std::string out = relay("one\ntwo\nunfinished", [&](FileDescriptor in, FileDescriptor out) {
        hostGot = readAll(in.get());
        FileDescriptor::writeAll(out.get(), "answer 1\nanswer 2\nlast without newline");
    });
    EXPECT_EQ(hostGot, "one\ntwo\nunfinished\nBYE\n");
    EXPECT_EQ(out, "answer 1\nanswer 2\nlast without newline");
}

TEST_F(LineRelayTest, EndsWhenTheHostEndsItsOutputEvenIfInputStaysOpen) {
    Pipe input, toHost, fromHost, output;
    std::thread host([&] {
        char c;
        // Answers the first line, then leaves without waiting for the input to end.
        while (::read(toHost.read.get(), &c, 1) == 1 && c != '\n')
            continue;
        FileDescriptor::writeAll(fromHost.write.get(), "done\n");
        fromHost.write.reset();
    });
    FileDescriptor::writeAll(input.write.get(), "hello\n");
    LineRelay::run(input.read.get(), std::move(toHost.write), fromHost.read.get(),
                   output.write.get(), "BYE");
    host.join();
    output.write.reset();
    EXPECT_EQ(readAll(output.read.get()), "done\n");
}

TEST_F(LineRelayTest, HostFloodingItsOutputBeforeReadingDoesNotDeadlock) {
    // Each side writes far more than a pipe holds before it reads anything: a relay that
    // blocked on either write would never finish.
    std::string request;
    for (int i = 0; i < 40000; ++i)
        request += "request line " + std::to_string(i) + "\n";
    std::string flood;
    for (int i = 0; i < 40000; ++i)
        flood += "answer line " + std::to_string(i) + "\n";
    std::string hostGot;
    std::string out = relay(request, [&](FileDescriptor in, FileDescriptor out) {
        FileDescriptor::writeAll(out.get(), flood);
        hostGot = readAll(in.get());
        FileDescriptor::writeAll(out.get(), "end\n");
    });
    EXPECT_EQ(hostGot, request + "BYE\n");
    EXPECT_EQ(out, flood + "end\n");
}

TEST_F(LineRelayTest, HostThatStopsReadingStillGetsItsAnswersRelayed) {
    std::string request(200000, 'x');
    request += "\n";
    std::string out = relay(request, [&](FileDescriptor in, FileDescriptor out) {
        in.reset();
        FileDescriptor::writeAll(out.get(), "still here\n");
    });
    EXPECT_EQ(out, "still here\n");
}

TEST_F(LineRelayTest, ALineAboveTheLimitReachesTheHostCutJustOverIt) {
    // 8 MiB in one line, arriving in 64 KiB chunks: the host gets one byte over the limit and
    // the newline, then the next line whole.
    const std::string huge(8 * LineRelay::kMaxLineBytes, 'x');
    const std::string atLimit(LineRelay::kMaxLineBytes, 'y');
    std::string hostGot;
    relay(huge + "\n" + atLimit + "\n{\"cmd\":\"dump\"}\n",
          [&](FileDescriptor in, FileDescriptor) { hostGot = readAll(in.get()); });
    EXPECT_EQ(hostGot, std::string(LineRelay::kMaxLineBytes + 1, 'x') + "\n" + atLimit +
                           "\n{\"cmd\":\"dump\"}\nBYE\n");
}

} // namespace
} // namespace lumsim
