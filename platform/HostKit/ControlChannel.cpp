/*
 * Answers JSON commands, one per line, that inspect and drive the host's window. serve cuts its
 * input into lines; handleLine parses one, and handle finds the handler by name and turns its
 * result or exception into an object with "ok". After each command the run loop's pending work is
 * run, and then queued events and the answer are written together, events first. Most built-in
 * commands work on the loop and its window. The "touch" command keeps a finger down between
 * commands, in _heldTouch for the window or in _homeTouchStart for a home gesture, and the two
 * exclude each other.
 */
#include <HostKit/ControlChannel.h>

#include <Foundation/DeviceClock.h>
#include <HostKit/CommandArguments.h>
#include <HostKit/CommandError.h>
#include <HostKit/DeviceSessionLink.h>
#include <HostKit/HomeGesture.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/LineReader.h>
#include <HostKit/ScreenRotation.h>
#include <HostKit/SwipeGesture.h>
#include <HostKit/TouchDelivery.h>
#include <HostKit/ViewDump.h>
#include <HostKit/ViewFinder.h>
#include <HostKit/WheelScroll.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIFeedbackGenerator.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIWindow.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// A handler with nothing to report returns null, which becomes an empty object here, so "ping" is
// answered {"ok":true}. An "ok" set by the handler is overwritten; failure is reported by
// throwing.
nlohmann::json okAnswer(nlohmann::json fields) {
    nlohmann::json answer = fields.is_object() ? std::move(fields) : nlohmann::json::object();
    answer["ok"] = true;
    return answer;
}

// Writes all of `text`; false when `fd` is gone.
bool writeAll(int fd, std::string_view text) {
    // write may take part of the text, so the loop drops what was taken and goes on with the rest.
    // An interrupted call is repeated, and a result of zero counts as failure so that the loop
    // cannot spin.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Throws instead of returning null, so handlers use the result unchecked and the caller gets an
// ordinary error answer.
UIWindow* requireWindow(HostRunLoop& loop) {
    if (!loop.window()) throw CommandError("the host has no window");
    return loop.window();
}

// Where a finger goes for a command: the centre of the visible part of the view showing "text",
// or the point "x", "y".
struct PointedAt {
    CGPoint point;
    // Null when the command gave "x" and "y"; `frame` is then zero and describe() adds nothing to
    // the answer.
    Ref<UIView> target;
    CGRect frame;

    // Called after the touch was delivered, but `frame` was taken before it, so "window" tells
    // where the view stood when it was aimed at, even if the touch moved it.
    nlohmann::json describe() const {
        if (!target) return nlohmann::json::object();
        return nlohmann::json{
            {"target", target->className()},
            {"window", {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height}}};
    }
};

// "text" wins when a command holds both forms. Without it "x" and "y" are required, and a missing
// one throws from CommandArguments.
PointedAt pointedAt(UIWindow* window, const nlohmann::json& command) {
    if (command.contains("text")) {
        const std::string text = CommandArguments::string(command, "text");
        Ref<UIView> target = ViewFinder::visibleViewWithText(window, text);
        if (!target) throw CommandError("no visible view shows \"" + text + "\"");
        // The centre is that of the visible part: a view 100 points tall with its top 40 showing
        // from y = 200 is touched at y = 220, not at 250, which may be covered or clipped.
        const CGRect frame = ViewFinder::visibleFrame(target, window);
        return {{CGRectGetMidX(frame), CGRectGetMidY(frame)}, target, frame};
    }
    return {{CommandArguments::number(command, "x"), CommandArguments::number(command, "y")},
            nullptr,
            CGRectZero};
}

} // namespace

// The handlers registered here capture `this`, so they hold good only while the channel stays at
// its address. The home handler is set within a device session alone; without one takesForHome is
// false and touches at the home area go to the window.
ControlChannel::ControlChannel(HostRunLoop& loop) : _loop(loop) {
    registerCommonCommands();
    if (DeviceSessionLink::isInSession())
        _homeHandler = [this] { postEvent({{"event", DeviceSessionLink::kHomeEvent}}); };
}

bool ControlChannel::takesForHome(CGPoint from) const {
    return _homeHandler && HomeGesture::beginsAt(from);
}

// The result says whether the movement counted as a home gesture, not whether a handler ran.
bool ControlChannel::finishHome(CGPoint from, CGPoint to) {
    if (!HomeGesture::completes(from, to)) return false;
    // A copy: the handler may replace itself.
    if (HomeHandler handler = _homeHandler) handler();
    return true;
}

ControlChannel::~ControlChannel() = default;

// A second registration under the same name replaces the first, so a host can override a common
// command after construction.
void ControlChannel::registerCommand(const std::string& name, Handler handler) {
    _handlers[name] = std::move(handler);
}

