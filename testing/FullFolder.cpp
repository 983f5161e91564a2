/*
 * Makes a folder refuse new data while a FullFolder lives, by mounting a small tmpfs over it and
 * filling that, or, where mounting fails, by taking away write permission. The constructor records
 * which one worked; the destructor and how() go by that record.
 */
#include <testing/FullFolder.h>
#include <testing/HostFiles.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

// Writes until the file system says it is full.
void fill(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::vector<char> block(4096, 'x');
    // A short write still counts as progress; the loop ends at 0 or -1, which a full file system
    // gives.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

} // namespace

FullFolder::FullFolder(std::filesystem::path folder) : _folder(std::move(folder)) {
    // The folder's regular files, to be copied onto the tmpfs that hides them.
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(_folder, ec))
        if (entry.is_regular_file())
            if (std::optional<std::string> bytes = readHostFile(entry.path()))
                files[entry.path().filename()] = std::move(*bytes);
    const std::string options = "size=" + std::to_string(kCapacity) + ",mode=0755";
    if (::mount("tmpfs", _folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
        _mounted = true;
        for (const auto& [name, bytes] : files)
            if (!writeHostFile(_folder / name, bytes)) break;
        fill(_folder / kFillerName);
        return;
    }
    // Root passes permission checks, so mode 0555 would stop nothing; neither flag is set then.
    if (::geteuid() != 0 && ::chmod(_folder.c_str(), 0555) == 0) _readOnly = true;
}

FullFolder::~FullFolder() {
    // MNT_DETACH lets the unmount succeed while files are still open there.
    if (_mounted) ::umount2(_folder.c_str(), MNT_DETACH);
    if (_readOnly) ::chmod(_folder.c_str(), 0755);
}

std::string FullFolder::how() const {
    if (_mounted) return "a full tmpfs";
    if (_readOnly) return "a read-only folder";
    return "nothing (root ignores permissions)";
}

} // namespace testsupport
