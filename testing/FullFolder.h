// FullFolder: a folder that takes no new file for the guard's life, as on a full disk. Where the
// process may mount (as root here, in CI too), a tmpfs of kCapacity bytes goes over the folder,
// what the folder held is copied into it and the rest of its room is taken by a filler file
// (kFillerName), so a write fails with ENOSPC; the folder's own files come back untouched when
// the tmpfs is unmounted at the end. Where mounting is refused, the folder's write permission is
// taken away instead, which only a process that is not root must respect. active() says
// whether either worked; how() names the way, for a test's trace. Host paths; not thread-safe.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace testsupport {

class FullFolder {
public:
    static constexpr size_t kCapacity = 256 * 1024;
    static constexpr const char* kFillerName = ".filler";

    explicit FullFolder(std::filesystem::path folder);
    ~FullFolder();
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    bool active() const { return _mounted || _readOnly; }
    // "a full tmpfs", "a read-only folder" or "nothing (root ignores permissions)".
    std::string how() const;

private:
    std::filesystem::path _folder;
    bool _mounted = false;
    bool _readOnly = false;
};

} // namespace testsupport
