#pragma once

#include "SessionDeadlines.h"

#include <shared/LumioraContract.h>

#include <UIKit/UIScreenProfile.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumsim {

// lumiora-sim's command line, parsed. Value type.
//
//   lumiora-sim [--help]
//   lumiora-sim install  --root DIR [--pages N] [--screen WxH@S]
//   lumiora-sim launch   --root DIR springboard|settings
//   lumiora-sim boot     --root DIR [--start-deadline S] [--request-deadline S]
//   lumiora-sim serve    --root DIR [--port N] [--open] [--upload-quota MB]
//   lumiora-sim defaults --root DIR [ARGS...]
//   lumiora-sim dpkg     --root DIR [ARGS...]
//   lumiora-sim screenshot --root DIR springboard|settings [--page K] OUT.png
//   lumiora-sim contact-sheet OUT.png IN.png...
//   lumiora-sim contact-sheet --list LIST [--columns N] [--width PX] OUT.png
//   lumiora-sim animation --list LIST [--width PX] OUT.apng
//   lumiora-sim images   --root DIR [FOLDER]
//
// Read by CLI11: options take their value as the next argument or after '=' ("--root=DIR"); a
// repeated option keeps its last value. For `defaults` and `dpkg`, the first argument that is
// not one of their own long options or -h, or everything after "--", is passed to the command
// unchanged.
struct SimArguments {
    enum class Command {
        Usage,
        Install,
        Launch,
        Boot,
        Defaults,
        Dpkg,
        Screenshot,
        ContactSheet,
        Animation,
        Images,
        Serve
    };

    static constexpr int kDefaultPages = 3;
    static constexpr int kMaxPages = 20;
    static constexpr int kDefaultPictureWidth = 390;
    static constexpr int kMaxPictureWidth = 4096;
    static constexpr int kDefaultColumns = 5;
    static constexpr int kDefaultPort = 8080;
    static constexpr size_t kDefaultUploadQuotaMegabytes = 512;

    Command command = Command::Usage;
    // `--help` was given: print usage(command) and do nothing else.
    bool help = false;
    std::filesystem::path root;
    int pages = kDefaultPages;
    // Only when --screen was given.
    std::optional<UIScreenProfile> screen;
    // launch, screenshot: "springboard" or "settings".
    std::string host;
    // screenshot: the page to show first, when given.
    std::optional<int> page;
    // screenshot, contact-sheet, animation: the file to write.
    std::filesystem::path output;
    // contact-sheet: the PNGs to put side by side, in order.
    std::vector<std::filesystem::path> inputs;
    // contact-sheet --list, animation: the list file (RoadPictures::readList), the pictures'
    // width in pixels and the sheet's columns.
    std::filesystem::path list;
    int width = kDefaultPictureWidth;
    int columns = kDefaultColumns;
    // images: the device folder to list.
    std::string folder = lumiora::kWallpaperDirectory;
    // serve: the port on 127.0.0.1 (0: a free one) and whether to open a browser on it.
    int port = kDefaultPort;
    bool open = false;
    // serve: the bytes of photos the page may add in all.
    size_t uploadQuotaBytes = kDefaultUploadQuotaMegabytes << 20;
    // boot: how long the session waits for a host (--start-deadline, --request-deadline: seconds,
    // above 0 and at most kMaxDeadlineSeconds).
    SessionDeadlines deadlines;
    static constexpr double kMaxDeadlineSeconds = 3600;
    // defaults, dpkg: the arguments for the command.
    std::vector<std::string> passthrough;

    // Parses the arguments after the program name. Throws SimError (exit status kUsage) with a
    // one-line message for an unknown command or option, a missing or malformed value, or a
    // missing --root. No arguments at all, or "--help"/"-h"/"help" first, gives Command::Usage.
    static SimArguments parse(std::span<const std::string> arguments);

    // The usage text of one command (Command::Usage: the overview), ending with a newline.
    static std::string usage(Command command);
};

} // namespace lumsim
