/*
 * Turns the words of a command line into a SimArguments, or into a SimError with the usage status.
 * parse finds the command in kCommands, builds a CommandLine, whose CLI11 tree writes values into
 * the result as it reads them, and lastly lets checkWhole test what depends on several values
 * together. For defaults and dpkg, passThroughSplit first cuts off the words meant for the other
 * program, so CLI11 does not see them. usage builds the same tree without parsing anything, which
 * keeps the option descriptions and the accepted options in one place.
 */
#include "SimArguments.h"

#include "SimError.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace lumsim {

namespace {

using Command = SimArguments::Command;

struct CommandName {
    Command command;
    const char* name;
    // The line of the overview, also the first line of the command's own help.
    const char* summary;
};

// Three places read these rows: parse looks up the typed name, commandName maps back from the
// enum, and CommandLine makes one subcommand per row, which the help lists in this order. A new
// command needs its row before its add method can work, because command() finds the subcommand by
// the name given here.
const CommandName kCommands[] = {
    {Command::Install, "install", "lay out or refresh a device root"},
    {Command::Launch, "launch", "start a host and relay its control channel"},
    {Command::Boot, "boot", "run the device: SpringBoard and the applications it opens"},
    {Command::Serve, "serve", "run the device and show it in a web browser"},
    {Command::Defaults, "defaults", "read and write settings on a device root"},
    {Command::Dpkg, "dpkg", "list, install and remove the packages of a device root"},
    {Command::Screenshot, "screenshot", "write a PNG of a host's screen"},
    {Command::ContactSheet, "contact-sheet",
     "put screenshots side by side, or in a captioned grid"},
    {Command::Animation, "animation", "play screenshots as an animated PNG"},
    {Command::Images, "images", "list a device folder's images: format and pixel size"},
};

const char* commandName(Command command) {
    for (const CommandName& entry : kCommands)
        if (entry.command == command) return entry.name;
    // Reached for a command without a row, such as Command::Usage, which stands for the program as
    // a whole.
    return "lumiora-sim";
}

// The readers below dereference their optional right after a failed check would have called this,
// so it must not return. The kUsage status marks the error as a mistake in the command line.
[[noreturn]] void fail(const std::string& message) {
    throw SimError(message, SimError::kUsage);
}

// Used for the first word of the line only; after a command name the help flag of CLI11 does this
// work.
bool isHelp(std::string_view argument) {
    return argument == "--help" || argument == "-h";
}

// The whole text as a number in base 10, or nothing (CLI11's own reading would take "010" for
// octal and an empty value for 0).
template <class Number>
std::optional<Number> readNumber(const std::string& text) {
    Number value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Three things are refused: no number at all, a number too large for the type, and anything
    // left over after it. "010" gives 10 and "12x" stops at the x, so it gives nothing. from_chars
    // also takes no leading space or plus sign, and no minus sign for an unsigned type.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Both bounds are allowed values: with 1 and 100, as --columns uses, "1" and "100" pass while "0"
// and "101" are refused. The bounds go into the message, so it follows the check by itself.
int parseWhole(const std::string& option, const std::string& text, int low, int high) {
    const std::optional<int> value = readNumber<int>(text);
    if (!value || *value < low || *value > high)
        fail(option + " wants a whole number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not '" + text + "'");
    return *value;
}

// The only upper limit is that of int: the number of pages on the device is not known while the
// line is read.
int parsePage(const std::string& text) {
    const std::optional<int> page = readNumber<int>(text);
    if (!page || *page < 0) fail("--page wants a page index from 0, not '" + text + "'");
    return *page;
}

// 0 is let through on purpose, as the request for a free port; 65535 is the largest number a
// 16-bit port can hold.
int parsePort(const std::string& text) {
    const std::optional<int> port = readNumber<int>(text);
    if (!port || *port < 0 || *port > 65535)
        fail("--port wants a port number from 0 to 65535, not '" + text + "'");
    return *port;
}

size_t parseUploadQuota(const std::string& text) {
    const std::optional<size_t> megabytes = readNumber<size_t>(text);
    // The limit is tested before the shift below, so the shift cannot overflow a 64-bit size_t:
    // the largest value, 2^20 megabytes, becomes 2^40 bytes. A negative number never gets this
    // far, because readNumber refuses the minus sign for size_t.
    if (!megabytes || *megabytes > (size_t(1) << 20))
        fail("--upload-quota wants a number of megabytes from 0 to 1048576, not '" + text + "'");
    // From megabytes to bytes, one megabyte being 2^20 bytes: 5 becomes 5242880. 0 stays 0 and is
    // a valid quota.
    return *megabytes << 20;
}

SessionDeadlines::Duration parseDeadline(const std::string& option, const std::string& text) {
    const std::optional<double> seconds = readNumber<double>(text);
    // from_chars reads "nan" and "inf" as doubles. The negated comparison catches NaN, for which
    // `*seconds <= 0` would be false and let it through; the upper limit catches infinity. The
    // message spells out 3600, so it has to be kept in step with kMaxDeadlineSeconds.
    if (!seconds || !(*seconds > 0) || *seconds > SimArguments::kMaxDeadlineSeconds)
        fail(option + " wants seconds above 0 and at most 3600, not '" + text + "'");
    return SessionDeadlines::Duration(*seconds);
}

// Refusing an empty value while reading lets checkWhole take an empty root or list to mean that
// the option was not given.
std::string nonEmpty(const std::string& option, const std::string& what, const std::string& text) {
    if (text.empty()) fail(option + " needs " + what);
    return text;
}

// An option with a value, which `store` reads (and refuses with a SimError). Every value given
// is read, in order, so the last one counts and a bad one is refused wherever it stands.
CLI::Option* addValue(CLI::App* command, const std::string& name, const std::string& type,
                      const std::string& description,
                      std::function<void(const std::string&)> store) {
    // No variable is bound to the option: `each` hands every value to `store` as CLI11 validates
    // it. `store` throws SimError, which CLI11 does not turn into its own ParseError, so the
    // message reaches the caller of parse as it was written.
    return command->add_option(name, description)
        ->type_name(type)
        ->each([store = std::move(store)](const std::string& value) { store(value); });
}

// Compares exact, lower-case names. `command` only serves to name the command in the message.
void requireHost(const std::string& command, const std::string& host) {
    if (host != "springboard" && host != "settings")
        fail("unknown host '" + host + "' for " + command + " (springboard or settings)");
}

// For defaults and dpkg: where the command's own arguments end and those it passes on begin.
// Its own are long options (with their values) and -h; the first word or short option ("dpkg
// -L") begins the others, and so does what follows "--". Returns the end of the own arguments
// and the start of the passed ones.
std::pair<size_t, size_t> passThroughSplit(const CLI::App& command,
                                           std::span<const std::string> arguments) {
    // Take "--root /d write a b": --root has a value, so the index steps over "/d", and "write" at
    // index 2 gives {2, 2}. For "--root /d -- --x" the answer is {2, 3}: the "--" belongs to
    // neither part.
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--") return {index, index + 1};
        if (argument == "-h") continue;
        if (!argument.starts_with("--")) return {index, index};
        // "--root=/d" is not found as an option name, so nothing is skipped, which is right
        // because its value is in the same word. An unknown long option counts as an own argument
        // too, and CLI11 then refuses it.
        const CLI::Option* option = command.get_option_no_throw(argument);
        // A flag such as --help has type size 0 and takes no following word; skipping one after it
        // would hide the start of the passed arguments.
        if (option != nullptr && option->get_type_size() != 0) ++index; // its value
    }
    // Nothing is passed on. An option at the very end that lacks its value also comes here, with
    // the index past the end, and is left for CLI11 to report.
    return {arguments.size(), arguments.size()};
}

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
    "SpringBoard adds page, add-page, remove-page, open-app and home; Settings adds back.";

// Shared by the commands that work on an existing device; install and serve can create one and
// describe --root in their own words.
const char* const kRootOfADevice = "the device root (made by install)";

// One command line, its values written into `result` as CLI11 reads them. The same tree gives
// the help texts.
class CommandLine {
public:
    // The tree keeps references to `result` and its fields, in bound options and in the captured
    // lambdas. So `result` must outlive this object and must not move while a line is being
    // parsed.
    explicit CommandLine(SimArguments& result)
        : _app("Runs the simulated device that Lumiora is built and tested on.", "lumiora-sim") {
        // CLI11 copies the formatter, the help flag and the option defaults into a subcommand when
        // that subcommand is created. They therefore have to be set before the loop over
        // kCommands; set later, they would apply to the top level only.
        auto formatter = std::make_shared<CLI::Formatter>();
        formatter->column_width(26);
        formatter->label("Usage", "usage");
        formatter->label("SUBCOMMAND", "COMMAND");
        formatter->label("Positionals", "Arguments");
        _app.formatter(formatter);
        _app.set_help_flag("-h,--help", "print this help and exit");
        // Without this policy CLI11 refuses a single-valued option that is given twice. With it,
        // "--port 1 --port 2" ends with port 2.
        _app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        _app.require_subcommand(1);
        _app.footer("lumiora-sim COMMAND --help tells more about each.");
        // All subcommands exist before the first add method runs, since each of those fetches its
        // own through command().
        for (const CommandName& entry : kCommands)
            _app.add_subcommand(entry.name, entry.summary)->group("Commands");
        addInstall(result);
        addLaunch(result);
        addBoot(result);
        addServe(result);
        addDefaults(result);
        addDpkg(result);
        addScreenshot(result);
        addContactSheet(result);
        addAnimation(result);
        addImages(result);
    }

