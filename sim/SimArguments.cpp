#include "SimArguments.h"

#include "SimError.h"

#include <charconv>
#include <string_view>

namespace lumsim {

namespace {

const char* commandName(SimArguments::Command command) {
    switch (command) {
    case SimArguments::Command::Install:
        return "install";
    case SimArguments::Command::Launch:
        return "launch";
    case SimArguments::Command::Boot:
        return "boot";
    case SimArguments::Command::Defaults:
        return "defaults";
    case SimArguments::Command::Dpkg:
        return "dpkg";
    case SimArguments::Command::Screenshot:
        return "screenshot";
    case SimArguments::Command::ContactSheet:
        return "contact-sheet";
    case SimArguments::Command::Animation:
        return "animation";
    case SimArguments::Command::Images:
        return "images";
    case SimArguments::Command::Serve:
        return "serve";
    case SimArguments::Command::Usage:
        break;
    }
    return "lumiora-sim";
}

[[noreturn]] void fail(const std::string& message) {
    throw SimError(message, SimError::kUsage);
}

// Walks the arguments of one command, taking options with a value in either spelling.
class OptionReader {
public:
    explicit OptionReader(std::span<const std::string> arguments) : _arguments(arguments) {}

    bool atEnd() const { return _index >= _arguments.size(); }
    const std::string& current() const { return _arguments[_index]; }
    void skip() { ++_index; }
    std::span<const std::string> rest() const { return _arguments.subspan(_index); }

    // True when the current argument is `name`, alone or as "name=value"; then `value` is
    // set and the reader moves past the option and its value.
    bool take(std::string_view name, std::string& value) {
        std::string_view argument = current();
        if (argument == name) {
            if (_index + 1 >= _arguments.size()) fail(std::string(name) + " needs a value");
            value = _arguments[_index + 1];
            _index += 2;
            return true;
        }
        if (argument.size() > name.size() && argument.starts_with(name) &&
            argument[name.size()] == '=') {
            value = std::string(argument.substr(name.size() + 1));
            ++_index;
            return true;
        }
        return false;
    }

private:
    std::span<const std::string> _arguments;
    size_t _index = 0;
};

bool isHelp(std::string_view argument) {
    return argument == "--help" || argument == "-h";
}

int parsePages(const std::string& text) {
    int pages = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pages);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || pages < 1 ||
        pages > SimArguments::kMaxPages)
        fail("--pages wants a whole number from 1 to " + std::to_string(SimArguments::kMaxPages) +
             ", not '" + text + "'");
    return pages;
}

int parseWhole(const std::string& option, const std::string& text, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
        value > high)
        fail(option + " wants a whole number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not '" + text + "'");
    return value;
}

int parsePage(const std::string& text) {
    int page = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), page);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || page < 0)
        fail("--page wants a page index from 0, not '" + text + "'");
    return page;
}

int parsePort(const std::string& text) {
    int port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 0 ||
        port > 65535)
        fail("--port wants a port number from 0 to 65535, not '" + text + "'");
    return port;
}

SessionDeadlines::Duration parseDeadline(const std::string& option, const std::string& text) {
    double seconds = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(seconds > 0) ||
        seconds > SimArguments::kMaxDeadlineSeconds)
        fail(option + " wants seconds above 0 and at most 3600, not '" + text + "'");
    return SessionDeadlines::Duration(seconds);
}

// Commands whose arguments, after their own options, are another program's.
bool passesThrough(SimArguments::Command command) {
    return command == SimArguments::Command::Defaults || command == SimArguments::Command::Dpkg;
}

void requireHost(const std::string& command, const std::string& host) {
    if (host != "springboard" && host != "settings")
        fail("unknown host '" + host + "' for " + command + " (springboard or settings)");
}

} // namespace

