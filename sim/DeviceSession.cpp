/*
 * Runs the hosts of one device from a single thread: run() polls the input, each host's output and
 * death descriptor and the request socket, and turns each finished input line into one answer
 * through handleLine(). Commands reach a host through request(), which sends a line and reads
 * until the first line that is not an event; a reply without an answer means the host is lost, and
 * the caller hands it to onDeath(). Handling a death or an event can start, stop or destroy other
 * hosts, so code that loops over hosts keeps pids and looks them up again with hostOf().
 * SpringBoard is started again by ensureSpringBoard(), not at the place where its death is
 * noticed. SessionFailure passes through the handlers of ordinary SimErrors and ends the session.
 */
#include "DeviceSession.h"

#include "SimError.h"

#include <HostKit/DeviceSessionLink.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace lumsim {

namespace {

using FileDescriptor = foundation::FileDescriptor;

// Size of one read, not a limit on a line: lines longer than this are put together in the
// `pending` strings.
constexpr size_t kChunk = 64 * 1024;

// Sent to a new host to wait for its first answer, and to a running application to find out
// whether it still answers before it is brought back.
const std::string kPing = R"({"cmd":"ping"})";
const std::string kSessionEnvironment = std::string(DeviceSessionLink::kSessionVariable) + "=1";

// Indent -1 keeps the JSON on one line, as the protocol needs. Bytes that are not valid UTF-8,
// which a path in a message may hold, are replaced; the library's default would throw here.
std::string errorLine(const std::string& message) {
    return nlohmann::json{{"ok", false}, {"error", message}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// `fields` must be an object (or null, which becomes one): indexing another kind of value by a key
// throws.
std::string okLine(nlohmann::json fields) {
    fields["ok"] = true;
    return fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Goes to stderr, so that the output carries answer lines only.
void report(const std::string& message) {
    std::fprintf(stderr, "lumiora-sim: %s\n", message.c_str());
    std::fflush(stderr);
}

// The session cannot go on: not answered as a command's error, it ends the session.
class SessionFailure : public SimError {
public:
    using SimError::SimError;
};

// A line with both "event" and "ok" is an answer. So is text that does not parse: its discarded
// value is not an object.
bool isEvent(const nlohmann::json& line) {
    return line.is_object() && line.contains("event") && !line.contains("ok");
}

// The signals a crash ends a process with; SIGKILL and SIGTERM come from outside.
bool isCrashSignal(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGABRT || signal == SIGILL ||
           signal == SIGFPE || signal == SIGTRAP;
}

std::string pidOf(const HostProcess& process) {
    return process.name() + " (pid " + std::to_string(process.pid()) + ")";
}

// Timeout for poll: 1.5 ms left is cut to 1 and becomes 2, and a deadline already past gives 0,
// with which poll looks without waiting. The cap of 2^30 ms, about 12 days, keeps the value inside
// an int.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Rounded up, so a wait never ends a moment before its deadline and spins.
    return left.count() <= 0 ? 0 : int(std::min<int64_t>(left.count() + 1, 1 << 30));
}

} // namespace

// Only stores its arguments; the first process starts in run(). The two descriptors stay the
// caller's: the session does not close them.
DeviceSession::DeviceSession(std::filesystem::path root, UIScreenProfile screen, int input,
                             int output, SessionDeadlines deadlines)
    : _root(std::move(root)), _screen(screen), _input(input), _output(output),
      _deadlines(deadlines) {}

DeviceSession::~DeviceSession() = default;

// The new host is in neither _springBoard nor _apps yet; the caller stores it. Safe mode is passed
// in the environment, so a change of _safeMode reaches only the hosts started after it.
std::unique_ptr<DeviceSession::Host>
DeviceSession::startHost(const std::string& devicePath, const std::string& bundle,
                         std::vector<std::string> environment) {
    environment.push_back(kSessionEnvironment);
    environment.push_back(std::string(DeviceSessionLink::kSafeModeVariable) +
                          (_safeMode ? "=1" : "=0"));
    // Only SpringBoard shows the banner, so only it is told the library and the host that led to
    // safe mode.
    if (_safeMode && bundle == kSpringBoardBundle) {
        environment.push_back(std::string(DeviceSessionLink::kSafeModeLibraryVariable) + "=" +
                              _safeModeLibrary);
        environment.push_back(std::string(DeviceSessionLink::kSafeModeHostVariable) + "=" +
                              _safeModeHost);
    }
    // The values follow the order of Host's fields. Braced values are evaluated left to right, so
    // `started` is taken after the process was launched, and onDeath measures kEarlyDeath from
    // there.
    auto host =
        std::make_unique<Host>(Host{HostProcess::start(_root, devicePath, _screen, environment),
                                    bundle,
                                    Clock::now(),
                                    {},
                                    false,
                                    false,
                                    {},
                                    Ending::ByItself});
    // The session reads what is there and never blocks on a host that has died meanwhile.
    const int flags = ::fcntl(host->process.output(), F_GETFL);
    ::fcntl(host->process.output(), F_SETFL, flags | O_NONBLOCK);
    return host;
}

// Once this returns, _springBoard is not null. It leaves otherwise only by an exception, such as
// the SessionFailure onDeath throws at the last permitted death.
void DeviceSession::ensureSpringBoard() {
    // Each start that fails is a death counted by onDeath, which gives up in the end.
    while (!_springBoard)
        startSpringBoard();
}

void DeviceSession::startSpringBoard() {
    try {
        _springBoard = startHost(kSpringBoardPath, kSpringBoardBundle, {});
    } catch (const SimError& error) {
        // Without a home screen there is no device to run.
        throw SessionFailure(error.what(), error.exitCode());
    }
    // The home screen is in front of a new SpringBoard; applications wait in the background.
    _frontmost = kSpringBoardBundle;
    // Answered once it has injected its tweaks and shown the home screen: the command that
    // started it is answered after that.
    Reply reply = request(*_springBoard, kPing);
    // Ping and settings share `reply`, so a death in either step ends in the same onDeath call
    // below.
    if (reply.answer) reply = applyAppearance(*_springBoard);
    if (!reply.answer) onDeath(*_springBoard);
}

// An application without a host of its own is not in _apps, so SpringBoard, which draws its
// screen, is the process in front. The reference is good until the next call that may handle a
// death.
DeviceSession::Host& DeviceSession::foreground() {
    auto it = _apps.find(_frontmost);
    if (it != _apps.end()) return *it->second;
    ensureSpringBoard();
    return *_springBoard;
}

// Null for a host already forgotten, and for the -1 that run() stores beside descriptors that
// belong to no host.
DeviceSession::Host* DeviceSession::hostOf(pid_t pid) {
    if (_springBoard && _springBoard->process.pid() == pid) return _springBoard.get();
    for (auto& [bundle, host] : _apps)
        if (host->process.pid() == pid) return host.get();
    return nullptr;
}

// Pids are collected first, since drainIdle can erase from _apps, open applications or stop
// SpringBoard, which would break a loop over the map.
void DeviceSession::reapEnded() {
    HostProcess::takeDeathNotices();
    std::vector<pid_t> ended;
    if (_springBoard && _springBoard->process.poll()) ended.push_back(_springBoard->process.pid());
    for (auto& [bundle, host] : _apps)
        if (host->process.poll()) ended.push_back(host->process.pid());
    for (pid_t pid : ended)
        if (Host* host = hostOf(pid)) drainIdle(*host);
}

int DeviceSession::run() {
    // Writing to a host or client that has gone must fail with an error that the caller sees; the
    // signal's default action would end the session.
    std::signal(SIGPIPE, SIG_IGN);
    // Outside the loop's try blocks: a failure at this first start leaves run() as an exception,
    // not as the return value 1.
    ensureSpringBoard();
    std::string why;
    // The session works without the socket; a failure to open it is reported and costs only the
    // respring requests.
    if (std::optional<SessionSocket::Listener> requests = SessionSocket::listen(_root, why))
        _requests.emplace(std::move(*requests));
    else
        report("no respring requests from device programs: " + why);

    // `pending` holds the unfinished line and `scanned` how much of it is known to have no
    // newline. After "ab", scanned is 2; when "c\nd" follows, the search starts at 2, finds the
    // newline at 3, yields "abc" and leaves "d" with scanned 1. `discarding` is set while the rest
    // of an overlong line is being skipped.
    std::string pending;
    size_t scanned = 0;
    bool discarding = false;
    bool inputOpen = true;
    char chunk[kChunk];
    while (inputOpen && !_quit && !_gaveUp) {
        try {
            reapEnded();
            ensureSpringBoard();
        } catch (const SessionFailure& failure) {
            _gaveUp = failure.what();
            break;
        }
        // Built anew each turn, because the set of hosts changes. `owners` runs parallel to `fds`;
        // the input is at index 0 and the request socket, when there is one, comes last.
        std::vector<pollfd> fds;
        std::vector<pid_t> owners;
        fds.push_back({_input, POLLIN, 0});
        owners.push_back(-1);
        auto watch = [&](Host& host) {
            // An output at its end stays ready for ever and would make every poll return at once.
            if (!host.outputEnded) {
                fds.push_back({host.process.output(), POLLIN, 0});
                owners.push_back(host.process.pid());
            }
            // Watched besides the output, because a child the host forked can keep the output open
            // after the host has died.
            fds.push_back({host.process.deathDescriptor(), POLLIN, 0});
            owners.push_back(host.process.pid());
        };
        watch(*_springBoard);
        for (auto& [bundle, host] : _apps)
            watch(*host);
        if (_requests) {
            fds.push_back({_requests->fd(), POLLIN, 0});
            owners.push_back(-1);
        }
        // No timeout: no command is in flight here, and whatever needs the session next wakes one
        // of these descriptors.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw SimError(std::string("cannot wait for input: ") + std::strerror(errno));
        }
        try {
            // Hosts first: a death noticed now is handled before the next command reaches it.
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                // Looked up by pid: a host has up to two entries here, and handling the first, or
                // another host, may already have removed it.
                if (Host* host = hostOf(owners[i])) drainIdle(*host);
            }
            reapEnded();
        } catch (const SessionFailure& failure) {
            _gaveUp = failure.what();
            break;
        }
        if (_requests && fds.back().fd == _requests->fd() && fds.back().revents != 0)
            answerRequest();
        // Tested against zero and not POLLIN alone, so that a hang-up also leads to the read that
        // notices the end of the input.
        if (fds[0].revents == 0) continue;

        ssize_t got = ::read(_input, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A read error ends the session the same way as the end of the input.
        if (got <= 0) {
            inputOpen = false;
            // A last line without its newline still counts.
            if (!pending.empty() && !discarding) writeOutput(handleLine(pending));
            break;
        }
        pending.append(chunk, size_t(got));
        // Only the new bytes are searched for the end of a line.
        size_t start = 0;
        // _quit and _gaveUp are tested before each line, so lines that arrived in the same read
        // after a "quit" are not carried out.
        for (size_t end;
             !_quit && !_gaveUp && (end = pending.find('\n', scanned)) != std::string::npos;) {
            std::string line = pending.substr(start, end - start);
            start = end + 1;
            scanned = start;
            // This newline ends the overlong line. What stands before it is that line's tail and
            // is dropped, and the single error answer is given now.
            if (discarding) {
                discarding = false;
                writeOutput(errorLine("line too long (limit 1 MiB)"));
                continue;
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            writeOutput(handleLine(line));
        }
        // Taken lines are removed once per read, not once per line, which saves moving the rest of
        // the buffer each time.
        pending.erase(0, start);
        scanned = pending.size();
        // Only an unfinished line is left here. Its bytes are dropped at once to bound the memory;
        // a 3 MiB line passes here repeatedly but is answered once, at its newline.
        if (pending.size() > kMaxLineBytes) {
            discarding = true;
            pending.clear();
            scanned = 0;
        }
    }
    stopAll();
    if (_gaveUp) {
        // Reported after the hosts have been stopped, so that it follows anything said about their
        // ends.
        report(*_gaveUp);
        return 1;
    }
    return 0;
}

std::string DeviceSession::handleLine(const std::string& line) {
    if (_gaveUp) return errorLine(*_gaveUp);
    try {
        // Needed although run() does the same before polling: one read can bring several lines,
        // and a host may have ended during the one before.
        reapEnded();
        ensureSpringBoard();
        // Broken JSON gives a discarded value instead of an exception. It is no object, so the
        // line goes to the foreground host, whose answer is passed back.
        nlohmann::json command = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (command.is_object()) {
            try {
                if (std::optional<nlohmann::json> answer = handleSessionCommand(command))
                    return okLine(std::move(*answer));
            } catch (const SessionFailure&) {
                // SessionFailure is a SimError, so this handler has to come first; the next one
                // would turn it into an ordinary error answer.
                throw;
            } catch (const SimError& error) {
                return errorLine(error.what());
            }
        }
        // The line is forwarded as it was received, not written out again from the parsed value.
        return routeToForeground(line);
    } catch (const SessionFailure& failure) {
        // The command is answered before the session ends.
        _gaveUp = failure.what();
        return errorLine(*_gaveUp);
    }
}

// Returns nullopt for a command that is not the session's own, which sends the line on to the
// foreground host. A SimError thrown here becomes the command's error answer.
std::optional<nlohmann::json> DeviceSession::handleSessionCommand(const nlohmann::json& command) {
    auto cmd = command.find("cmd");
    if (cmd == command.end() || !cmd->is_string()) return std::nullopt;
    const std::string& name = cmd->get_ref<const std::string&>();
    if (name == "frontmost") {
        // Called before _frontmost is read: it may start SpringBoard again, which puts the home
        // screen in front.
        Host& front = foreground();
        return nlohmann::json{{"bundle", _frontmost}, {"pid", front.process.pid()}};
    }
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
    if (name == "appearance" || name == "rotate") return setForEveryHost(command);
    if (name == "quit") {
        // Only noted here: the answer is written first, then run()'s loop ends and stopAll() ends
        // the hosts.
        _quit = true;
        return nlohmann::json::object();
    }
    return std::nullopt;
}

std::string DeviceSession::routeToForeground(const std::string& line) {
    Host& host = foreground();
    Reply reply = request(host, line);
    if (!reply.answer) {
        // `host` is destroyed by this call; the failure text lives in `reply` and can still be
        // used.
        onDeath(host);
        return errorLine(reply.failure);
    }
    handleEvents(reply.events);
    return *reply.answer;
}

// Answers carry no number, so they are matched by order: one request at a time, and the first line
// that is not an event is its answer, even if it does not parse. The deadline covers the whole
// exchange, so a host that keeps sending events does not extend it. A host without an answer is
// not reaped here; the caller must pass it to onDeath or drop it.
DeviceSession::Reply DeviceSession::request(Host& host, const std::string& line) {
    Reply reply;
    const bool starting = !host.answered;
    const SessionDeadlines::Duration allowed = starting ? _deadlines.start : _deadlines.request;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(allowed);
    const std::string text = line + "\n";
    // A host already ended, an input already closed and a failed write all count as Ended, without
    // waiting for the deadline.
    const bool sent = !host.process.poll() && host.process.input() >= 0 &&
                      FileDescriptor::writeAll(host.process.input(), text);
    std::string next;
    Read read = sent ? Read::Line : Read::Ended;
    while (sent && (read = readHostLine(host, deadline, next)) == Read::Line) {
        nlohmann::json parsed = nlohmann::json::parse(next, nullptr, false);
        if (isEvent(parsed) && parsed.value("event", "") == DeviceSessionLink::kLoadingEvent) {
            const auto library = parsed.find("library");
            // A loading event with a "library" string names what is being loaded; one without it
            // clears the name. A host that dies in between leaves the name for onDeath.
            host.loading = library != parsed.end() && library->is_string()
                               ? library->get<std::string>()
                               : std::string();
            continue;
        }
        if (isEvent(parsed)) {
            reply.events.push_back(std::move(parsed));
            continue;
        }
        // From now on the request deadline applies to this host instead of the start deadline.
        host.answered = true;
        reply.answer = std::move(next);
        return reply;
    }
    if (read == Read::Deadline) {
        // Recorded because the exit status will show only SIGKILL, the same as a kill from
        // outside. onDeath counts a missed start deadline but not a missed request deadline.
        host.ending = starting ? Ending::StartDeadline : Ending::RequestDeadline;
        host.process.kill(SIGKILL);
        reply.failure = pidOf(host.process) + " did not " + (starting ? "start" : "answer") +
                        " within the " + (starting ? "start" : "request") + " deadline of " +
                        SessionDeadlines::describe(allowed) + ": ended it";
        report(reply.failure);
    } else {
        reply.failure = pidOf(host.process) + " ended before it answered";
    }
    return reply;
}

// Lines already buffered are returned first, even from a dead host or past the deadline. Text
// after the last newline of an ended host is not returned as a line.
DeviceSession::Read DeviceSession::readHostLine(Host& host, Clock::time_point deadline,
                                                std::string& line) {
    char chunk[kChunk];
    size_t scanned = 0;
    bool dead = host.process.poll().has_value();
    for (;;) {
        const size_t end = host.pending.find('\n', scanned);
        if (end != std::string::npos) {
            line = host.pending.substr(0, end);
            host.pending.erase(0, end + 1);
            return Read::Line;
        }
        // All of this has been searched; the next round looks only at the bytes read after it.
        scanned = host.pending.size();
        if (host.outputEnded) return Read::Ended;
        // Nothing is waited for once the host has died: what it wrote is there to be read.
        pollfd fds[2] = {{host.process.output(), POLLIN, 0},
                         {host.process.deathDescriptor(), POLLIN, 0}};
        // With a deadline already past the timeout is 0, so this takes what is there and then
        // returns Deadline, which is how drainIdle uses it.
        const int ready = dead ? 1 : ::poll(fds, 2, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            if (Clock::now() < deadline) continue;
            return Read::Deadline;
        }
        // Read whichever descriptor woke the poll: the output does not block, and having nothing
        // to read is told by EAGAIN below.
        const ssize_t got = ::read(host.process.output(), chunk, sizeof chunk);
        if (got > 0) {
            host.pending.append(chunk, size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got == 0 || (got < 0 && errno != EAGAIN)) {
            host.outputEnded = true;
            continue;
        }
        // Nothing to read: the host may have ended while a child of it holds its output.
        if (dead) {
            host.outputEnded = true;
            continue;
        }
        HostProcess::takeDeathNotices();
        // A death found here does not end the reading yet. The next round reads once more, so
        // lines written between the last read and the death are not lost.
        dead = host.process.poll().has_value();
    }
}

void DeviceSession::drainIdle(Host& host) {
    // Kept because handling the events below may destroy `host`.
    const pid_t pid = host.process.pid();
    std::vector<nlohmann::json> events;
    std::string line;
    // Already past: only what is there is read.
    while (readHostLine(host, Clock::now(), line) == Read::Line) {
        nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        // A line that is no event answers no request, as none is in flight, and is dropped.
        if (isEvent(parsed)) events.push_back(std::move(parsed));
    }
    const bool ended = host.outputEnded || host.process.poll().has_value();
    // Before the death is handled, so that an application the host asked for just before it ended
    // is still opened.
    handleEvents(events);
    if (ended)
        if (Host* still = hostOf(pid)) onDeath(*still);
}

// An application that cannot be opened is reported, and the events after it are still handled.
// Events of other kinds are skipped.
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

// Makes sure the application's host runs, if it has one, then has SpringBoard show it, and only
// then records it as frontmost. Without a host path nothing is started, and the pid answered is
// SpringBoard's.
nlohmann::json DeviceSession::openApplication(const std::string& bundle) {
    if (bundle == kSpringBoardBundle) {
        goHome();
        Host& front = foreground();
        return {{"bundle", _frontmost}, {"pid", front.process.pid()}};
    }
    // A running host must answer before it is brought back: one that has ended, or is ending
    // (killed, its threads not yet gone), is forgotten, and started anew below.
    if (auto running = _apps.find(bundle); running != _apps.end()) {
        Host& host = *running->second;
        Reply reply = request(host, kPing);
        if (!reply.answer)
            onDeath(host);
        else
            handleEvents(reply.events);
    }
    std::optional<std::string> hostPath = ApplicationRegistry::scan(_root).hostPath(bundle);
    // Looked up again, because the check above may have removed a host that no longer answers;
    // that one is started anew here.
    if (hostPath && _apps.find(bundle) == _apps.end()) {
        std::unique_ptr<Host> host = startHost(*hostPath, bundle, {});
        Reply reply = request(*host, kPing);
        if (reply.answer) reply = applyAppearance(*host);
        Host& started = *host;
        // Stored before a failure is handled, so that onDeath finds it in _apps to erase.
        // `started` stays valid: moving the unique_ptr does not move the Host.
        _apps.emplace(bundle, std::move(host));
        if (!reply.answer) {
            const std::string failure = reply.failure;
            onDeath(started);
            throw SimError(failure);
        }
    }
    if (!tellSpringBoard({{"cmd", "open-app"}, {"bundle", bundle}}))
        throw SimError("SpringBoard ended while it opened " + bundle);
    // Set last: tellSpringBoard may have to start SpringBoard again, which resets _frontmost to
    // the home screen.
    _frontmost = bundle;
    Host& front = foreground();
    return {{"bundle", _frontmost}, {"pid", front.process.pid()}};
}

// The foreground host decides. If it refuses, nothing is stored and no other host hears of the
// command.
nlohmann::json DeviceSession::setForEveryHost(const nlohmann::json& command) {
    const std::string line = command.dump();
    // The foreground host checks the command; the others take what it took.
    Host& front = foreground();
    Reply reply = request(front, line);
    if (!reply.answer) {
        onDeath(front);
        throw SimError(reply.failure);
    }
    const nlohmann::json answer = nlohmann::json::parse(*reply.answer, nullptr, false);
    if (!answer.is_object() || !answer.value("ok", false))
        throw SimError(answer.is_object() ? answer.value("error", "refused") : "unreadable answer");
    // Kept by command name, so a second "rotate" replaces the first while "appearance" stays.
    _deviceSettings[command.value("cmd", "")] = line;
    std::vector<pid_t> others;
    if (_springBoard && &front != _springBoard.get()) others.push_back(_springBoard->process.pid());
    for (const auto& [bundle, host] : _apps)
        if (host.get() != &front) others.push_back(host->process.pid());
    // Looked up by pid, as the death of one host can remove others. Only a missing answer matters
    // here, not what the answer says.
    for (pid_t pid : others)
        if (Host* host = hostOf(pid); host && !request(*host, line).answer) onDeath(*host);
    handleEvents(reply.events);
    nlohmann::json fields = answer;
    // okLine() puts its own "ok" into the answer.
    fields.erase("ok");
    return fields;
}

DeviceSession::Reply DeviceSession::applyAppearance(Host& host) {
    Reply reply;
    // Not null, so that a device without settings counts as success; callers look only at whether
    // there is an answer.
    reply.answer = "";
    for (const auto& [name, line] : _deviceSettings) {
        reply = request(host, line);
        if (!reply.answer) return reply;
    }
    return reply;
}

void DeviceSession::goHome() {
    // Over the home screen too: there it turns back to the first page.
    _frontmost = kSpringBoardBundle;
    // The result is not needed: if SpringBoard dies over this, the one started next shows the home
    // screen anyway.
    tellSpringBoard({{"cmd", "home"}});
}

// After a false return SpringBoard is not running; the next ensureSpringBoard() starts it.
bool DeviceSession::tellSpringBoard(const nlohmann::json& command) {
    ensureSpringBoard();
    Reply reply = request(*_springBoard, command.dump());
    if (!reply.answer) {
        onDeath(*_springBoard);
        return false;
    }
    return true;
}

// Ends SpringBoard through stop(), not onDeath(), so a requested end does not count as a death.
// Safe mode is cleared before the new start, because startHost reads it then.
nlohmann::json DeviceSession::respring() {
    if (_springBoard) {
        stop(*_springBoard);
        _springBoard.reset();
    }
    _safeMode = false;
    _deaths.clear();
    _springBoardFailures = 0;
    ensureSpringBoard();
    return {{"pid", _springBoard->process.pid()}};
}

// Everything needed later is copied out of `host` before it is erased. An early exit with code 1
// or a SIGSEGV counts; an exit with 0, a SIGKILL from outside and a missed request deadline do
// not.
void DeviceSession::onDeath(Host& host) {
    const HostExit exit = host.process.wait();
    report(host.process.endedLine(exit));
    const bool springBoard = &host == _springBoard.get();
    const std::string bundle = host.bundleIdentifier;
    const std::string name = host.process.name();
    // Set only between a "loading" event and the one that says loading ended.
    const std::string loading = host.loading;
    const bool early = Clock::now() - host.started < kEarlyDeath;
    const bool tweakCaused = host.ending == Ending::StartDeadline ||
                             (host.ending == Ending::ByItself &&
                              (exit.signaled ? isCrashSignal(exit.code) : exit.code != 0));
    // Forgotten first: nothing below may hand it a command.
    if (springBoard)
        _springBoard.reset();
    else
        _apps.erase(bundle);
    // May start SpringBoard and so come back into onDeath for it, which is why the dead
    // application is erased first.
    if (!springBoard && _frontmost == bundle) goHome();

    // Taken only after goHome(): that call may enter safe mode and clear _deaths, which would
    // leave an earlier reference dangling.
    DeathCount& count = _deaths[bundle];
    if (!early) {
        count = {};
        if (springBoard) _springBoardFailures = 0;
        return;
    }
    // An early death without a suspected tweak neither raises the count nor clears it.
    if (!tweakCaused) return;
    // Counted before the safe mode test. If SpringBoard crashes at each start, the second death
    // enters safe mode, the third and fourth happen in it, and the fifth gives up.
    if (springBoard && ++_springBoardFailures >= kEarlyDeathsToGiveUp)
        throw SessionFailure("SpringBoard died " + std::to_string(_springBoardFailures) +
                             " times in a row at its start; giving up");
    if (_safeMode) return;
    ++count.inARow;
    // A death with nothing loading keeps the name from the one before: if the first death was
    // loading A and the second nothing, A is named.
    if (!loading.empty()) count.loading = loading;
    if (count.inARow < kEarlyDeathsForSafeMode) return;
    // A copy, since enterSafeMode clears _deaths, where `count` lives.
    const std::string library = count.loading;
    enterSafeMode(name + " died " + std::to_string(count.inARow) +
                      " times in a row within 30 s of its start" +
                      (library.empty() ? "" : " (" + library + " was loading)"),
                  library, name);
}

// Only SpringBoard is ended here; applications already running keep what they were started with. A
// caller must not use a reference to SpringBoard's Host afterwards.
void DeviceSession::enterSafeMode(const std::string& why, const std::string& library,
                                  const std::string& hostName) {
    report(why + ": starting SpringBoard in safe mode (nothing injected) until the next respring");
    _safeMode = true;
    _safeModeLibrary = library;
    _safeModeHost = hostName;
    _deaths.clear();
    // SpringBoard shows safe mode: a running one is started again (after the command in flight,
    // by ensureSpringBoard).
    if (_springBoard) {
        stop(*_springBoard);
        _springBoard.reset();
    }
}

// Leaves the Host object in place, reaped; removing it is up to the caller. It does not call
// onDeath, so nothing is counted and no other host is touched.
void DeviceSession::stop(Host& host) {
    if (host.process.input() >= 0) {
        const std::string quit = "{\"cmd\":\"quit\"}\n";
        FileDescriptor::writeAll(host.process.input(), quit);
        host.process.closeInput();
    }
    // Its end is its pid's: a child it forked may hold its output open for ever.
    const Clock::time_point deadline = Clock::now() + kQuitGrace;
    char chunk[kChunk];
    for (;;) {
        HostProcess::takeDeathNotices();
        if (host.process.poll()) break;
        const int left = millisecondsUntil(deadline);
        if (left == 0) {
            report(pidOf(host.process) + " did not quit within " +
                   std::to_string(kQuitGrace.count()) + " s: killing it");
            host.process.kill(SIGKILL);
            break;
        }
        // poll ignores a negative descriptor, so an output that has ended does not keep waking the
        // loop.
        pollfd fds[2] = {{host.process.deathDescriptor(), POLLIN, 0},
                         {host.outputEnded ? -1 : host.process.output(), POLLIN, 0}};
        if (::poll(fds, 2, left) <= 0) continue;
        if (fds[1].revents != 0) {
            // The text is thrown away. It is read so that a host still writing does not block on a
            // full pipe and miss its chance to quit.
            const ssize_t got = ::read(host.process.output(), chunk, sizeof chunk);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) host.outputEnded = true;
        }
    }
    host.process.wait();
}

// Hosts are stopped one after another, each with its own grace: three that ignore "quit" take
// about 15 s. Looping over _apps is possible because stop() does not erase from it.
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
    // A client that closes, or sends no complete line in time, gets no answer.
    std::optional<std::string> line = SessionSocket::readLine(connection.get(), 4096);
    if (!line) return;
    nlohmann::json command = nlohmann::json::parse(*line, nullptr, false);
    const bool respring =
        command.is_object() && command.contains("cmd") && command["cmd"] == "respring";
    // Goes through handleLine() so that a SessionFailure during the respring is recorded and
    // answered as it is for an input line. Other commands, "quit" among them, are refused.
    const std::string answer =
        respring ? handleLine(*line)
                 : errorLine("the request socket takes {\"cmd\":\"respring\"} only");
    const std::string text = answer + "\n";
    FileDescriptor::writeAll(connection.get(), text);
}

// After the first failed write answers are dropped without a message, while commands from the
// input are still carried out.
void DeviceSession::writeOutput(const std::string& line) {
    if (!_outputOpen) return;
    const std::string text = line + "\n";
    _outputOpen = FileDescriptor::writeAll(_output, text);
}

} // namespace lumsim
