// A tweak library stand-in: when it loads, it appends the base name of its own file and a
// newline to the file named by LOADER_TEST_RECORD. The linker may know it by a descriptor
// ("/proc/self/fd/N"): the name recorded is the file's own.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

__attribute__((constructor)) void recordLoad() {
    const char* record = std::getenv("LOADER_TEST_RECORD");
    Dl_info info;
    if (!record || !dladdr(reinterpret_cast<void*>(&recordLoad), &info) || !info.dli_fname) return;
    char real[PATH_MAX];
    std::string line = ::realpath(info.dli_fname, real) ? real : info.dli_fname;
    line = line.substr(line.rfind('/') + 1) + "\n";
    int fd = ::open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write, so that the line is whole even if the host logs meanwhile.
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

} // namespace
