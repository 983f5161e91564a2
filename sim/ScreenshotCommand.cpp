/*
 * Takes one screenshot by writing all commands to a memory file before the host starts, running
 * the host to its end, then reading its answers from a second file. The answers are checked in
 * order and counted, since a host that dies early leaves too few. The exit status decides nothing
 * here; it only appears in the message about missing answers.
 */
#include "ScreenshotCommand.h"

#include "HostLauncher.h"
#include "SimError.h"

#include <Foundation/FileDescriptor.h>

#include <nlohmann/json.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace lumsim {

namespace {

using FileDescriptor = foundation::FileDescriptor;

// An anonymous in-memory file: the host's commands are read from one, its answers written to
// another, so the relay needs no pipes that could fill.
FileDescriptor memoryFile(const char* name) {
    FileDescriptor fd(::memfd_create(name, MFD_CLOEXEC));
    if (!fd) throw SimError(std::string("cannot make a scratch file: ") + std::strerror(errno));
    return fd;
}

// Writes through a descriptor shared with the host move the common offset, so reading first goes
// back to 0.
std::string readAll(int fd) {
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    return text;
}

} // namespace

void ScreenshotCommand::run(const std::filesystem::path& root, const std::string& devicePath,
                            const UIScreenProfile& screen, std::optional<int> page,
                            const std::filesystem::path& output) {
    std::string commands;
    // Goes ahead of the screenshot, so that the page is showing when the picture is taken.
    if (page) commands += nlohmann::json{{"cmd", "page"}, {"index", *page}}.dump() + "\n";
    commands +=
        nlohmann::json{{"cmd", "screenshot"}, {"path", std::filesystem::absolute(output).string()}}
            .dump() +
        "\n";

    FileDescriptor input = memoryFile("lumiora-sim-commands");
    if (::write(input.get(), commands.data(), commands.size()) != ssize_t(commands.size()))
        throw SimError(std::string("cannot write the host's commands: ") + std::strerror(errno));
    ::lseek(input.get(), 0, SEEK_SET);
    FileDescriptor answers = memoryFile("lumiora-sim-answers");

    const int status = HostLauncher::run(root, devicePath, screen, input.get(), answers.get());

    std::istringstream lines(readAll(answers.get()));
    int answered = 0;
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
        // Stray output that is not a JSON object is passed over and not counted as an answer.
        if (answer.is_discarded() || !answer.is_object()) continue;
        ++answered;
        if (answer.value("ok", false) != true)
            throw SimError(answer.value("error", std::string("the host refused a command")));
    }
    // Page, screenshot and the closing quit each answer once.
    const int expected = (page ? 1 : 0) + 2;
    // With a page three answers are due, without one two.
    if (answered < expected)
        throw SimError("the host ended before it answered (exit status " + std::to_string(status) +
                       ")");
}

} // namespace lumsim
