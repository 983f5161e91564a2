#pragma once

#include "ApplicationRegistry.h"
#include "HostProcess.h"
#include "SessionDeadlines.h"
#include "SessionSocket.h"

#include <UIKit/UIScreenProfile.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumsim {

// The running device (`lumiora-sim boot`): the device's launchd and FrontBoard in one small
// supervisor. It owns processes, never views.
//
// It starts SpringBoard and keeps it as the home screen, reads control lines from `input` and
// writes one answer line per command to `output`. Its own commands:
//   {"cmd":"open-app","bundle":B} starts B's host (ApplicationRegistry) or brings it back when it
//       runs, and SpringBoard's home screen goes away; an application without a host is a plain
//       screen with its name, drawn by SpringBoard      -> {"ok":true,"bundle":B,"pid":P}
//   {"cmd":"home"}      the application goes to the background, the home screen appears
//   {"cmd":"respring"}  ends SpringBoard and starts it again; applications keep running; leaves
//       safe mode                                       -> {"ok":true,"pid":P}
//   {"cmd":"frontmost"} -> {"ok":true,"bundle":<foreground bundle identifier>,"pid":P}
//   {"cmd":"quit"}      ends every host, then the session
// Every other line goes to the foreground process (the application's host, else SpringBoard) and
// its answer comes back. SpringBoard asks for an application by an event line before the answer
// of the command that tapped its icon (DeviceSessionLink.h); the session opens it before it
// answers.
//
// It never waits without a deadline (SessionDeadlines): a host that gives no first answer
// within the start deadline, or no answer to a request within the request deadline, is ended
// with SIGKILL and the command in flight is answered with one line naming the host and the
// deadline. Hosts' ends are seen by their pid (HostProcess::deathDescriptor), and a host that
// ended is never handed a command: "open-app" of one starts it anew.
//
// A host that dies is reported on stderr with its status. SpringBoard is started again, after
// the command in flight is answered. Deaths a tweak may have caused count: within kEarlyDeath of
// the host's start, by a crash signal (SEGV, BUS, ABRT, ILL, FPE, TRAP), a non-zero exit or the
// start deadline; a SIGKILL or SIGTERM from outside does not count, and a death after
// kEarlyDeath starts the count again. When one host (SpringBoard, or an application) dies so
// kEarlyDeathsForSafeMode times in a row, the device enters safe mode: SpringBoard is started
// again with nothing injected, its banner and the session's log naming the library that was
// loading at the last such death when there was one, and every host started later injects
// nothing, until the next respring. After kEarlyDeathsToGiveUp such deaths of SpringBoard in a
// row (safe mode's included) the session gives up: it answers the command in flight, ends every
// host and run() returns 1 after one line saying why. An application that dies leaves the home
// screen in front. A line longer than kMaxLineBytes is answered with an error and skipped.
// A device program asks for a respring through the root's request socket (SessionSocket, used by
// sbreload); that socket takes {"cmd":"respring"} only.
// Single-threaded; one session per process (it ignores SIGPIPE).
class DeviceSession {
public:
    static constexpr const char* kSpringBoardPath =
        "/System/Library/CoreServices/SpringBoard.app/SpringBoard";
    static constexpr const char* kSpringBoardBundle = "com.apple.springboard";
    static constexpr std::chrono::seconds kEarlyDeath{30};
    static constexpr int kEarlyDeathsForSafeMode = 2;
    static constexpr int kEarlyDeathsToGiveUp = 5;
    static constexpr size_t kMaxLineBytes = 1 << 20;
    // How long a host may take to quit before it is killed.
    static constexpr std::chrono::seconds kQuitGrace{5};

    DeviceSession(std::filesystem::path root, UIScreenProfile screen, int input = 0, int output = 1,
                  SessionDeadlines deadlines = {});
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;
    ~DeviceSession();

    // Runs until "quit" or the end of the input; returns 0, or 1 when it gave up. Throws SimError
    // when SpringBoard cannot be started, or keeps dying at its start, before the first command.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    // How a host ended, as far as the session knows beyond its exit status.
    enum class Ending { ByItself, StartDeadline, RequestDeadline };