    CLI::App& app() { return _app; }
    // The pointer belongs to _app and is valid only as long as this object. CLI11 throws when
    // there is no subcommand of that name.
    CLI::App* command(Command command) { return _app.get_subcommand(commandName(command)); }

private:
    // --root is not marked as required here, because the picture commands share this method and
    // work without it; checkWhole asks for it where it is needed. Only emptiness is tested, not
    // whether the directory exists.
    static CLI::Option* addRoot(CLI::App* command, SimArguments& result,
                                const std::string& description) {
        return addValue(command, "--root", "DIR", description, [&result](const std::string& value) {
            result.root = nonEmpty("--root", "a directory", value);
        });
    }

    void addInstall(SimArguments& result) {
        CLI::App* install = command(Command::Install);
        addRoot(install, result,
                "the device root; created when missing. An existing\n"
                "directory must be empty or a device root made by install.");
        addValue(install, "--pages", "N",
                 "home-screen pages in a new icon state, 1 to " +
                     std::to_string(SimArguments::kMaxPages) + " (default " +
                     std::to_string(SimArguments::kDefaultPages) + ")",
                 [&result](const std::string& value) {
                     // Stored even when the root already has an icon state; this code does not
                     // look at the root, so the choice to ignore the number is left to the
                     // installation.
                     result.pages = parseWhole("--pages", value, 1, SimArguments::kMaxPages);
                 });
        addValue(install, "--screen", "WxH@S",
                 "screen size in points and scale (default 390x844@3;\n"
                 "fractions allowed, e.g. 375.5x812@2)",
                 [&result](const std::string& value) {
                     // The field stays unset when --screen is absent, which keeps "not given"
                     // apart from a given size equal to the default. A text that cannot be read as
                     // a profile also leaves it unset, and the check below refuses that at once.
                     result.screen = UIScreenProfile::parse(value);
                     if (!result.screen)
                         fail("--screen wants WIDTHxHEIGHT@SCALE such as 390x844@3, not '" + value +
                              "'");
                 });
        install->footer(
            "Lays out a simulated device in DIR: copies the platform from the staged device\n"
            "image (libraries, hosts, the defaults command), creates the wallpaper and\n"
            "preferences directories, an icon state with N home-screen pages, a generated\n"
            "photo library in /var/mobile/Media/DCIM/100APPLE and the marker\n"
            "DIR/.lumiora-device; then installs with dpkg, into the device's package\n"
            "database, the base package (mobilesubstrate, preferenceloader) and the packages\n"
            "com.zentrova.zentrovakit and com.zentrova.lumiora built beside lumiora-sim\n"
            "(build/<preset>/packages; see lumiora-sim dpkg --help).\n"
            "\n"
            "Installing again over an existing root refreshes the libraries and programs\n"
            "and keeps the settings (/var/mobile/Library/Preferences), the wallpapers\n"
            "(/var/NUV/Zentrova/Lumiora), the icon state and the photos; --pages then\n"
            "changes nothing, and the screen profile changes only when --screen is given.");
    }

