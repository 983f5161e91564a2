// A host's channel moved off fd 0 and 1: what is printed goes to the log after the host's name,
// the channel stays the host's own, and the child of a fork does not hold it.
#include <HostKit/PrivateChannel.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string readToEnd(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(n));
    return text;
}

void writeText(int fd, const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
}

// Runs in the child that stands for a host: answers on the channel what it saw.
[[noreturn]] void host() {
    PrivateChannel::take("Probe");
    const int in = PrivateChannel::input(), out = PrivateChannel::output();
    std::printf("printed by a library\n");
    (void)!::write(STDOUT_FILENO, "{\"ok\":true}\n", 12);
    char command[64] = {};
    const ssize_t got = ::read(in, command, sizeof command - 1);
    std::string answer = "command " + std::string(command, got > 0 ? size_t(got) : 0);
    // fd 0 is no channel any more.
    char byte;
    answer += "stdin " + std::to_string(::read(STDIN_FILENO, &byte, 1)) + "\n";
    const pid_t child = ::fork();
    if (child == 0) ::_exit(::fcntl(in, F_GETFD) < 0 && ::fcntl(out, F_GETFD) < 0 ? 0 : 1);
    int status = -1;
    ::waitpid(child, &status, 0);
    answer += "child without the channel " +
              std::string(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "yes" : "no") + "\n";
    // Both close-on-exec, so a program a library runs does not get them either.
    answer +=
        "close-on-exec " +
        std::string((::fcntl(in, F_GETFD) & FD_CLOEXEC) && (::fcntl(out, F_GETFD) & FD_CLOEXEC)
                        ? "yes"
                        : "no") +
        "\n";
    (void)!::write(out, answer.data(), answer.size());
    std::printf("unfinished");
    // exit, not _exit: what fd 1 still holds is written out at exit.
    std::exit(0);
}

TEST(PrivateChannelTest, PrintsAreLogAndTheChannelIsTheHostsOwn) {
    int in[2], out[2], err[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        host();
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    writeText(in[1], "hello\n");
    ::close(in[1]);
    const std::string answers = readToEnd(out[0]);
    const std::string log = readToEnd(err[0]);
    int status = -1;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);
    ::close(err[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(answers, "command hello\n"
                       "stdin 0\n"
                       "child without the channel yes\n"
                       "close-on-exec yes\n");
    const std::string prefix = "Probe[" + std::to_string(pid) + "] stdout: ";
    for (const std::string& line :
         {prefix + "printed by a library\n", prefix + "{\"ok\":true}\n", prefix + "unfinished\n"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
}

} // namespace
