// TemporaryDirectory: a fresh directory under $TMPDIR (or /tmp) for one test, removed with
// everything in it when the object goes. Set LUMSIM_KEEP_ROOTS=1 to keep it for a look after a
// failing test. Not copyable.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TemporaryDirectory {
public:
    // `prefix` starts the directory's name. Aborts the test program (std::abort) when no
    // directory can be made, since no test can go on without one.
    explicit TemporaryDirectory(const std::string& prefix = "lum-test");
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory();

    const std::filesystem::path& path() const { return _path; }
    // path() / relative.
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return _path / relative;
    }

private:
    std::filesystem::path _path;
};

} // namespace testsupport