    void addLaunch(SimArguments& result) {
        // HOST goes straight into result.host as any text, and checkWhole compares it with the two
        // known names. The empty type name keeps CLI11 from printing its own type label beside
        // HOST in the help.
        CLI::App* launch = command(Command::Launch);
        addRoot(launch, result, kRootOfADevice);
        launch
            ->add_option("HOST", result.host,
                         "springboard: /System/Library/CoreServices/SpringBoard.app/SpringBoard\n"
                         "settings: /Applications/Preferences.app/Preferences")
            ->type_name("")
            ->required();
        launch->footer(
            std::string("Starts a host of the device in DIR with DEVICE_ROOT=DIR and LUM_SCREEN\n"
                        "set to the root's screen profile. Each line read on stdin is sent to\n"
                        "the host's control channel and each line the host answers is written\n"
                        "on stdout; the host's log goes to stderr. When stdin closes,\n"
                        "{\"cmd\":\"quit\"} is sent and lumiora-sim waits for the host and exits\n"
                        "with its status.\n") +
            kHostCommands);
    }

    void addBoot(SimArguments& result) {
        CLI::App* boot = command(Command::Boot);
        addRoot(boot, result, kRootOfADevice);
        // The default shown comes from a fresh SessionDeadlines, so the help follows its initial
        // values: 20.0 is written as "20 s". The same holds for --request-deadline.
        addValue(boot, "--start-deadline", "S",
                 "seconds a host may take to start (default " +
                     SessionDeadlines::describe(SessionDeadlines{}.start) + ")",
                 [&result](const std::string& value) {
                     result.deadlines.start = parseDeadline("--start-deadline", value);
                 });
        addValue(boot, "--request-deadline", "S",
                 "seconds a host may take to answer (default " +
                     SessionDeadlines::describe(SessionDeadlines{}.request) + ")",
                 [&result](const std::string& value) {
                     // Each deadline is stored by itself, so giving one leaves the other at its
                     // default.
                     result.deadlines.request = parseDeadline("--request-deadline", value);
                 });
        boot->footer(
            std::string(
                "Runs the device in DIR: starts SpringBoard as the home screen and the hosts of\n"
                "the applications it opens, each with DEVICE_ROOT=DIR. Each line read on stdin\n"
                "is one command and gets one answer line on stdout; the hosts' log goes to\n"
                "stderr, what a host prints on its stdout too, each line after\n"
                "\"NAME[PID] stdout: \". When stdin closes, every host is asked to quit; when\n"
                "lumiora-sim ends, however it ends, its hosts end with it.\n"
                "\n"
                "Deadlines: a host that gives no first answer within the start deadline, or no\n"
                "answer to a command within the request deadline, is ended (SIGKILL) and the\n"
                "command is answered with an error naming the host and the deadline. Each is\n"
                "given in seconds, above 0 and at most 3600.\n"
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
                "the session answers the command, ends and exits with status 1.\n") +
            kHostCommands);
    }

