// FileIdentity: what stat says about which file is at a path and whether it changed: device,
// inode, size, modification and change time. Two equal identities are taken to be the same
// bytes. It is the very value NSData hands out as a file stamp. Internal to Foundation.
#pragma once

#include <Foundation/NSData.h>

#include <sys/stat.h>

#include <ctime>

namespace foundation::detail {

using FileIdentity = NSData::FileStamp;

inline FileIdentity identityOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev),         static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_size),         static_cast<int64_t>(st.st_mtim.tv_sec),
            static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<int64_t>(st.st_ctim.tv_sec),
            static_cast<int64_t>(st.st_ctim.tv_nsec)};
}

inline timespec modificationTime(const FileIdentity& identity) {
    return {static_cast<time_t>(identity.mtimeSeconds),
            static_cast<long>(identity.mtimeNanoseconds)};
}

} // namespace foundation::detail
