// lumiora-sim: installs simulated device roots, launches their hosts and runs their commands.

#include "DeviceCommand.h"
#include "DeviceInstaller.h"
#include "DeviceMarker.h"
#include "DevicePackages.h"
#include "DeviceSession.h"
#include "HostLauncher.h"
#include "RoadPictures.h"
#include "RootPath.h"
#include "ScreenshotCommand.h"
#include "ServeCommand.h"
#include "SimArguments.h"
#include "SimError.h"

#include <render/ContactSheet.h>

#include <Foundation/AtomicFile.h>
#include <Foundation/DeviceRoot.h>
#include <Foundation/NSData.h>
#include <ImageIO/ImageHeader.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The staged device image and the packages sit beside the executable in the build tree
// (build/<preset>/device, build/<preset>/packages).
std::filesystem::path buildDirectory() {
    std::error_code error;
    // The link names the running executable whatever the working directory or argv[0]. The
    // error_code overload reports failure without throwing, so the message below can be used.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw lumsim::SimError("cannot locate lumiora-sim itself: " + error.message());
    return self.parent_path();
}

// One line per file of a device folder: name, bytes, format and pixel size. The folder and its
// files are opened inside the root as the device sees them, so a symbolic link cannot lead out of
// it; what is not a regular file there (a FIFO, a link to nothing inside the root) is not listed.
void listImages(const std::filesystem::path& root, const std::string& folder) {
    const DeviceRoot::FileDescriptor rootFd = DeviceRoot::openRootAt(root.string());
    std::optional<std::vector<std::string>> names;
    if (rootFd) names = DeviceRoot::contentsOfDirectoryAt(rootFd.get(), folder);
    // A root that cannot be opened leaves names unset too, so it gets the same message and exit
    // status as a missing folder.
    if (!names)
        throw lumsim::SimError("no folder " + folder + " on the device " + root.string(),
                               lumsim::SimError::kUsage);
    // Ends in exactly one added or existing slash, so a file name can be appended directly.
    const std::string directory = folder.ends_with('/') ? folder : folder + "/";
    // Filtered in a pass of its own because the count is printed ahead of the file lines.
    std::vector<std::string> files;
    for (const std::string& name : *names)
        if (DeviceRoot::openRegularAt(rootFd.get(), directory + name, O_RDONLY))
            files.push_back(name);
    std::printf("%s: %zu file%s\n", folder.c_str(), files.size(), files.size() == 1 ? "" : "s");
    for (const std::string& name : files) {
        std::optional<std::vector<uint8_t>> bytes =
            DeviceRoot::readRegularAt(rootFd.get(), directory + name, NSData::kMaxFileSize);
        // A file can vanish or become unreadable after the first pass. It still gets its line, so
        // the number of lines matches the count above.
        if (!bytes) {
            // Relies on errno as the failed read left it; a call put in between could change the
            // reason shown.
            std::printf("  %-24s cannot be read: %s\n", name.c_str(), std::strerror(errno));
            continue;
        }
        std::optional<imageio::ImageHeader> header = imageio::ImageHeader::read(*bytes);
        std::string what = "not an image";
        // A writer stopped between writing and renaming leaves its temporary file: not a picture
        // of the device, whatever bytes it holds; the next write into the folder sweeps it.
        if (foundation::AtomicFile::isTemporaryName(name)) {
            what = "an unfinished write's temporary file";
        } else if (header) {
            // HEIC is the fallback for whatever is neither JPEG nor PNG, so a new ImageFormat
            // value needs its own branch here or it will be labelled HEIC.
            const char* format = header->format == imageio::ImageFormat::Jpeg  ? "JPEG"
                                 : header->format == imageio::ImageFormat::Png ? "PNG"
                                                                               : "HEIC";
            what = std::string(format) + " " + std::to_string(header->width) + "x" +
                   std::to_string(header->height);
            // 1 is EXIF's normal orientation and goes unmentioned; a photo with 6 reads, for
            // example, "JPEG 4032x3024 (EXIF orientation 6)".
            if (header->orientation != 1)
                what += " (EXIF orientation " + std::to_string(header->orientation) + ")";
        }
        std::printf("  %-24s %9zu bytes  %s\n", name.c_str(), bytes->size(), what.c_str());
    }
}

