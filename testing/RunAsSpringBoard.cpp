/*
 * Restarts the running program with kSpringBoardExecutable as its argv[0]; the second run
 * recognises that name and returns true without restarting again.
 */
#include <testing/RunAsSpringBoard.h>

#include <cstdio>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace testsupport {

bool runAsSpringBoard(int argc, char** argv) {
    if (std::string_view(argv[0]) == kSpringBoardExecutable) return true;
    std::vector<char*> args(argv, argv + argc + 1);
    args[0] = const_cast<char*>(kSpringBoardExecutable);
    ::execv("/proc/self/exe", args.data());
    std::perror("execv");
    return false;
}

} // namespace testsupport
