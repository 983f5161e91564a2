#include "DeviceSession.h"

#include "SimError.h"

#include <HostKit/DeviceSessionLink.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace lumsim {

namespace {

using FileDescriptor = foundation::FileDescriptor;

constexpr size_t kChunk = 64 * 1024;

const std::string kPing = R"({"cmd":"ping"})";
const std::string kSessionEnvironment = std::string(DeviceSessionLink::kSessionVariable) + "=1";

std::string errorLine(const std::string& message) {
    return nlohmann::json{{"ok", false}, {"error", message}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string okLine(nlohmann::json fields) {
    fields["ok"] = true;
    return fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void report(const std::string& message) {
    std::fprintf(stderr, "lumiora-sim: %s\n", message.c_str());
    std::fflush(stderr);
}

// The session cannot go on: not answered as a command's error, it ends the session.
class SessionFailure : public SimError {
public:
    using SimError::SimError;
};

bool isEvent(const nlohmann::json& line) {
    return line.is_object() && line.contains("event") && !line.contains("ok");
}

} // namespace

DeviceSession::DeviceSession(std::filesystem::path root, UIScreenProfile screen, int input,
                             int output)
    : _root(std::move(root)), _screen(screen), _input(input), _output(output) {}

DeviceSession::~DeviceSession() = default;

std::unique_ptr<DeviceSession::Host>
DeviceSession::startHost(const std::string& devicePath, const std::string& bundle,
                         const std::vector<std::string>& environment) {
    auto host = std::make_unique<Host>(Host{
        HostProcess::start(_root, devicePath, _screen, environment), bundle, Clock::now(), {}});
    return host;
}

void DeviceSession::startSpringBoard(bool safeMode) {
    _safeMode = safeMode;
    const std::string safe =
        std::string(DeviceSessionLink::kSafeModeVariable) + (safeMode ? "=1" : "=0");
    try {
        _springBoard = startHost(kSpringBoardPath, kSpringBoardBundle, {kSessionEnvironment, safe});
    } catch (const SimError& error) {
        // Without a home screen there is no device to run.
        throw SessionFailure(error.what(), error.exitCode());
    }
    // The home screen is in front of a new SpringBoard; applications wait in the background.
    _frontmost = kSpringBoardBundle;
    // Answered once it has injected its tweaks and shown the home screen: the command that
    // started it is answered after that.
    if (!request(*_springBoard, kPing).answer || !applyAppearance(*_springBoard))
        onDeath(*_springBoard);
}

DeviceSession::Host& DeviceSession::foreground() {
    auto it = _apps.find(_frontmost);
    return it != _apps.end() ? *it->second : *_springBoard;
}

DeviceSession::Host* DeviceSession::hostOf(pid_t pid) {
    if (_springBoard && _springBoard->process.pid() == pid) return _springBoard.get();
    for (auto& [bundle, host] : _apps)
        if (host->process.pid() == pid) return host.get();
    return nullptr;
}

int DeviceSession::run() {
    std::signal(SIGPIPE, SIG_IGN);
    startSpringBoard(false);
    std::string why;
    if (std::optional<SessionSocket::Listener> requests = SessionSocket::listen(_root, why))
        _requests.emplace(std::move(*requests));
    else
        report("no respring requests from device programs: " + why);

    std::string pending;
    size_t scanned = 0;
    bool discarding = false;
    bool inputOpen = true;
    char chunk[kChunk];
    while (inputOpen && !_quit) {
        std::vector<pollfd> fds;
        std::vector<pid_t> owners;
        fds.push_back({_input, POLLIN, 0});
        owners.push_back(-1);
        fds.push_back({_springBoard->process.output(), POLLIN, 0});
        owners.push_back(_springBoard->process.pid());
        for (auto& [bundle, host] : _apps) {
            fds.push_back({host->process.output(), POLLIN, 0});
            owners.push_back(host->process.pid());
        }
        if (_requests) {
            fds.push_back({_requests->fd(), POLLIN, 0});
            owners.push_back(-1);
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw SimError(std::string("cannot wait for input: ") + std::strerror(errno));
        }
        // Hosts first: a death noticed now is handled before the next command reaches it.
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            if (Host* host = hostOf(owners[i])) drainIdle(*host);
        }
        if (_requests && fds.back().fd == _requests->fd() && fds.back().revents != 0)
            answerRequest();
        if (fds[0].revents == 0) continue;

        ssize_t got = ::read(_input, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            inputOpen = false;
            // A last line without its newline still counts.
            if (!pending.empty() && !discarding) writeOutput(handleLine(pending));
            break;
        }
        pending.append(chunk, size_t(got));
        // Only the new bytes are searched for the end of a line.
        size_t start = 0;
        for (size_t end; !_quit && (end = pending.find('\n', scanned)) != std::string::npos;) {
            std::string line = pending.substr(start, end - start);
            start = end + 1;
            scanned = start;
            if (discarding) {
                discarding = false;
                writeOutput(errorLine("line too long (limit 1 MiB)"));
                continue;
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            writeOutput(handleLine(line));
        }
        pending.erase(0, start);
        scanned = pending.size();
        if (pending.size() > kMaxLineBytes) {
            discarding = true;
            pending.clear();
            scanned = 0;
        }
    }
    stopAll();
    return 0;
}

std::string DeviceSession::handleLine(const std::string& line) {
    nlohmann::json command = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (command.is_object()) {
        try {
            if (std::optional<nlohmann::json> answer = handleSessionCommand(command))
                return okLine(std::move(*answer));
        } catch (const SessionFailure&) {
            throw;
        } catch (const SimError& error) {
            return errorLine(error.what());
        }
    }
    return routeToForeground(line);
}

std::optional<nlohmann::json> DeviceSession::handleSessionCommand(const nlohmann::json& command) {
    auto cmd = command.find("cmd");
    if (cmd == command.end() || !cmd->is_string()) return std::nullopt;
    const std::string& name = cmd->get_ref<const std::string&>();
    if (name == "frontmost")
        return nlohmann::json{{"bundle", _frontmost}, {"pid", foreground().process.pid()}};
    if (name == "open-app") {
        auto bundle = command.find("bundle");
        if (bundle == command.end() || !bundle->is_string() ||
            bundle->get_ref<const std::string&>().empty())
            throw SimError("\"bundle\" must be a bundle identifier string");
        return openApplication(bundle->get<std::string>());
    }
    if (name == "home") {
        goHome();
        return nlohmann::json::object();
    }
    if (name == "respring") return respring();
    if (name == "appearance") return setAppearance(command);
    if (name == "quit") {
        _quit = true;
        return nlohmann::json::object();
    }
    return std::nullopt;
}

std::string DeviceSession::routeToForeground(const std::string& line) {
    Host& host = foreground();
    Reply reply = request(host, line);
    if (!reply.answer) {
        const std::string name = host.process.name();
        onDeath(host);
        return errorLine(name + " ended before it answered");
    }
    handleEvents(reply.events);
    return *reply.answer;
}

DeviceSession::Reply DeviceSession::request(Host& host, const std::string& line) {
    Reply reply;
    const std::string text = line + "\n";
    if (host.process.input() < 0 || !FileDescriptor::writeAll(host.process.input(), text))
        return reply;
    while (std::optional<std::string> next = readHostLine(host, true)) {
        nlohmann::json parsed = nlohmann::json::parse(*next, nullptr, false);
        if (isEvent(parsed)) {
            reply.events.push_back(std::move(parsed));
            continue;
        }
        reply.answer = std::move(next);
        break;
    }
    return reply;
}

std::optional<std::string> DeviceSession::readHostLine(Host& host, bool wait) {
    char chunk[kChunk];
    size_t scanned = 0;
    for (;;) {
        const size_t end = host.pending.find('\n', scanned);
        if (end != std::string::npos) {
            std::string line = host.pending.substr(0, end);
            host.pending.erase(0, end + 1);
            return line;
        }
        scanned = host.pending.size();
        if (host.outputEnded) return std::nullopt;
        if (!wait) {
            pollfd fd{host.process.output(), POLLIN, 0};
            if (::poll(&fd, 1, 0) <= 0) return std::nullopt;
        }
        const ssize_t got = ::read(host.process.output(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            host.outputEnded = true;
            continue;
        }
        host.pending.append(chunk, size_t(got));
    }
}

void DeviceSession::drainIdle(Host& host) {
    const pid_t pid = host.process.pid();
    std::vector<nlohmann::json> events;
    while (std::optional<std::string> line = readHostLine(host, false)) {
        nlohmann::json parsed = nlohmann::json::parse(*line, nullptr, false);
        if (isEvent(parsed)) events.push_back(std::move(parsed));
    }
    const bool ended = host.outputEnded;
    handleEvents(events);
    if (ended)
        if (Host* still = hostOf(pid)) onDeath(*still);
}

void DeviceSession::handleEvents(const std::vector<nlohmann::json>& events) {
    for (const nlohmann::json& event : events) {
        if (event.value("event", "") == DeviceSessionLink::kHomeEvent) {
            goHome();
            continue;
        }
        if (event.value("event", "") != DeviceSessionLink::kOpenApplicationEvent) continue;
        const auto bundle = event.find("bundle");
        if (bundle == event.end() || !bundle->is_string()) continue;
        try {
            openApplication(bundle->get<std::string>());
        } catch (const SessionFailure&) {
            throw;
        } catch (const SimError& error) {
            report(error.what());
        }
    }
}

nlohmann::json DeviceSession::openApplication(const std::string& bundle) {
    if (bundle == kSpringBoardBundle) {
        goHome();
        return {{"bundle", _frontmost}, {"pid", foreground().process.pid()}};
    }
    std::optional<std::string> hostPath = ApplicationRegistry::scan(_root).hostPath(bundle);
    if (hostPath && _apps.find(bundle) == _apps.end()) {
        std::unique_ptr<Host> host = startHost(*hostPath, bundle, {kSessionEnvironment});
        if (!request(*host, kPing).answer || !applyAppearance(*host)) {
            const HostExit exit = host->process.wait();
            throw SimError(host->process.name() + " ended at its start: " + exit.describe());
        }
        _apps.emplace(bundle, std::move(host));
    }
    if (!tellSpringBoard({{"cmd", "open-app"}, {"bundle", bundle}}))
        throw SimError("SpringBoard ended while it opened " + bundle);
    _frontmost = bundle;
    return {{"bundle", _frontmost}, {"pid", foreground().process.pid()}};
}

nlohmann::json DeviceSession::setAppearance(const nlohmann::json& command) {
    const std::string line = command.dump();
    // The foreground host checks the command; the others take what it took.
    Host& front = foreground();
    const std::string frontName = front.process.name();
    Reply reply = request(front, line);
    if (!reply.answer) {
        onDeath(front);
        throw SimError(frontName + " ended before it answered");
    }
    const nlohmann::json answer = nlohmann::json::parse(*reply.answer, nullptr, false);
    if (!answer.is_object() || !answer.value("ok", false))
        throw SimError(answer.is_object() ? answer.value("error", "refused") : "unreadable answer");
    _appearance = line;
    std::vector<pid_t> others;
    if (&front != _springBoard.get()) others.push_back(_springBoard->process.pid());
    for (const auto& [bundle, host] : _apps)
        if (host.get() != &front) others.push_back(host->process.pid());
    for (pid_t pid : others)
        if (Host* host = hostOf(pid); host && !request(*host, line).answer) onDeath(*host);
    handleEvents(reply.events);
    return nlohmann::json::object();
}

bool DeviceSession::applyAppearance(Host& host) {
    return !_appearance || request(host, *_appearance).answer.has_value();
}

void DeviceSession::goHome() {
    if (_frontmost == kSpringBoardBundle) return;
    _frontmost = kSpringBoardBundle;
    tellSpringBoard({{"cmd", "home"}});
}

bool DeviceSession::tellSpringBoard(const nlohmann::json& command) {
    Reply reply = request(*_springBoard, command.dump());
    if (!reply.answer) {
        onDeath(*_springBoard);
        return false;
    }
    return true;
}

nlohmann::json DeviceSession::respring() {
    stop(*_springBoard);
    _earlyDeaths = 0;
    startSpringBoard(false);
    return {{"pid", _springBoard->process.pid()}};
}

void DeviceSession::onDeath(Host& host) {
    const HostExit exit = host.process.wait();
    report(host.process.endedLine(exit));
    if (&host != _springBoard.get()) {
        const std::string bundle = host.bundleIdentifier;
        _apps.erase(bundle);
        if (_frontmost == bundle) goHome();
        return;
    }
    const bool early = Clock::now() - host.started < kEarlyDeath;
    _earlyDeaths = early ? _earlyDeaths + 1 : 0;
    if (_earlyDeaths >= kEarlyDeathsToGiveUp)
        throw SessionFailure("SpringBoard died " + std::to_string(_earlyDeaths) +
                             " times in a row at its start; giving up");
    const bool safeMode = _safeMode || _earlyDeaths >= kEarlyDeathsForSafeMode;
    if (safeMode && !_safeMode)
        report("SpringBoard died twice within 30 s of its start: starting it in safe mode "
               "(nothing injected) until the next respring");
    startSpringBoard(safeMode);
    // The home screen is in front again; applications that still run stay in the background.
}

void DeviceSession::stop(Host& host) {
    if (host.process.input() >= 0) {
        const std::string quit = "{\"cmd\":\"quit\"}\n";
        FileDescriptor::writeAll(host.process.input(), quit);
        host.process.closeInput();
    }
    const Clock::time_point deadline = Clock::now() + kQuitGrace;
    char chunk[kChunk];
    while (!host.outputEnded) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{host.process.output(), POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&fd, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            report(host.process.name() + " (pid " + std::to_string(host.process.pid()) +
                   ") did not quit within " + std::to_string(kQuitGrace.count()) +
                   " s: killing it");
            host.process.kill(SIGKILL);
            break;
        }
        ssize_t got = ::read(host.process.output(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) host.outputEnded = true;
    }
    host.process.wait();
}

void DeviceSession::stopAll() {
    for (auto& [bundle, host] : _apps)
        stop(*host);
    _apps.clear();
    if (_springBoard) stop(*_springBoard);
}

void DeviceSession::answerRequest() {
    FileDescriptor connection(::accept4(_requests->fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) return;
    // A client that sends nothing cannot hold up the session for long.
    timeval timeout{2, 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::optional<std::string> line = SessionSocket::readLine(connection.get(), 4096);
    if (!line) return;
    nlohmann::json command = nlohmann::json::parse(*line, nullptr, false);
    const bool respring =
        command.is_object() && command.contains("cmd") && command["cmd"] == "respring";
    const std::string answer =
        respring ? handleLine(*line)
                 : errorLine("the request socket takes {\"cmd\":\"respring\"} only");
    const std::string text = answer + "\n";
    FileDescriptor::writeAll(connection.get(), text);
}

void DeviceSession::writeOutput(const std::string& line) {
    if (!_outputOpen) return;
    const std::string text = line + "\n";
    _outputOpen = FileDescriptor::writeAll(_output, text);
}

} // namespace lumsim