    struct Host {
        HostProcess process;
        std::string bundleIdentifier;
        Clock::time_point started;
        std::string pending;
        bool outputEnded = false;
        // Its first answer came: it has started.
        bool answered = false;
        // The library it said it was loading (a device path); empty when none.
        std::string loading;
        Ending ending = Ending::ByItself;
    };
    struct Reply {
        // The answer line as the host wrote it; nullopt when the host ended first.
        std::optional<std::string> answer;
        std::vector<nlohmann::json> events;
        // Without an answer: one line saying why, naming the host.
        std::string failure;
    };
    // The tweak-caused deaths in a row of one host (by bundle identifier).
    struct DeathCount {
        int inARow = 0;
        // What the last of them was loading.
        std::string loading;
    };

    // Starts SpringBoard until it answers (each death at its start counted), unless it runs.
    void ensureSpringBoard();
    void startSpringBoard();
    std::unique_ptr<Host> startHost(const std::string& devicePath, const std::string& bundle,
                                    std::vector<std::string> environment);
    Host& foreground();
    Host* hostOf(pid_t pid);
    // Notices the hosts that ended since the last look and handles each (onDeath).
    void reapEnded();

    // One input line to its answer line.
    std::string handleLine(const std::string& line);
    std::optional<nlohmann::json> handleSessionCommand(const nlohmann::json& command);
    std::string routeToForeground(const std::string& line);
    // Sends `line` and waits for its answer, within the start deadline while the host has not
    // answered yet and the request deadline after; past it, the host is killed.
    Reply request(Host& host, const std::string& line);
    enum class Read { Line, Ended, Deadline };
    // The next line of the host's output into `line`; Ended once it has ended (by pid or by the
    // end of its output) and every line it wrote is taken.
    Read readHostLine(Host& host, Clock::time_point deadline, std::string& line);
    void handleEvents(const std::vector<nlohmann::json>& events);
    // Reads what an idle host wrote (events, or its end).
    void drainIdle(Host& host);

    nlohmann::json openApplication(const std::string& bundle);
    // Light or dark, or the screen's orientation, for the whole device: the foreground host checks
    // the command, every other host takes it now and each one started later takes it too;
    // answers the foreground's fields.
    nlohmann::json setForEveryHost(const nlohmann::json& command);
    // Tells a host just started the device's appearance and orientation, where they were set.
    Reply applyAppearance(Host& host);
    void goHome();
    nlohmann::json respring();
    // Tells SpringBoard a command of the session; false when it died meanwhile (handled).
    bool tellSpringBoard(const nlohmann::json& command);
    // Reaps `host`, reports it, counts its death and forgets it (`host` is gone afterwards).
    // Throws SessionFailure when SpringBoard died once too often.
    void onDeath(Host& host);
    void enterSafeMode(const std::string& why, const std::string& library,
                       const std::string& hostName);
    // Asks the host to quit, kills it after kQuitGrace, and reaps it.
    void stop(Host& host);
    void stopAll();

    void writeOutput(const std::string& line);
    // Answers one connection of the request socket.
    void answerRequest();

    std::filesystem::path _root;
    UIScreenProfile _screen;
    int _input;
    int _output;
    bool _outputOpen = true;
    bool _quit = false;

    std::optional<SessionSocket::Listener> _requests;
    SessionDeadlines _deadlines;
    // Null while SpringBoard is to be started again (ensureSpringBoard).
    std::unique_ptr<Host> _springBoard;
    std::map<std::string, std::unique_ptr<Host>> _apps;
    std::string _frontmost = kSpringBoardBundle;
    bool _safeMode = false;
    // What the banner names: the library and the host it killed.
    std::string _safeModeLibrary;
    std::string _safeModeHost;
    std::map<std::string, DeathCount> _deaths;
    // SpringBoard's deaths at its start in a row, safe mode's included, towards giving up.
    int _springBoardFailures = 0;
    // Set when the session gives up: why, as its last line says.
    std::optional<std::string> _gaveUp;
    // The last "appearance" and "rotate" commands the hosts took, by name: what a host started
    // later takes too.
    std::map<std::string, std::string> _deviceSettings;
};

} // namespace lumsim