bool ControlChannel::hasCommand(const std::string& name) const {
    return _handlers.find(name) != _handlers.end();
}

void ControlChannel::setScreenshotWriter(ScreenshotWriter writer) {
    _screenshotWriter = std::move(writer);
}

nlohmann::json ControlChannel::handleLine(std::string_view line) {
    // With exceptions off, bad input gives a discarded value instead of a throw. Valid JSON of
    // another type, such as [1], passes this check and is refused by handle.
    nlohmann::json command = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (command.is_discarded()) return errorAnswer("malformed command: not JSON");
    return handle(command);
}

nlohmann::json ControlChannel::handle(const nlohmann::json& command) {
    if (!command.is_object()) return errorAnswer("malformed command: not a JSON object");
    auto cmd = command.find("cmd");
    if (cmd == command.end() || !cmd->is_string())
        return errorAnswer("malformed command: no \"cmd\" string");
    auto it = _handlers.find(cmd->get_ref<const std::string&>());
    if (it == _handlers.end())
        return errorAnswer("unknown command \"" + cmd->get<std::string>() + "\"");
    // Held for the call: a handler may replace its own registration.
    const Handler handler = it->second;
    // The specific types come before std::exception, which would otherwise catch them first. A
    // JSON error thrown inside a handler, such as a field of the wrong type, gets the "bad
    // argument" prefix. Whatever is caught, the channel stays usable for the next command.
    try {
        return okAnswer(handler(command));
    } catch (const CommandError& e) {
        return errorAnswer(e.what());
    } catch (const nlohmann::json::exception& e) {
        return errorAnswer(std::string("bad argument: ") + e.what());
    } catch (const std::exception& e) {
        return errorAnswer(e.what());
    }
}

int ControlChannel::serve(int in, int out) {
    // Created before the first pending work is run and kept until serve returns, so the start-up
    // work and all commands run inside the scope.
    DeviceClock::ManualScope manual;
    _loop.runPendingWork();
    LineReader reader(kMaxLineBytes);
    // One read can bring several lines. They wait here and are answered in order, one per round of
    // the loop.
    std::deque<LineReader::Line> ready;
    char chunk[4096];
    bool inputOpen = true;
    // The flag is tested between commands, so "quit" still gets its answer, while lines already
    // queued behind it are dropped.
    while (!_quitRequested) {
        // Reading can block, so it waits until every line already received has been answered.
        if (ready.empty() && inputOpen) {
            const ssize_t got = ::read(in, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                for (LineReader::Line& line : reader.feed({chunk, static_cast<size_t>(got)}))
                    ready.push_back(std::move(line));
                // The chunk may have completed no line yet, so the queue is checked again before
                // anything is taken from it.
                continue;
            }
            // End of input and a read error are treated alike: a last line without a newline is
            // still answered, and then the loop ends.
            inputOpen = false;
            if (std::optional<LineReader::Line> last = reader.finish())
                ready.push_back(std::move(*last));
        }
        if (ready.empty()) break;
        const LineReader::Line line = std::move(ready.front());
        ready.pop_front();
        // An overlong line is not parsed but still gets an answer, so a client can count one
        // answer for each line it sent.
        nlohmann::json answer =
            line.tooLong ? errorAnswer(LineReader::kTooLongMessage) : handleLine(line.text);
        // Run before the events are collected, so that an event posted by this work goes out ahead
        // of the answer to the command that caused it.
        _loop.runPendingWork();
        std::string text;
        for (const nlohmann::json& event : takeEvents())
            text += encode(event) + '\n';
        text += encode(answer) + '\n';
        // Once the output is gone nobody can read answers, so the loop stops. The return value is
        // 0 here too, as it is after "quit" or the end of input.
        if (!writeAll(out, text)) break;
    }
    return 0;
}

// Posting writes nothing. The event waits until serve collects it for the next answer, so one
// posted while serve is blocked in read stays queued until another line arrives.
void ControlChannel::postEvent(nlohmann::json event) {
    _events.push_back(std::move(event));
}

std::vector<nlohmann::json> ControlChannel::takeEvents() {
    // Swapping in an empty list hands each event out once.
    return std::exchange(_events, {});
}

nlohmann::json ControlChannel::errorAnswer(const std::string& message) {
    return {{"ok", false}, {"error", message}};
}

