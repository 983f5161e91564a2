// ControlChannel: the commands a host obeys, one JSON object per line, and their answers.
//
// Every answer is a JSON object with "ok": true and the command's fields, or "ok": false and
// "error": one line saying what was wrong. A line that is not a JSON object, lacks a string
// "cmd" or names no registered command gets such an error; the host keeps running either way.
//
// Commands every host has (registered by the constructor):
//   {"cmd":"dump"}                      -> {"ok":true,"tree":<the window, as ViewDump writes it>}
//   {"cmd":"tap","x":X,"y":Y}           -> {"ok":true,"view":<class of the view hit, or null>}
//       a touch down and up at (X, Y) in points, through gesture recognisers to the view hit
//       (see TouchDelivery).
//   {"cmd":"tap","text":T}              -> {"ok":true,"view":<class hit>,"target":<class found>,
//                                           "window":[x,y,w,h]}
//       taps the centre of the visible part of the front-most visible view whose text or
//       accessibilityLabel is T (ViewFinder); an error when there is none.
//   {"cmd":"press","text":T} or {"cmd":"press","x":X,"y":Y}, optional "seconds":S
//                                       -> as "tap", "view" the class of the view pressed
//       a finger held still where "tap" would touch for S seconds of the clock (kPressSeconds
//       by default: a long press), the loop's frames running meanwhile, then lifted there.
//   {"cmd":"swipe","from":[X,Y],"to":[X,Y],"seconds":S}
//                                       -> {"ok":true,"contentOffset":[x,y]}
//       drags the scroll view under `from` over S seconds of the clock (see SwipeGesture);
//       with no scroll view there, a finger's drag that gesture recognisers see
//                                       -> {"ok":true,"view":<class of the view hit, or null>}
//       From the bottom edge of a device without a home button (HomeGesture) the system takes
//       the finger: nothing under it sees it, and a swipe up far enough goes home (the home
//       handler)                        -> {"ok":true,"view":null,"home":<gone home>}
//   {"cmd":"touch","phase":"down"|"move"|"up","x":X,"y":Y}
//                                       -> {"ok":true,"view":<class of the touch's view, or null>}
//       one phase of a held finger at (X, Y), at the clock's time (advance between phases to
//       give the drag a speed): "down" puts a finger down (an error while one is down), "move"
//       and "up" move and lift it (an error when none is down). Through the gesture recognisers,
//       as "tap" (a scroll view's pan follows it), so the screen can be pictured mid-drag. A
//       finger put down on the bottom edge is the system's, as for "swipe"; its "up" answers
//       "home" too.
//   {"cmd":"scroll","x":X,"y":Y,"dx":DX,"dy":DY}
//                                       -> {"ok":true,"view":<class of the scroll view moved>,
//                                           "contentOffset":[x,y]}
//       a wheel turned over (X, Y) by DX, DY points (|DX|, |DY| <= kMaxScrollPoints): moves the
//       scroll view under it (see WheelScroll; a paging one settles on the clock). Where nothing
//       scrolls that way, nothing changes: {"ok":true,"view":null,"contentOffset":null}.
//   {"cmd":"haptics"}                   -> {"ok":true,"haptics":[{"kind":"impact",
//       "style":"light","intensity":1.0,"time":T}, ...]}: every feedback given since the host
//       started, oldest first (see UIKit/UIFeedbackGenerator.h).
//   {"cmd":"advance","seconds":S}       -> {"ok":true,"time":<CACurrentMediaTime() after>,
//                                           "animating":<HostRunLoop::isAnimating() after>}
//       0 <= S <= kMaxAdvanceSeconds; "animating" tells a client that drives the clock in real
//       time whether the screen will go on changing by itself.
//   {"cmd":"wait-idle"}                 -> {"ok":true,"time":<CACurrentMediaTime() after>,
//                                           "idle":<false when still animating at the limit>}
//       advances the clock frame by frame until no animation, presentation or settling scroll
//       view is running, at most kMaxIdleWaitSeconds.
//   {"cmd":"appearance","style":"light"|"dark"} -> {"ok":true}
//       sets the window's overrideUserInterfaceStyle; UIKit tells every view.
//   {"cmd":"screenshot","path":P}       -> whatever the screenshot writer answers; without one,
//       {"ok":false,"error":"screenshots need the renderer"}. The writer reads the command's
//       other fields: RendererScreenshots takes "format" ("png", or "changes": the pixels that
//       changed since an earlier frame, for a client that streams the screen).
//   {"cmd":"rotate","orientation":"portrait"|"landscape-left"|"landscape-right"}
//                                       -> {"ok":true,"orientation":<what the host shows now>}
//       turns the screen and the window (ScreenRotation), animated on the clock; a host that
//       stays upright (setRotates(false)) answers "portrait" and turns nothing.
//   {"cmd":"ping"}                      -> {"ok":true}: the host is up and serving.
//   {"cmd":"quit"}                      -> {"ok":true}, then quitRequested() is true.
// A host adds its own with registerCommand.
//
// Main thread only, like the views the commands touch.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <nlohmann/json_fwd.hpp>
#include <objc/Ref.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HostRunLoop;
class UITouch;
class UIWindow;

