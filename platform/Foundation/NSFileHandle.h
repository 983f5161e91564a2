// NSFileHandle: a file opened for reading, read from where it was opened. The handle holds the
// open file, not its path: a file put in the path's place afterwards (an atomic replace) changes
// nothing for it, and it goes on reading the bytes it opened; a file truncated meanwhile simply
// reads shorter. Paths are device paths, opened inside the root (DeviceRoot::openRegularAt), so a
// symbolic link resolves as on the device and never leads out of it. Calls on one handle are
// serialised; any thread.
#pragma once

#include <Foundation/NSData.h>
#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class NSFileHandle : public NSObject {
    OBJC_CLASS(NSFileHandle, NSObject)

    // nil when the path is refused, the file is missing or unreadable (a link out of the root
    // names nothing), or it is not a regular file (a FIFO is opened without blocking and
    // refused). errno says why (EMFILE when the process has no descriptor to spare).
    static Ref<NSFileHandle> fileHandleForReadingAtPath(const std::string& path);

    // Up to `length` bytes from the current offset, which moves past them: fewer at the end of
    // the file, empty data there. nil on a read error or when the handle is closed. The data
    // carries the file's stamp (NSData::fileStamp) when the file did not change while it was
    // read.
    Ref<NSData> readDataOfLength(size_t length);
    // Everything from the current offset to the end of the file, as readDataOfLength; nil also
    // when that is more than NSData::kMaxFileSize.
    Ref<NSData> readDataToEndOfFile();

    void seekToFileOffset(uint64_t offset);
    uint64_t offsetInFile() const;
    // Closes the file; later reads give nil.
    void closeFile();

    NSFileHandle();
    ~NSFileHandle() override;

private:
    // Caller holds _mutex.
    Ref<NSData> readDataOfLength_locked(size_t length);

    mutable std::mutex _mutex;
    int _fd = -1;
    uint64_t _offset = 0;
};
