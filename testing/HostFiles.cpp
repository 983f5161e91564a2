/*
 * Reads, writes, lists and plants whole files straight on the host's file system, and reports
 * failure through return values. The writer that takes a byte span only views the bytes as
 * characters and hands them to the string_view one, so both share one path. The listing and the
 * planting calls work on links themselves and do not follow them.
 */
#include <testing/HostFiles.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace testsupport {

std::optional<std::string> readHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool writeHostFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    return writeHostFile(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool writeHostFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ignored;
    // A failure here needs no check of its own: without its directory the file cannot be opened,
    // and the stream's state then gives false at the end.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write the disk refuses only at this point still counts in
    // the result below.
    out.close();
    return bool(out);
}

std::vector<std::string> listHostTree(const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat st {};
        // An entry that vanished since the directory was read is left out and the walk goes on.
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        std::string kind = S_ISREG(st.st_mode)    ? "file"
                           : S_ISDIR(st.st_mode)  ? "dir"
                           : S_ISFIFO(st.st_mode) ? "fifo"
                                                  : "other";
        if (S_ISLNK(st.st_mode)) {
            std::error_code ignored;
            kind = "link -> " + std::filesystem::read_symlink(it->path(), ignored).string();
        }
        lines.push_back(
            it->path().lexically_relative(folder).string() + " " + kind + " " +
            std::to_string(st.st_size) + " " +
            std::to_string(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec));
    }
    // Directory order is unspecified, so two listings compare equal only once sorted.
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool plantHostFile(const std::filesystem::path& path, Planted kind,
                   const std::filesystem::path& target) {
    switch (kind) {
    case Planted::LinkTo:
        return ::symlink(target.c_str(), path.c_str()) == 0;
    case Planted::Fifo:
        return ::mkfifo(path.c_str(), 0644) == 0;
    case Planted::Directory:
        return ::mkdir(path.c_str(), 0755) == 0;
    }
    return false;
}

} // namespace testsupport
