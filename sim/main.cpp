// lumiora-sim: installs simulated device roots, launches their hosts and runs their commands.

#include "DeviceCommand.h"
#include "DeviceInstaller.h"
#include "DeviceMarker.h"
#include "DevicePackages.h"
#include "DeviceSession.h"
#include "HostLauncher.h"
#include "RootPath.h"
#include "ScreenshotCommand.h"
#include "ServeCommand.h"
#include "SimArguments.h"
#include "SimError.h"

#include <render/ContactSheet.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The staged device image and the packages sit beside the executable in the build tree
// (build/<preset>/device, build/<preset>/packages).
std::filesystem::path buildDirectory() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw lumsim::SimError("cannot locate lumiora-sim itself: " + error.message());
    return self.parent_path();
}

int runCommand(const lumsim::SimArguments& arguments) {
    using Command = lumsim::SimArguments::Command;
    if (arguments.command == Command::Usage || arguments.help) {
        std::fputs(lumsim::SimArguments::usage(arguments.command).c_str(), stdout);
        return 0;
    }
    if (arguments.command == Command::ContactSheet) {
        std::vector<std::string> inputs(arguments.inputs.begin(), arguments.inputs.end());
        std::string error;
        if (!render::ContactSheet::writePNG(inputs, arguments.output.string(),
                                            render::ContactSheet::kDefaultGap,
                                            render::ContactSheet::kDefaultBackground, &error))
            throw lumsim::SimError(error);
        return 0;
    }
    std::filesystem::path root = lumsim::absoluteRoot(arguments.root);
    switch (arguments.command) {
    case Command::Install:
        lumsim::DeviceInstaller(buildDirectory() / "device", buildDirectory() / "packages", root)
            .install(arguments.pages, arguments.screen);
        return 0;
    case Command::Launch: {
        lumsim::DeviceMarker marker = lumsim::DeviceMarker::load(root);
        return lumsim::HostLauncher::run(root, *lumsim::HostLauncher::devicePathOf(arguments.host),
                                         marker.screen);
    }
    case Command::Boot: {
        lumsim::DeviceMarker marker = lumsim::DeviceMarker::load(root);
        return lumsim::DeviceSession(root, marker.screen).run();
    }
    case Command::Defaults:
        lumsim::DeviceMarker::load(root);
        lumsim::DeviceCommand::exec(root, "/usr/bin/defaults", arguments.passthrough);
    case Command::Dpkg:
        lumsim::DeviceMarker::load(root);
        lumsim::DevicePackages(root).exec(arguments.passthrough);
    case Command::Screenshot: {
        lumsim::DeviceMarker marker = lumsim::DeviceMarker::load(root);
        lumsim::ScreenshotCommand::run(root, *lumsim::HostLauncher::devicePathOf(arguments.host),
                                       marker.screen, arguments.page, arguments.output);
        return 0;
    }
    case Command::Serve:
        return lumsim::ServeCommand::run(
            lumsim::DeviceInstaller(buildDirectory() / "device", buildDirectory() / "packages", root),
            root, arguments.port, arguments.open);
    case Command::ContactSheet:
    case Command::Usage:
        break;
    }
    return 0;
}

// Messages are one line each, whatever a system error text holds.
void printError(const char* message) {
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "lumiora-sim: %s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        return runCommand(lumsim::SimArguments::parse(arguments));
    } catch (const lumsim::SimError& error) {
        printError(error.what());
        return error.exitCode();
    } catch (const std::exception& error) {
        printError(error.what());
        return lumsim::SimError::kFailure;
    }
}
