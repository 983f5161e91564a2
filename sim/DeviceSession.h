#pragma once

#include "ApplicationRegistry.h"
#include "HostProcess.h"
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
// A host that dies is reported on stderr with its status. SpringBoard is started again; when it
// dies kEarlyDeathsForSafeMode times in a row each within kEarlyDeath of its start, it is started
// in safe mode (nothing injected; it shows a banner) until the next respring, and after
// kEarlyDeathsToGiveUp such deaths the session gives up. An application that dies leaves the
// home screen in front. A line longer than kMaxLineBytes is answered with an error and skipped.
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

    DeviceSession(std::filesystem::path root, UIScreenProfile screen, int input = 0,
                  int output = 1);
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;
    ~DeviceSession();

    // Runs until "quit" or the end of the input; returns 0. Throws SimError when SpringBoard
    // cannot be started, or keeps dying at its start.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    struct Host {
        HostProcess process;
        std::string bundleIdentifier;
        Clock::time_point started;
        std::string pending;
        bool outputEnded = false;
    };
    struct Reply {
        // The answer line as the host wrote it; nullopt when the host ended first.
        std::optional<std::string> answer;
        std::vector<nlohmann::json> events;
    };

    void startSpringBoard(bool safeMode);
    std::unique_ptr<Host> startHost(const std::string& devicePath, const std::string& bundle,
                                    const std::vector<std::string>& environment);
    Host& foreground();
    Host* hostOf(pid_t pid);

    // One input line to its answer line.
    std::string handleLine(const std::string& line);
    std::optional<nlohmann::json> handleSessionCommand(const nlohmann::json& command);
    std::string routeToForeground(const std::string& line);
    Reply request(Host& host, const std::string& line);
    // The next line of the host's output; nullopt at its end. Blocks when `wait`.
    std::optional<std::string> readHostLine(Host& host, bool wait);
    void handleEvents(const std::vector<nlohmann::json>& events);
    // Reads what an idle host wrote (events, or the end of its output).
    void drainIdle(Host& host);

    nlohmann::json openApplication(const std::string& bundle);
    // Light or dark for the whole device: every host now, and each one started later.
    nlohmann::json setAppearance(const nlohmann::json& command);
    // Tells a host just started the device's appearance, when one was set; false when the host
    // ended instead of answering.
    bool applyAppearance(Host& host);
    void goHome();
    nlohmann::json respring();
    // Tells SpringBoard a command of the session; false when it died meanwhile (handled).
    bool tellSpringBoard(const nlohmann::json& command);
    void onDeath(Host& host);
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
    std::unique_ptr<Host> _springBoard;
    std::map<std::string, std::unique_ptr<Host>> _apps;
    std::string _frontmost = kSpringBoardBundle;
    bool _safeMode = false;
    int _earlyDeaths = 0;
    // The last "appearance" command the hosts took.
    std::optional<std::string> _appearance;
};

} // namespace lumsim