SimArguments SimArguments::parse(std::span<const std::string> arguments) {
    SimArguments result;
    // A C string ends at a NUL: such an argument would name something other than it says.
    for (const std::string& argument : arguments)
        if (argument.find('\0') != std::string::npos)
            throw SimError("an argument holds a NUL byte: \"" +
                               argument.substr(0, argument.find('\0')) + "\\0...\"",
                           SimError::kUsage);
    if (arguments.empty() || isHelp(arguments[0]) || arguments[0] == "help") {
        result.help = !arguments.empty();
        return result;
    }
    const std::string& name = arguments[0];
    if (name == "install")
        result.command = Command::Install;
    else if (name == "launch")
        result.command = Command::Launch;
    else if (name == "boot")
        result.command = Command::Boot;
    else if (name == "defaults")
        result.command = Command::Defaults;
    else if (name == "dpkg")
        result.command = Command::Dpkg;
    else if (name == "screenshot")
        result.command = Command::Screenshot;
    else if (name == "contact-sheet")
        result.command = Command::ContactSheet;
    else if (name == "animation")
        result.command = Command::Animation;
    else if (name == "images")
        result.command = Command::Images;
    else if (name == "serve")
        result.command = Command::Serve;
    else if (name.starts_with("-"))
        fail("unknown option '" + name + "' (see lumiora-sim --help)");
    else
        fail("unknown command '" + name + "' (see lumiora-sim --help)");

    OptionReader reader(arguments.subspan(1));
    std::vector<std::string> positional;
    while (!reader.atEnd()) {
        std::string value;
        const std::string& argument = reader.current();
        if (isHelp(argument)) {
            result.help = true;
            return result;
        }
        if (reader.take("--root", value)) {
            if (value.empty()) fail("--root needs a directory");
            result.root = value;
        } else if (result.command == Command::Install && reader.take("--pages", value)) {
            result.pages = parsePages(value);
        } else if (result.command == Command::Install && reader.take("--screen", value)) {
            result.screen = UIScreenProfile::parse(value);
            if (!result.screen)
                fail("--screen wants WIDTHxHEIGHT@SCALE such as 390x844@3, not '" + value + "'");
        } else if (result.command == Command::Screenshot && reader.take("--page", value)) {
            result.page = parsePage(value);
        } else if ((result.command == Command::ContactSheet ||
                    result.command == Command::Animation) &&
                   reader.take("--list", value)) {
            if (value.empty()) fail("--list needs a file");
            result.list = value;
        } else if ((result.command == Command::ContactSheet ||
                    result.command == Command::Animation) &&
                   reader.take("--width", value)) {
            result.width = parseWhole("--width", value, 16, kMaxPictureWidth);
        } else if (result.command == Command::ContactSheet && reader.take("--columns", value)) {
            result.columns = parseWhole("--columns", value, 1, 100);
        } else if (result.command == Command::Boot && reader.take("--start-deadline", value)) {
            result.deadlines.start = parseDeadline("--start-deadline", value);
        } else if (result.command == Command::Boot && reader.take("--request-deadline", value)) {
            result.deadlines.request = parseDeadline("--request-deadline", value);
        } else if (result.command == Command::Serve && reader.take("--port", value)) {
            result.port = parsePort(value);
        } else if (result.command == Command::Serve && reader.take("--upload-quota", value)) {
            size_t megabytes = 0;
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), megabytes);
            if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
                megabytes > (size_t(1) << 20))
                fail("--upload-quota wants a number of megabytes from 0 to 1048576, not '" + value +
                     "'");
            result.uploadQuotaBytes = megabytes << 20;
        } else if (result.command == Command::Serve && argument == "--open") {
            result.open = true;
            reader.skip();
        } else if (passesThrough(result.command) && argument == "--") {
            reader.skip();
            break;
        } else if (passesThrough(result.command) && !argument.starts_with("--")) {
            break;
        } else if (argument.starts_with("-")) {
            fail("unknown option '" + argument + "' for " + commandName(result.command) +
                 " (see lumiora-sim " + commandName(result.command) + " --help)");
        } else {
            positional.push_back(argument);
            reader.skip();
        }
    }
    auto rest = reader.rest();
    result.passthrough.assign(rest.begin(), rest.end());

    if (result.command == Command::Animation ||
        (result.command == Command::ContactSheet && !result.list.empty())) {
        if (result.list.empty()) fail("animation needs --list LIST");
        if (positional.size() != 1)
            fail(std::string(commandName(result.command)) + " --list takes one output file");
        result.output = positional[0];
        return result;
    }
    if (result.command == Command::ContactSheet) {
        if (positional.size() < 2) fail("contact-sheet needs OUT.png and at least one IN.png");
        result.output = positional[0];
        result.inputs.assign(positional.begin() + 1, positional.end());
        return result;
    }
    if (result.root.empty()) fail(std::string(commandName(result.command)) + " needs --root DIR");
    if (result.command == Command::Screenshot) {
        if (positional.size() != 2)
            fail("screenshot needs a host and OUT.png, e.g. screenshot --root DIR springboard "
                 "page.png");
        requireHost("screenshot", positional[0]);
        result.host = positional[0];
        result.output = positional[1];
    } else if (result.command == Command::Launch) {
        if (positional.empty()) fail("launch needs a host: springboard or settings");
        if (positional.size() > 1)
            fail("launch takes one host, not " + std::to_string(positional.size()));
        if (positional[0] != "springboard" && positional[0] != "settings")
            fail("unknown host '" + positional[0] + "' (springboard or settings)");
        result.host = positional[0];
    } else if (result.command == Command::Images && positional.size() <= 1) {
        if (!positional.empty()) result.folder = positional[0];
        if (!result.folder.starts_with("/"))
            fail("images wants a device folder such as /var/NUV/Zentrova/Lumiora");
    } else if (!positional.empty()) {
        fail("unexpected argument '" + positional[0] + "' for " + commandName(result.command));
    }
    return result;
}