    void addServe(SimArguments& result) {
        CLI::App* serve = command(Command::Serve);
        addRoot(serve, result, "the device root; one is installed there when it holds none");
        addValue(serve, "--port", "N",
                 "the port on 127.0.0.1, 0 to 65535; 0 picks a free one (default " +
                     std::to_string(SimArguments::kDefaultPort) + ")",
                 [&result](const std::string& value) { result.port = parsePort(value); });
        // CLI11 would otherwise accept a value attached to a flag; with the override disabled,
        // "--open=false" is refused instead of quietly turning the flag off.
        serve->add_flag("--open", result.open, "open the page in the desktop's browser")
            ->disable_flag_override();
        addValue(serve, "--upload-quota", "MB",
                 "megabytes of photos the page may add in all, 0 to 1048576\n(default " +
                     std::to_string(SimArguments::kDefaultUploadQuotaMegabytes) + ")",
                 [&result](const std::string& value) {
                     // The option is in megabytes but the field is in bytes; parseUploadQuota
                     // converts, so later code must not scale it again.
                     result.uploadQuotaBytes = parseUploadQuota(value);
                 });
        serve->footer(
            "Runs the device in DIR as boot does (installing a device there first when DIR\n"
            "holds none) and serves it as a web page on 127.0.0.1 only, port N. The first\n"
            "line on stdout is the page's URL. The mouse is a finger and its wheel scrolls;\n"
            "the screen runs in real time while it animates. The buttons and the\n"
            "keys H (home), R (respring) and D (light/dark) drive the device, and the side\n"
            "panel shows the settings of com.zentrova.LumioraPrefs, the wallpapers and the\n"
            "haptics. Photos dropped on the page are added to the library: JPEG, PNG or\n"
            "HEIC, at most 64 MB each and MB megabytes in all. Only the page itself may\n"
            "drive the device: requests from other pages are refused.\n"
            "Ctrl-C ends the device and the server.");
    }

