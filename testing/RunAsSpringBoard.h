// The tweak admits a process by its executable path: a test or benchmark that runs the tweak in
// its own process runs itself again as SpringBoard first.
#pragma once

namespace testsupport {

inline constexpr const char* kSpringBoardExecutable =
    "/System/Library/CoreServices/SpringBoard.app/SpringBoard";

// True when argv[0] is kSpringBoardExecutable already. Otherwise runs this program again
// (/proc/self/exe) with it as argv[0], the same arguments and the same environment, and comes
// back, false, only when that fails (having said why on stderr).
bool runAsSpringBoard(int argc, char** argv);

} // namespace testsupport