namespace {

// The commands every host obeys, for launch --help and boot --help.
const char* const kHostCommands =
    "\n"
    "Commands every host obeys (one JSON object per line):\n"
    "  {\"cmd\":\"dump\"}                      the view tree: each view's frame, window frame,\n"
    "                                     text, accessibility label, colours, transform\n"
    "  {\"cmd\":\"tap\",\"x\":X,\"y\":Y}           a tap at a point of the screen\n"
    "  {\"cmd\":\"tap\",\"text\":T}              a tap on the front-most visible view showing T\n"
    "                                     (its text or accessibility label)\n"
    "  {\"cmd\":\"swipe\",\"from\":[X,Y],\"to\":[X,Y],\"seconds\":S}  a drag; over a scroll view\n"
    "                                     the answer comes once it has settled\n"
    "  {\"cmd\":\"touch\",\"phase\":\"down\",\"x\":X,\"y\":Y}  one phase of a held finger:\n"
    "                                     \"down\", then \"move\"s, then \"up\" (advance\n"
    "                                     between them to give the drag its speed)\n"
    "  {\"cmd\":\"scroll\",\"x\":X,\"y\":Y,\"dx\":DX,\"dy\":DY}  a mouse wheel over a\n"
    "                                     point: scrolls the view under it (a paging one by\n"
    "                                     a page)\n"
    "  {\"cmd\":\"advance\",\"seconds\":S}       move the clock on; answers the time and\n"
    "                                     whether anything still animates\n"
    "  {\"cmd\":\"wait-idle\"}                 move the clock on until nothing animates\n"
    "                                     (at most 10 s); answers the time\n"
    "  {\"cmd\":\"appearance\",\"style\":\"dark\"}  light or dark\n"
    "  {\"cmd\":\"rotate\",\"orientation\":O}  turn: \"portrait\", \"landscape-left\" or\n"
    "                                     \"landscape-right\"\n"
    "  {\"cmd\":\"haptics\"}                   the feedback given since the host started\n"
    "  {\"cmd\":\"screenshot\",\"path\":P}       a PNG of the screen\n"
    "  {\"cmd\":\"ping\"}                      answers once the host is up\n"
    "  {\"cmd\":\"quit\"}\n"
    "SpringBoard adds page, add-page, remove-page, open-app and home; Settings adds back.\n";

} // namespace