    // Never filled by CLI11: the arguments are split off before it reads the line
    // (passThroughSplit). Declared so that the usage names them.
    static void addPassedArguments(CLI::App* command, SimArguments& result, const char* whose) {
        // passThroughSplit asks the command only about words that start with "--", so this
        // positional does not affect where the line is cut.
        command->add_option("ARGS", result.passthrough, whose)->type_name("");
    }

    void addDefaults(SimArguments& result) {
        // An option added to this command becomes one of its own for passThroughSplit, which looks
        // it up in this same subcommand. The same word can then reach the device's program only
        // after "--" or after the first plain word.
        CLI::App* defaults = command(Command::Defaults);
        addRoot(defaults, result, kRootOfADevice);
        addPassedArguments(defaults, result,
                           "the arguments of the device's defaults command, as they are");
        defaults->footer(
            "Runs the device's /usr/bin/defaults with ARGS on the device in DIR, e.g.\n"
            "  lumiora-sim defaults --root DIR write com.example.domain key -bool YES\n"
            "  lumiora-sim defaults --root DIR read com.example.domain key\n"
            "Everything from the first word on, or after \"--\", is passed on unchanged.\n"
            "Its output and exit status are the command's.");
    }

    void addDpkg(SimArguments& result) {
        CLI::App* dpkg = command(Command::Dpkg);
        // --root has to stand before dpkg's own arguments: in "dpkg -l --root DIR" the split falls
        // at -l, --root is passed on with it, and checkWhole then reports that the root is
        // missing.
        addRoot(dpkg, result, kRootOfADevice);
        addPassedArguments(dpkg, result, "the arguments of dpkg, as they are");
        dpkg->footer(
            "Runs this machine's dpkg with ARGS on the package database of the device in DIR\n"
            "(/var/jb/var/lib/dpkg; installing into DIR, maintainer scripts run without\n"
            "chroot), as dpkg runs on a device, e.g.\n"
            "  lumiora-sim dpkg --root DIR -l\n"
            "  lumiora-sim dpkg --root DIR -L com.zentrova.lumiora\n"
            "  lumiora-sim dpkg --root DIR -r com.zentrova.lumiora\n"
            "  lumiora-sim dpkg --root DIR -i build/default/packages/com.zentrova.lumiora_*.deb\n"
            "Everything from the first word or short option on is passed on unchanged; options\n"
            "of dpkg come after \"--\" when the first of them starts with \"--\".\n"
            "Its output and exit status are dpkg's, but first a package to install that\n"
            "would write outside DIR (a member named absolute or with \"..\", a device node,\n"
            "a member under a link out of DIR) is refused with one line and exit status 2.");
    }

    void addScreenshot(SimArguments& result) {
        CLI::App* screenshot = command(Command::Screenshot);
        addRoot(screenshot, result, kRootOfADevice);
        // Without --page the field keeps its initial value, so the home screen is left as it is;
        // page 0 is a real request for the first page.
        addValue(screenshot, "--page", "K",
                 "the home-screen page to show, counted from 0 (default: as it is)",
                 [&result](const std::string& value) { result.page = parsePage(value); });
        // CLI11 fills positionals in the order they are declared, so HOST must be added before
        // OUT.png. Swapped, "screenshot settings out.png" would take "settings" as the file to
        // write.
        screenshot->add_option("HOST", result.host, "springboard or settings")
            ->type_name("")
            ->required();
        addValue(screenshot, "OUT.png", "", "the PNG to write, a path on this machine",
                 [&result](const std::string& value) { result.output = value; })
            ->required();
        screenshot->footer(
            "Starts the host of the device in DIR as launch does, scrolls the home screen to\n"
            "page K when --page is given, writes a PNG of the screen at the screen's scale to\n"
            "OUT.png and quits the host.");
    }

