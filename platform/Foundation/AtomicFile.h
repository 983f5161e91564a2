// AtomicFile: replaces a file's contents so that a reader in any process sees the old bytes or
// the new ones, never a mix, and a crash at any moment leaves one of the two. Used by
// Foundation and by lumiora-sim's DeviceFiles (install writes the device as Foundation does);
// works on a file named inside an open directory (DeviceRoot::openParentAt), so no symbolic
// link on the way can move the write elsewhere.
#pragma once

#include <Foundation/FileDescriptor.h>
#include <Foundation/NSData.h>

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace foundation {

class AtomicFile {
public:
    AtomicFile() = delete;

    struct Options {
        mode_t mode = 0644;
        // The new file's modification time is made later than this one (by at least a
        // nanosecond), whatever the clock says.
        std::optional<timespec> modifiedAfter;
        // Receive the identity of the file put in place, and a descriptor open on it.
        NSData::FileStamp* written = nullptr;
        FileDescriptor* descriptor = nullptr;
    };

    // Writes `bytes` to a new temporary file in `directory` (".<name>.tmp-XXXXXX", made with
    // O_CREAT | O_EXCL | O_NOFOLLOW, so nothing planted there is followed or reused), fsyncs it,
    // renames it over `name` and fsyncs the directory. `directory` is a descriptor opened
    // O_RDONLY | O_DIRECTORY. False, with errno set, when any step fails or something other than
    // a regular file or a symbolic link is at `name` (EISDIR for a directory, EINVAL else); the
    // temporary file is removed then, and `name` holds its old contents unless the failure came
    // after the rename (only the directory fsync can fail so late). Never creates directories.
    static bool replace(int directory, const std::string& name, std::span<const uint8_t> bytes,
                        const Options& options);
    static bool replace(int directory, const std::string& name, std::span<const uint8_t> bytes) {
        return replace(directory, name, bytes, Options{});
    }

    // The steps of replace(), in order: the temporary file made (empty), its bytes and times
    // written, fsynced, renamed over `name` (the directory not yet fsynced).
    enum class Step { Created, Written, Synced, Renamed };
    // Called after each step of every replace() in this process, when set (nullptr, the
    // default, is none). For tests that stop or kill a writer at a known step; set it before any
    // replace() runs.
    using StepHook = void (*)(Step);
    static void setStepHook(StepHook hook);

    // A writer holds its temporary file locked (flock) from its creation to its rename; a
    // temporary file no live writer holds, or one older than this, was left by a writer killed
    // in between and is never renamed into place.
    static constexpr int kLeftoverSeconds = 60;

    // Removes such leftovers from `directory`: the temporary files of `name`, or of every name
    // when `name` is nullopt. Only regular files at temporary names are looked at (nothing is
    // followed, nothing blocks); one still held by a live writer younger than kLeftoverSeconds
    // stays. Errors are ignored: what cannot be removed is tried again at the next sweep.
    static void removeLeftovers(int directory, const std::optional<std::string>& name);

    // Whether `entry` (a name in a folder) is one of the temporary files replace() makes:
    // ".<name>.tmp-" and six letters or digits.
    static bool isTemporaryName(std::string_view entry);
};

} // namespace foundation
