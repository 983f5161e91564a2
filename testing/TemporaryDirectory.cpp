/*
 * Makes a uniquely named directory with mkdtemp and removes it on destruction unless the
 * environment asks to keep it.
 */
#include <testing/TemporaryDirectory.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace testsupport {

TemporaryDirectory::TemporaryDirectory(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    _path = buffer.data();
}

TemporaryDirectory::~TemporaryDirectory() {
    const char* keep = std::getenv("LUMSIM_KEEP_ROOTS");
    // Unset, empty and "0" all mean remove.
    if (keep && *keep && std::string(keep) != "0") {
        std::fprintf(stderr, "kept %s\n", _path.c_str());
        return;
    }
    // Passing an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

} // namespace testsupport