std::string ControlChannel::encode(const nlohmann::json& answer) {
    // An indent of -1 keeps the answer on one line, and newlines inside strings are escaped, so
    // '\n' can end an answer. Text that is not valid UTF-8 gets replacement characters; the strict
    // mode would throw here, outside handle's catch blocks.
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ControlChannel::registerCommonCommands() {
    registerCommand("dump", [this](const nlohmann::json&) {
        return nlohmann::json{{"tree", ViewDump::dump(requireWindow(_loop))}};
    });

    registerCommand("tap", [this](const nlohmann::json& command) {
        UIWindow* window = requireWindow(_loop);
        // Found before the touch goes in, because the tap may change or remove the view that
        // showed the text.
        const PointedAt at = pointedAt(window, command);
        Ref<UIView> hit = TouchDelivery::tap(window, at.point);
        nlohmann::json answer = at.describe();
        answer["view"] = hit ? nlohmann::json(hit->className()) : nullptr;
        return answer;
    });

    registerCommand("press", [this](const nlohmann::json& command) {
        UIWindow* window = requireWindow(_loop);
        const PointedAt at = pointedAt(window, command);
        const double seconds =
            command.contains("seconds")
                ? CommandArguments::numberInRange(command, "seconds", 0, kMaxAdvanceSeconds)
                : kPressSeconds;
        // Checked after the arguments and before begin, so a refused press has sent no touch to
        // the window.
        if (_heldTouch) throw CommandError("a finger is already down; lift it with \"up\"");
        Ref<UITouch> touch = TouchDelivery::begin(window, at.point);
        // The time passes between begin and end, so whatever depends on how long the finger stays
        // down runs while it is still down.
        _loop.advance(seconds);
        TouchDelivery::end(touch.get(), at.point);
        nlohmann::json answer = at.describe();
        UIView* view = touch ? touch->view() : nullptr;
        answer["view"] = view ? nlohmann::json(view->className()) : nullptr;
        return answer;
    });

    // The start point picks one of three routes: a home gesture, a scroll view under the finger,
    // or a plain drag. The answers differ: "home", "contentOffset" or "view".
    registerCommand("swipe", [this](const nlohmann::json& command) {
        const CGPoint from = CommandArguments::point(command, "from");
        const CGPoint to = CommandArguments::point(command, "to");
        const double seconds =
            CommandArguments::numberInRange(command, "seconds", 0, kMaxAdvanceSeconds);
        UIWindow* window = requireWindow(_loop);
        if (takesForHome(from)) {
            // The window sees none of a home swipe, but its duration still passes, as it would for
            // a swipe handled by the window.
            _loop.advance(seconds);
            return nlohmann::json{{"view", nullptr}, {"home", finishHome(from, to)}};
        }
        if (SwipeGesture::scrollViewAt(window, from)) {
            const CGPoint offset = SwipeGesture::perform(_loop, window, from, to, seconds);
            return nlohmann::json{{"contentOffset", {offset.x, offset.y}}};
        }
        Ref<UIView> hit = SwipeGesture::drag(_loop, window, from, to, seconds);
        return nlohmann::json{{"view", hit ? nlohmann::json(hit->className()) : nullptr}};
    });

    // The phases form a small state machine: "down" needs no finger down, while "move" and "up"
    // need one. Where the finger went down decides where the later phases go until "up".
    registerCommand("touch", [this](const nlohmann::json& command) {
        const std::string phase = CommandArguments::string(command, "phase");
        const CGPoint point{CommandArguments::number(command, "x"),
                            CommandArguments::number(command, "y")};
        if (phase == "down") {
            if (_heldTouch || _homeTouchStart)
                throw CommandError("a finger is already down; lift it with \"up\"");
            UIWindow* window = requireWindow(_loop);
            if (takesForHome(point)) {
                // The start point is all that is kept: no touch reaches the window, and the "move"
                // commands that follow change nothing.
                _homeTouchStart = point;
                return nlohmann::json{{"view", nullptr}};
            }
            _heldTouch = TouchDelivery::begin(window, point);
        } else if ((phase == "move" || phase == "up") && _homeTouchStart) {
            if (phase == "move") return nlohmann::json{{"view", nullptr}};
            // The start is cleared before finishHome runs the handler, so the finger counts as
            // lifted even if the movement falls short or the handler throws, and the next "down"
            // is accepted.
            const CGPoint from = *std::exchange(_homeTouchStart, std::nullopt);
            return nlohmann::json{{"view", nullptr}, {"home", finishHome(from, point)}};
        } else if (phase == "move" || phase == "up") {
            if (!_heldTouch) throw CommandError("no finger is down; start with \"down\"");
            if (phase == "move") {
                TouchDelivery::move(_heldTouch.get(), point);
            } else {
                // The local keeps the touch for the view() call after end has run.
                Ref<UITouch> lifted = std::move(_heldTouch);
                TouchDelivery::end(lifted.get(), point);
                UIView* view = lifted->view();
                return nlohmann::json{{"view", view ? nlohmann::json(view->className()) : nullptr}};
            }
        } else {
            throw CommandError("\"phase\" must be \"down\", \"move\" or \"up\"");
        }
        // Reached after "down" and "move"; "up" has already returned. If begin gave no touch the
        // view is null, and a later "move" is told that no finger is down.
        UIView* view = _heldTouch ? _heldTouch->view() : nullptr;
        return nlohmann::json{{"view", view ? nlohmann::json(view->className()) : nullptr}};
    });

    registerCommand("scroll", [this](const nlohmann::json& command) {
        const CGPoint point{CommandArguments::number(command, "x"),
                            CommandArguments::number(command, "y")};
        const CGPoint delta{
            CommandArguments::numberInRange(command, "dx", -kMaxScrollPoints, kMaxScrollPoints),
            CommandArguments::numberInRange(command, "dy", -kMaxScrollPoints, kMaxScrollPoints)};
        UIScrollView* moved = WheelScroll::scroll(requireWindow(_loop), point, delta);
        // Both fields are present but null when nothing under the point scrolled, so a client can
        // tell this from a scroll that ended at [0, 0].
        if (!moved) return nlohmann::json{{"view", nullptr}, {"contentOffset", nullptr}};
        const CGPoint offset = moved->contentOffset();
        return nlohmann::json{{"view", moved->className()},
                              {"contentOffset", {offset.x, offset.y}}};
    });

    registerCommand("wait-idle", [this](const nlohmann::json&) {
        // The wait has an upper limit, so an endless animation cannot hang the channel; "idle" is
        // then false and the client can decide what to do.
        _loop.waitUntilIdle(kMaxIdleWaitSeconds);
        return nlohmann::json{{"time", CACurrentMediaTime()},
                              {"idle", !HostRunLoop::isAnimating()}};
    });

    registerCommand("haptics", [](const nlohmann::json&) {
        // Starts as an empty array, so that with no feedback recorded the answer holds [] and not
        // null. A record without a style gets null in that field.
        nlohmann::json list = nlohmann::json::array();
        for (const UIFeedbackRecord& r : UIFeedbackGenerator::recordedFeedback()) {
            list.push_back({{"kind", r.kind},
                            {"style", r.style ? nlohmann::json(*r.style) : nullptr},
                            {"intensity", r.intensity},
                            {"time", r.time}});
        }
        return nlohmann::json{{"haptics", std::move(list)}};
    });

    registerCommand("advance", [this](const nlohmann::json& command) {
        // The lower bound of 0 keeps time from going backwards, and the upper one limits how long
        // a single command can run.
        _loop.advance(CommandArguments::numberInRange(command, "seconds", 0, kMaxAdvanceSeconds));
        return nlohmann::json{{"time", CACurrentMediaTime()},
                              {"animating", HostRunLoop::isAnimating()}};
    });

    registerCommand("appearance", [this](const nlohmann::json& command) {
        const std::string style = CommandArguments::string(command, "style");
        UIUserInterfaceStyle value;
        if (style == "light")
            value = UIUserInterfaceStyleLight;
        else if (style == "dark")
            value = UIUserInterfaceStyleDark;
        else
            throw CommandError("\"style\" must be \"light\" or \"dark\"");
        // The style is checked first, so a wrong one is reported even when the host has no window.
        // `value` is set on both paths that get here.
        requireWindow(_loop)->setOverrideUserInterfaceStyle(value);
        return nlohmann::json();
    });

    registerCommand("screenshot", [this](const nlohmann::json& command) {
        if (!_screenshotWriter) throw CommandError("screenshots need the renderer");
        const std::string path = CommandArguments::string(command, "path");
        // Held for the call: the writer may replace itself.
        const ScreenshotWriter writer = _screenshotWriter;
        // The whole command is passed on, so a writer can read further fields of its own, and what
        // it returns becomes the answer's fields.
        return writer(requireWindow(_loop), path, command);
    });

    registerCommand("rotate", [this](const nlohmann::json& command) {
        const std::string name = CommandArguments::string(command, "orientation");
        const std::optional<UIInterfaceOrientation> orientation = ScreenRotation::parse(name);
        if (!orientation)
            throw CommandError(
                "\"orientation\" must be \"portrait\", \"landscape-left\" or \"landscape-right\"");
        // With _rotates off the command still succeeds without turning anything. The answer gives
        // the orientation the screen has now, which may differ from the one asked for, so clients
        // should read it back.
        if (_rotates) ScreenRotation::rotate(_loop.window(), *orientation);
        return nlohmann::json{
            {"orientation", ScreenRotation::name(UIScreen::mainScreen()->interfaceOrientation())}};
    });

    registerCommand("ping", [](const nlohmann::json&) { return nlohmann::json(); });

    registerCommand("quit", [this](const nlohmann::json&) {
        // Sets the flag and nothing more; serve sends this answer first and leaves its loop at the
        // next test.
        _quitRequested = true;
        return nlohmann::json();
    });
}