    static void addPictureOptions(CLI::App* command, SimArguments& result) {
        addValue(command, "--list", "LIST", "the list of pictures, one a line",
                 [&result](const std::string& value) {
                     // checkWhole decides by this field whether contact-sheet works from a list or
                     // from the IN.png arguments.
                     result.list = nonEmpty("--list", "a file", value);
                 });
        addValue(command, "--width", "PX",
                 "the pictures' width in pixels, 16 to " +
                     std::to_string(SimArguments::kMaxPictureWidth) + " (default " +
                     std::to_string(SimArguments::kDefaultPictureWidth) + ")",
                 [&result](const std::string& value) {
                     // A width of 16 is the smallest accepted, and kMaxPictureWidth itself is
                     // still allowed.
                     result.width =
                         parseWhole("--width", value, 16, SimArguments::kMaxPictureWidth);
                 });
        // Taken and unused, as it always was: a picture command needs no device.
        addRoot(command, result, "")->group("");
    }

    void addContactSheet(SimArguments& result) {
        CLI::App* sheet = command(Command::ContactSheet);
        addPictureOptions(sheet, result);
        addValue(sheet, "--columns", "N",
                 "the grid's columns with --list, 1 to 100 (default " +
                     std::to_string(SimArguments::kDefaultColumns) + ")",
                 [&result](const std::string& value) {
                     // Accepted without --list as well; no check here ties the two options
                     // together.
                     result.columns = parseWhole("--columns", value, 1, 100);
                 });
        // Declared before IN.png so that it takes the first word: "contact-sheet out.png a.png
        // b.png" writes out.png from a.png and b.png.
        addValue(sheet, "OUT.png", "", "the sheet to write", [&result](const std::string& value) {
            result.output = value;
        })->required();
        sheet
            ->add_option_function<std::vector<std::string>>(
                "IN.png",
                [&result](const std::vector<std::string>& values) {
                    // CLI11 hands over the whole list at once, so assign replaces what was there
                    // and keeps the order given, which is the order on the sheet.
                    result.inputs.assign(values.begin(), values.end());
                },
                "the pictures, in order (without --list)")
            ->type_name("");
        sheet->footer(
            "Puts the PNGs IN.png... side by side, in order and top-aligned, on one sheet and\n"
            "writes it to OUT.png. With --list, LIST holds one picture a line,\n"
            "\"IN.png<TAB>caption\", and the sheet is a grid of N columns of the pictures\n"
            "scaled to PX pixels wide, each numbered and captioned.");
    }

    void addAnimation(SimArguments& result) {
        CLI::App* animation = command(Command::Animation);
        addPictureOptions(animation, result);
        // The only positional of this command: a second plain word is refused by CLI11 as
        // unexpected, so pictures can come from --list alone.
        addValue(animation, "OUT.apng", "", "the animated PNG to write",
                 [&result](const std::string& value) { result.output = value; })
            ->required();
        animation->footer(
            "Writes an animated PNG that loops through the pictures of LIST, one a line,\n"
            "\"IN.png<TAB>seconds\": each scaled to PX pixels wide and shown for its seconds.\n"
            "Every frame takes the first one's height.");
    }

    void addImages(SimArguments& result) {
        CLI::App* images = command(Command::Images);
        // FOLDER is optional, and without it result.folder keeps its initial value. A given folder
        // is checked for its leading "/" in checkWhole.
        addRoot(images, result, kRootOfADevice);
        images
            ->add_option("FOLDER", result.folder,
                         std::string("the device folder (default ") + lumiora::kWallpaperDirectory +
                             ", the wallpapers)")
            ->type_name("");
        images->footer(
            "Lists the files of the device folder FOLDER with each one's size, image format\n"
            "read from its content (JPEG, PNG, HEIC; whatever its name says) and pixel size,\n"
            "or \"not an image\".");
    }