std::string SimArguments::usage(Command command) {
    switch (command) {
    case Command::Install:
        return "usage: lumiora-sim install --root DIR [--pages N] [--screen WxH@S]\n"
               "\n"
               "Lays out a simulated device in DIR: copies the platform from the staged device\n"
               "image (libraries, hosts, the defaults command), creates the wallpaper and\n"
               "preferences directories, an icon state with N home-screen pages, a generated\n"
               "photo library in /var/mobile/Media/DCIM/100APPLE and the marker\n"
               "DIR/.lumiora-device; then installs with dpkg, into the device's package\n"
               "database, the base package (mobilesubstrate, preferenceloader) and the packages\n"
               "com.zentrova.zentrovakit and com.zentrova.lumiora built beside lumiora-sim\n"
               "(build/<preset>/packages; see lumiora-sim dpkg --help).\n"
               "\n"
               "  --root DIR       the device root; created when missing. An existing\n"
               "                   directory must be empty or a device root made by install.\n"
               "  --pages N        home-screen pages in a new icon state, 1 to 20 (default 3)\n"
               "  --screen WxH@S   screen size in points and scale (default 390x844@3;\n"
               "                   fractions allowed, e.g. 375.5x812@2)\n"
               "\n"
               "Installing again over an existing root refreshes the libraries and programs\n"
               "and keeps the settings (/var/mobile/Library/Preferences), the wallpapers\n"
               "(/var/NUV/Zentrova/Lumiora), the icon state and the photos; --pages then\n"
               "changes nothing, and the screen profile changes only when --screen is given.\n";
    case Command::Launch:
        return "usage: lumiora-sim launch --root DIR springboard|settings\n"
               "\n"
               "Starts a host of the device in DIR with DEVICE_ROOT=DIR and LUM_SCREEN set to\n"
               "the root's screen profile. Each line read on stdin is sent to the host's\n"
               "control channel and each line the host answers is written on stdout; the\n"
               "host's log goes to stderr. When stdin closes, {\"cmd\":\"quit\"} is sent and\n"
               "lumiora-sim waits for the host and exits with its status.\n"
               "\n"
               "  springboard   /System/Library/CoreServices/SpringBoard.app/SpringBoard\n"
               "  settings      /Applications/Preferences.app/Preferences\n" +
               std::string(kHostCommands);
    case Command::Boot:
        return "usage: lumiora-sim boot --root DIR [--start-deadline S] [--request-deadline S]\n"
               "\n"
               "Runs the device in DIR: starts SpringBoard as the home screen and the hosts of\n"
               "the applications it opens, each with DEVICE_ROOT=DIR. Each line read on stdin\n"
               "is one command and gets one answer line on stdout; the hosts' log goes to\n"
               "stderr, what a host prints on its stdout too, each line after\n"
               "\"NAME[PID] stdout: \". When stdin closes, every host is asked to quit; when\n"
               "lumiora-sim ends, however it ends, its hosts end with it.\n"
               "\n"
               "Deadlines: a host that gives no first answer within the start deadline, or no\n"
               "answer to a command within the request deadline, is ended (SIGKILL) and the\n"
               "command is answered with an error naming the host and the deadline.\n"
               "  --start-deadline S    seconds a host may take to start (default " +
               SessionDeadlines::describe(SessionDeadlines{}.start) +
               ")\n"
               "  --request-deadline S  seconds a host may take to answer (default " +
               SessionDeadlines::describe(SessionDeadlines{}.request) +
               ")\n"
               "\n"
               "The session's own commands:\n"
               "  {\"cmd\":\"open-app\",\"bundle\":B}  open application B (e.g.\n"
               "                                 com.apple.Preferences), starting its host\n"
               "  {\"cmd\":\"home\"}                 back to the home screen\n"
               "  {\"cmd\":\"respring\"}             end SpringBoard and start it again (the\n"
               "                                 tweaks load anew; leaves safe mode)\n"
               "  {\"cmd\":\"frontmost\"}            the foreground bundle identifier and pid\n"
               "  {\"cmd\":\"appearance\",\"style\":S}  \"light\" or \"dark\" for the whole "
               "device:\n"
               "                                 every application, and those started later\n"
               "  {\"cmd\":\"quit\"}                 end every host and the session\n"
               "Every other command goes to the foreground application (see lumiora-sim launch\n"
               "--help), so {\"cmd\":\"screenshot\",\"path\":P} pictures what is on screen.\n"
               "\n"
               "A host that dies is reported here; SpringBoard is started again. When a host\n"
               "dies twice in a row within 30 s of its start by a crash, a non-zero exit or the\n"
               "start deadline (not by SIGKILL or SIGTERM from outside), SpringBoard comes\n"
               "back in safe mode, with no tweaks anywhere, naming the library that was\n"
               "loading, until the next respring. When SpringBoard dies so five times in a row\n"
               "the session answers the command, ends and exits with status 1.\n" +
               std::string(kHostCommands);
    case Command::Defaults:
        return "usage: lumiora-sim defaults --root DIR [--] ARGS...\n"
               "\n"
               "Runs the device's /usr/bin/defaults with ARGS on the device in DIR, e.g.\n"
               "  lumiora-sim defaults --root DIR write com.example.domain key -bool YES\n"
               "  lumiora-sim defaults --root DIR read com.example.domain key\n"
               "Its output and exit status are the command's.\n";
    case Command::Dpkg:
        return "usage: lumiora-sim dpkg --root DIR [--] ARGS...\n"
               "\n"
               "Runs this machine's dpkg with ARGS on the package database of the device in DIR\n"
               "(/var/jb/var/lib/dpkg; installing into DIR, maintainer scripts run without\n"
               "chroot), as dpkg runs on a device, e.g.\n"
               "  lumiora-sim dpkg --root DIR -l\n"
               "  lumiora-sim dpkg --root DIR -L com.zentrova.lumiora\n"
               "  lumiora-sim dpkg --root DIR -r com.zentrova.lumiora\n"
               "  lumiora-sim dpkg --root DIR -i "
               "build/default/packages/com.zentrova.lumiora_*.deb\n"
               "Options of dpkg come after \"--\" when the first of them starts with \"--\".\n"
               "Its output and exit status are dpkg's, but first a package to install that\n"
               "would write outside DIR (a member named absolute or with \"..\", a device node,\n"
               "a member under a link out of DIR) is refused with one line and exit status 2.\n";
    case Command::Screenshot:
        return "usage: lumiora-sim screenshot --root DIR springboard|settings [--page K] OUT.png\n"
               "\n"
               "Starts the host of the device in DIR as launch does, scrolls the home screen to\n"
               "page K (counted from 0) when --page is given, writes a PNG of the screen at the\n"
               "screen's scale to OUT.png (a path on this machine) and quits the host.\n";
    case Command::ContactSheet:
        return "usage: lumiora-sim contact-sheet OUT.png IN.png...\n"
               "       lumiora-sim contact-sheet --list LIST [--columns N] [--width PX] OUT.png\n"
               "\n"
               "Puts the PNGs IN.png... side by side, in order and top-aligned, on one sheet and\n"
               "writes it to OUT.png. With --list, LIST holds one picture a line,\n"
               "\"IN.png<TAB>caption\", and the sheet is a grid of N columns (default 5) of the\n"
               "pictures scaled to PX pixels wide (default 390), each numbered and captioned.\n";
    case Command::Images:
        return "usage: lumiora-sim images --root DIR [FOLDER]\n"
               "\n"
               "Lists the files of the device folder FOLDER (default /var/NUV/Zentrova/Lumiora,\n"
               "the wallpapers) with each one's size, image format read from its content (JPEG,\n"
               "PNG, HEIC; whatever its name says) and pixel size, or \"not an image\".\n";
    case Command::Animation:
        return "usage: lumiora-sim animation --list LIST [--width PX] OUT.apng\n"
               "\n"
               "Writes an animated PNG that loops through the pictures of LIST, one a line,\n"
               "\"IN.png<TAB>seconds\": each scaled to PX pixels wide (default 390) and shown\n"
               "for its seconds. Every frame takes the first one's height.\n";
    case Command::Serve:
        return "usage: lumiora-sim serve --root DIR [--port N] [--open] [--upload-quota MB]\n"
               "\n"
               "Runs the device in DIR as boot does (installing a device there first when DIR\n"
               "holds none) and serves it as a web page on 127.0.0.1 only, port N (default\n"
               "8080; 0 picks a free one). The first line on stdout is the page's URL; --open\n"
               "opens it in the desktop's browser. The mouse is a finger and its wheel scrolls;\n"
               "the screen runs in real time while it animates. The buttons and the\n"
               "keys H (home), R (respring) and D (light/dark) drive the device, and the side\n"
               "panel shows the settings of com.zentrova.LumioraPrefs, the wallpapers and the\n"
               "haptics. Photos dropped on the page are added to the library: JPEG, PNG or\n"
               "HEIC, at most 64 MB each and MB megabytes in all (default 512). Only the page\n"
               "itself may drive the device: requests from other pages are refused.\n"
               "Ctrl-C ends the device and the server.\n";
    case Command::Usage:
        break;
    }
    return "usage: lumiora-sim COMMAND [OPTIONS]\n"
           "\n"
           "Runs the simulated device that Lumiora is built and tested on.\n"
           "\n"
           "  install    lay out or refresh a device root\n"
           "  launch     start a host and relay its control channel\n"
           "  boot       run the device: SpringBoard and the applications it opens\n"
           "  serve      run the device and show it in a web browser\n"
           "  defaults   read and write settings on a device root\n"
           "  dpkg       list, install and remove the packages of a device root\n"
           "  screenshot write a PNG of a host's screen\n"
           "  contact-sheet  put screenshots side by side, or in a captioned grid\n"
           "  animation  play screenshots as an animated PNG\n"
           "  images     list a device folder's images: format and pixel size\n"
           "\n"
           "lumiora-sim COMMAND --help tells more about each.\n";
}

} // namespace lumsim
