// A tweak library stand-in for the device session's tests. It appends one line to the file named
// by SESSION_PROBE_RECORD for each run of its initialiser ("init <pid>") and for each
// viewWillAppear: of SpringBoard's root folder controller ("viewWillAppear <pid>"), so a test
// counts loads across resprings and appearances across trips to an application.
#include <objc/runtime.h>
#include <substrate/substrate.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using ViewWillAppear = void (*)(id, SEL, bool);
ViewWillAppear original = nullptr;

void record(const char* what) {
    const char* path = std::getenv("SESSION_PROBE_RECORD");
    if (!path) return;
    const std::string line = std::string(what) + " " + std::to_string(::getpid()) + "\n";
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

void viewWillAppear(id self, SEL cmd, bool animated) {
    if (original) original(self, cmd, animated);
    record("viewWillAppear");
}

__attribute__((constructor)) void load() {
    record("init");
    Class controller = objc_getClass("SBRootFolderController");
    if (!controller) return;
    IMP previous = nullptr;
    MSHookMessageEx(controller, sel_registerName("viewWillAppear:"),
                    reinterpret_cast<IMP>(&viewWillAppear), &previous);
    original = reinterpret_cast<ViewWillAppear>(previous);
}

} // namespace
