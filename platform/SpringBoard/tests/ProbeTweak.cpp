// A tweak library stand-in for the host's e2e tests. Each of its two initialisers appends one
// line to the file named by SPRINGBOARD_PROBE_RECORD:
//     <file name of this library> <priority> <SBRootFolderView found: yes|no>
// so a test reads back which copies loaded, in which order their initialisers ran, and whether
// SpringBoard's classes existed by then. objc_getClass is left for the host's runtime to
// resolve, as a tweak's calls into the host are.
#include <objc/runtime.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

void record(int priority) {
    const char* path = std::getenv("SPRINGBOARD_PROBE_RECORD");
    Dl_info info;
    if (!path || !dladdr(reinterpret_cast<void*>(&record), &info) || !info.dli_fname) return;
    // The linker may know it by a descriptor ("/proc/self/fd/N"): the name is the file's own.
    char real[PATH_MAX];
    std::string name = ::realpath(info.dli_fname, real) ? real : info.dli_fname;
    name = name.substr(name.rfind('/') + 1);
    const std::string line = name + " " + std::to_string(priority) + " " +
                             (objc_getClass("SBRootFolderView") ? "yes" : "no") + "\n";
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write, so that the line stays whole.
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

// Declared second, so the linker's order does not stand in for the priorities.
__attribute__((constructor(102))) void second() {
    record(102);
}
__attribute__((constructor(101))) void first() {
    record(101);
}

} // namespace