class ControlChannel {
public:
    static constexpr double kMaxAdvanceSeconds = 600;
    static constexpr double kMaxIdleWaitSeconds = 10;
    static constexpr double kMaxScrollPoints = 10000;
    // Held a little past the device's long-press time (half a second), as a finger would be.
    static constexpr double kPressSeconds = 0.6;
    // A longer line is answered with LineReader::kTooLongMessage and skipped.
    static constexpr size_t kMaxLineBytes = 1 << 20;

    // Gets the whole command object (its "cmd" included) and returns the answer's fields as an
    // object (null for none); "ok": true is added. Fails by throwing CommandError.
    using Handler = std::function<nlohmann::json(const nlohmann::json& command)>;
    // Writes a picture of `window` to `path`, as the rest of `command` asks (its format; see
    // RendererScreenshots.h); returns the answer's fields. Fails by throwing CommandError.
    using ScreenshotWriter = std::function<nlohmann::json(UIWindow* window, const std::string& path,
                                                          const nlohmann::json& command)>;

    // The common commands act on `loop`'s window and clock; `loop` must outlive the channel.
    explicit ControlChannel(HostRunLoop& loop);
    // Out of line: the header sees only json_fwd.hpp, and the queued events need the full type.
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    // Adds the command `name`, or replaces the handler it had.
    void registerCommand(const std::string& name, Handler handler);
    bool hasCommand(const std::string& name) const;
    // Where "screenshot" sends its work; an empty writer restores the error answer.
    void setScreenshotWriter(ScreenshotWriter writer);
    // What the swipe up from the bottom edge does (HomeGesture.h). In a device session
    // (DeviceSessionLink) it is at first to post the "home" event; elsewhere there is none, and
    // touches on the bottom edge reach the views there. An empty handler removes it.
    using HomeHandler = std::function<void()>;
    // Whether "rotate" turns this host (true unless set).
    void setRotates(bool rotates) { _rotates = rotates; }
    void setHomeHandler(HomeHandler handler) { _homeHandler = std::move(handler); }

    // One line of input to its answer. Never throws for anything in the line or a handler.
    nlohmann::json handleLine(std::string_view line);
    // The same for a parsed command.
    nlohmann::json handle(const nlohmann::json& command);

    bool quitRequested() const { return _quitRequested; }

    // The host's loop: reads one command per line from the descriptor `in`, handles it, runs the
    // loop's pending work and writes the queued events and then the answer, one line each, to
    // `out`, until "quit" or the end of the input (a last line without its newline is answered).
    // Lines that arrive together are answered in order without waiting for more input, so an
    // interactive client gets each answer at once. Runs on the manual clock and restores the
    // clock's mode on return. Returns the process's exit status: 0; an `out` that is gone ends it
    // too. Neither descriptor is closed.
    int serve(int in, int out);

    // Queues a line for the device session (DeviceSessionLink.h), written before the answer of
    // the command that is being handled.
    void postEvent(nlohmann::json event);
    // The queued events, oldest first; the queue is empty afterwards.
    std::vector<nlohmann::json> takeEvents();

    // {"ok":false,"error":message}.
    static nlohmann::json errorAnswer(const std::string& message);
    // The answer as one line of JSON; invalid UTF-8 in strings is replaced, never thrown.
    static std::string encode(const nlohmann::json& answer);

private:
    void registerCommonCommands();

    HostRunLoop& _loop;
    std::map<std::string, Handler, std::less<>> _handlers;
    ScreenshotWriter _screenshotWriter;
    bool _quitRequested = false;
    // The finger the "touch" command holds down between its phases.
    Ref<UITouch> _heldTouch;
    HomeHandler _homeHandler;
    bool _rotates = true;
    // Where the finger the system took from the bottom edge went down, while it is held.
    std::optional<CGPoint> _homeTouchStart;
    // The handler, when `from` starts the home gesture: the finger is the system's.
    bool takesForHome(CGPoint from) const;
    // The system's finger lifted at `to`: goes home when it rose far enough; says whether.
    bool finishHome(CGPoint from, CGPoint to);
    std::vector<nlohmann::json> _events;
};