    // Owns every subcommand and option of the tree, and with them the lambdas that write into the
    // result.
    CLI::App _app;
};

// What CLI11 refused, as one line that names the command and where its help is.
std::string describeRefusal(const char* command, const CLI::ParseError& error) {
    // For an unexpected word after boot, CLI11's "The following argument was not expected: x"
    // becomes "boot: the following argument was not expected: x (see lumiora-sim boot --help)".
    // Line breaks turn into spaces to keep it one line. The second letter decides about the case:
    // "h" is lower-case, so "The" is changed, while the "U" of "OUT.png" leaves that name alone.
    // The casts are needed because islower and tolower are undefined for negative char values.
    std::string message = error.what();
    std::replace(message.begin(), message.end(), '\n', ' ');
    // "The following argument..." reads on after the command's name; "OUT.png is required" keeps
    // its case.
    if (message.size() > 1 && std::islower(static_cast<unsigned char>(message[1])))
        message[0] = char(std::tolower(static_cast<unsigned char>(message[0])));
    return std::string(command) + ": " + message + " (see lumiora-sim " + command + " --help)";
}

// What CLI11 does not check: which values a command needs together, and the hosts.
void checkWhole(SimArguments& result) {
    // Both forms that read a list are settled here and return before the test for --root, which
    // they do not need.
    if (result.command == Command::Animation ||
        (result.command == Command::ContactSheet && !result.list.empty())) {
        // contact-sheet enters this branch only with a list, so an empty one can only be
        // animation's, and the message may name it.
        if (result.list.empty()) fail("animation needs --list LIST");
        if (!result.inputs.empty())
            fail(std::string(commandName(result.command)) + " --list takes one output file");
        return;
    }
    if (result.command == Command::ContactSheet) {
        // A missing OUT.png was already refused by CLI11 as a required argument, so what is tested
        // here is that at least one picture follows it.
        if (result.inputs.empty()) fail("contact-sheet needs OUT.png and at least one IN.png");
        return;
    }
    // The picture commands have returned by now; all others work on a device and need its root.
    if (result.root.empty()) fail(std::string(commandName(result.command)) + " needs --root DIR");
    if (result.command == Command::Screenshot) {
        requireHost("screenshot", result.host);
    } else if (result.command == Command::Launch) {
        // Launch accepts the same two hosts as requireHost, but its message leaves out the
        // command's name.
        if (result.host != "springboard" && result.host != "settings")
            fail("unknown host '" + result.host + "' (springboard or settings)");
    } else if (result.command == Command::Images) {
        // Applies to the initial value as well as to a given one, so that value has to be an
        // absolute device path too.
        if (!result.folder.starts_with("/"))
            fail("images wants a device folder such as /var/NUV/Zentrova/Lumiora");
    }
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
    // A bare call and a request for help both return early, with the command left at its initial
    // value. `help` is false only for the bare call, so the caller can tell the two apart, for
    // instance in its exit status.
    if (arguments.empty() || isHelp(arguments[0]) || arguments[0] == "help") {
        result.help = !arguments.empty();
        return result;
    }
    const std::string& name = arguments[0];
    // The name is looked up before CLI11 runs, so an unknown command gets the messages below, and
    // `entry` can name the command in later refusals.
    const auto entry = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const CommandName& c) { return name == c.name; });
    if (entry == std::end(kCommands)) {
        if (name.starts_with("-")) fail("unknown option '" + name + "' (see lumiora-sim --help)");
        fail("unknown command '" + name + "' (see lumiora-sim --help)");
    }
    result.command = entry->command;

    CommandLine line(result);
    // CLI11 reads the line from its end.
    std::vector<std::string> own(arguments.rbegin(), arguments.rend());
    if (result.command == Command::Defaults || result.command == Command::Dpkg) {
        const auto [end, start] =
            passThroughSplit(*line.command(result.command), arguments.subspan(1));
        // `end` counts from the word after the command, so this range holds end + 1 words, the
        // command included, in reverse. For "defaults --root /d read x" both numbers are 2: own
        // becomes "/d", "--root", "defaults", and the line below passes on "read" and "x" from
        // index 3.
        own.assign(arguments.rend() - 1 - end, arguments.rend());
        result.passthrough.assign(arguments.begin() + 1 + start, arguments.end());
    }
    try {
        line.app().parse(own);
    } catch (const CLI::CallForHelp&) {
        // Returns before checkWhole, so "boot --help" works without --root. The command is already
        // set, which tells the caller whose help to print.
        result.help = true;
        return result;
    } catch (const CLI::ParseError& error) {
        fail(describeRefusal(entry->name, error));
    }
    // Runs only once CLI11 has accepted the line, so required positionals are present and every
    // single value has passed its own check.
    checkWhole(result);
    return result;
}

// The tree needs a result to refer to, hence the unused one; nothing is parsed into it. The name
// handed to help makes a command's usage line start with "lumiora-sim". In the loop each pass
// removes one line break from a run of three, so a longer run shrinks until a single empty line is
// left.
std::string SimArguments::usage(Command command) {
    SimArguments unused;
    CommandLine line(unused);
    std::string text =
        command == Command::Usage ? line.app().help() : line.command(command)->help("lumiora-sim");
    // CLI11 leaves an empty line where the hidden --root of the picture commands would be.
    for (size_t at; (at = text.find("\n\n\n")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

} // namespace lumsim
