// FileIdentity: what stat says about which file is at a path and whether it changed: device,
// inode, size, modification and change time. Two equal identities are taken to be the same
// bytes. Internal to Foundation.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>

namespace foundation::detail {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtimeSeconds = 0;
    int64_t mtimeNanoseconds = 0;
    int64_t ctimeSeconds = 0;
    int64_t ctimeNanoseconds = 0;

    static FileIdentity of(const struct stat& st) {
        return {static_cast<uint64_t>(st.st_dev),         static_cast<uint64_t>(st.st_ino),
                static_cast<int64_t>(st.st_size),         static_cast<int64_t>(st.st_mtim.tv_sec),
                static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<int64_t>(st.st_ctim.tv_sec),
                static_cast<int64_t>(st.st_ctim.tv_nsec)};
    }
    timespec modificationTime() const {
        return {static_cast<time_t>(mtimeSeconds), static_cast<long>(mtimeNanoseconds)};
    }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

} // namespace foundation::detail