// Runs the parsed command and returns the process's exit status; failures leave as exceptions for
// main() to report. Commands that need no device root are dealt with first, and the rest share the
// absolute root computed before the switch.
int runCommand(const lumsim::SimArguments& arguments) {
    using Command = lumsim::SimArguments::Command;
    // Comes before all other work, so help for a command touches neither a root nor an output
    // file. The text goes to stdout with status 0, because asking for help is not an error.
    if (arguments.command == Command::Usage || arguments.help) {
        std::fputs(lumsim::SimArguments::usage(arguments.command).c_str(), stdout);
        return 0;
    }
    if (arguments.command == Command::Animation) {
        lumsim::RoadPictures::writeAnimation(lumsim::RoadPictures::readList(arguments.list),
                                             arguments.width, arguments.output);
        return 0;
    }
    // A list file selects the sheet with columns and a picture width; without one, the branch
    // below takes the PNGs named on the command line.
    if (arguments.command == Command::ContactSheet && !arguments.list.empty()) {
        lumsim::RoadPictures::writeSheet(lumsim::RoadPictures::readList(arguments.list),
                                         arguments.columns, arguments.width, arguments.output);
        return 0;
    }
    if (arguments.command == Command::ContactSheet) {
        // Each path turns into a string through filesystem::path's implicit conversion to its
        // native string type.
        std::vector<std::string> inputs(arguments.inputs.begin(), arguments.inputs.end());
        std::string error;
        // writePNG reports failure by its return value and the error text; throwing turns that
        // into exit status 1, SimError's default.
        if (!render::ContactSheet::writePNG(inputs, arguments.output.string(), {}, {}, &error))
            throw lumsim::SimError(error);
        return 0;
    }
    std::filesystem::path root = lumsim::absoluteRoot(arguments.root);
    switch (arguments.command) {
    // No marker is loaded here, unlike for launch or boot: the screen comes from the arguments and
    // may be unset.
    case Command::Install:
        lumsim::DeviceInstaller(buildDirectory() / "device", buildDirectory() / "packages", root)
            .install(arguments.pages, arguments.screen);
        return 0;
    case Command::Launch: {
        lumsim::DeviceMarker marker = lumsim::DeviceMarker::load(root);
        // The host must be a name devicePathOf knows, since its result is dereferenced directly.
        // The value run() returns becomes the exit status.
        return lumsim::HostLauncher::run(root, *lumsim::HostLauncher::devicePathOf(arguments.host),
                                         marker.screen);
    }
    case Command::Boot: {
        lumsim::DeviceMarker marker = lumsim::DeviceMarker::load(root);
        // The screen comes from the installed device's marker, while the deadlines come from the
        // command line.
        return lumsim::DeviceSession(root, marker.screen, 0, 1, arguments.deadlines).run();
    }
    case Command::Defaults:
        lumsim::DeviceMarker::load(root);
        lumsim::DeviceCommand::exec(root, "/usr/bin/defaults", arguments.passthrough);
    case Command::Dpkg:
        lumsim::DeviceMarker::load(root);
        lumsim::DevicePackages(root).exec(arguments.passthrough);
    case Command::Screenshot: {
        lumsim::DeviceMarker marker = lumsim::DeviceMarker::load(root);
        // Takes the host and screen the same way as launch; the page stays optional, so an unset
        // one is passed on as unset.
        lumsim::ScreenshotCommand::run(root, *lumsim::HostLauncher::devicePathOf(arguments.host),
                                       marker.screen, arguments.page, arguments.output);
        return 0;
    }
    case Command::Images:
        // Listing needs no screen, so the marker is dropped. The load still comes first, so that
        // an exception from it ends the command before anything is printed.
        lumsim::DeviceMarker::load(root);
        listImages(root, arguments.folder);
        return 0;
    case Command::Serve:
        // The server gets an installer for the same root, built from the same two directories as
        // for install. The braces fill the options by position: port, open, then the quota in
        // bytes.
        return lumsim::ServeCommand::run(
            lumsim::DeviceInstaller(buildDirectory() / "device", buildDirectory() / "packages",
                                    root),
            root, {arguments.port, arguments.open, arguments.uploadQuotaBytes});
    // Already handled above the switch. They are named here in place of a default label, so a
    // compiler that checks enum switches can point out a Command added without a case.
    case Command::ContactSheet:
    case Command::Animation:
    case Command::Usage:
        break;
    }
    return 0;
}

// Messages are one line each, whatever a system error text holds.
void printError(const char* message) {
    // Works on a copy because what() returns const text. Each line break becomes one space, so
    // "a\nb" prints as "a b" and a CR LF pair leaves two spaces.
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "lumiora-sim: %s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // Skips the program name. With an argc of 0 there is none to skip, and starting at argv + 1
    // would put the beginning of the range past its end.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        // Parsing happens inside the try, so a bad argument is reported in the same one-line form
        // as a failure during the work.
        return runCommand(lumsim::SimArguments::parse(arguments));
    } catch (const lumsim::SimError& error) {
        printError(error.what());
        return error.exitCode();
    } catch (const std::exception& error) {
        // Catches what the libraries throw themselves, such as std::filesystem::filesystem_error
        // or std::bad_alloc, and reports it with status 1.
        printError(error.what());
        return lumsim::SimError::kFailure;
    }
}
