// NSFileManager: the file operations the system uses, on device paths (opened inside the root
// through DeviceRoot, so symbolic links resolve as on the device; a path DeviceRoot refuses fails
// like a missing file, with an invalid-file-name error). Error out-parameters may be nullptr; on
// failure they receive an NSError in NSCocoaErrorDomain whose description names the path and the
// system's reason. Any thread.
#pragma once

#include <Foundation/NSError.h>
#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <optional>
#include <string>
#include <vector>

class NSFileManager : public NSObject {
    OBJC_CLASS(NSFileManager, NSObject)

    // The shared instance, created on first use and never freed.
    static NSFileManager* defaultManager();

    // True when something exists at the path, following symbolic links (a dangling link gives
    // false).
    bool fileExistsAtPath(const std::string& path);
    // The same; `isDirectory` (may be nullptr) receives whether it is a directory.
    bool fileExistsAtPath_isDirectory(const std::string& path, bool* isDirectory);

    // Removes a file, a symbolic link (not its target), or a directory with everything in it.
    // Fails with NSFileNoSuchFileError when nothing is there.
    bool removeItemAtPath_error(const std::string& path, Ref<NSError>* error);

    // With `createIntermediates`, makes the missing parents too and succeeds when the directory
    // already exists; without, the parent must exist and the directory must not
    // (NSFileWriteFileExistsError). `attributes` is accepted and ignored (new directories get
    // 0755 less the umask).
    bool createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        const std::string& path, bool createIntermediates, id attributes, Ref<NSError>* error);

    // The names in a directory (no "." or ".."), sorted by byte order; nullopt with
    // NSFileReadNoSuchFileError when it is missing or not a directory.
    std::optional<std::vector<std::string>> contentsOfDirectoryAtPath_error(const std::string& path,
                                                                            Ref<NSError>* error);
};
