/*
 * Turns the current process into a program from the device root. The host path locates and starts
 * the file, while the program sees its device path as argv[0]. A successful execve() does not
 * return, so whatever follows it is the failure path.
 */
#include "DeviceCommand.h"

#include "DeviceEnvironment.h"
#include "SimError.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace lumsim {

void DeviceCommand::exec(const std::filesystem::path& root, const std::string& devicePath,
                         const std::vector<std::string>& arguments) {
    std::filesystem::path program = root / std::filesystem::path(devicePath).relative_path();
    std::error_code error;
    // Tested ahead of execve() so that a missing program is reported as a usage error with a hint,
    // not as a general failure.
    if (!std::filesystem::is_regular_file(program, error))
        throw SimError("no " + devicePath + " at " + program.string() +
                           " (build it, then run lumiora-sim install again)",
                       SimError::kUsage);

    DeviceEnvironment environment(root, std::nullopt);
    // These pointers lead into environment, which therefore has to stay alive until execve().
    std::vector<char*> envp = environment.pointers();
    std::vector<std::string> argvStorage;
    // All strings are in place before any pointer is taken, because a growing vector would move
    // them and leave argv dangling.
    argvStorage.push_back(devicePath);
    argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argvStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    ::execve(program.c_str(), argv.data(), envp.data());
    throw SimError("cannot run " + program.string() + ": " + std::strerror(errno));
}

} // namespace lumsim
