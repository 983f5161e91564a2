/*
 * Reads and writes whole files in binary mode, reporting failure through the return value.
 */
#include <testing/HostFiles.h>

#include <fstream>
#include <iterator>
#include <system_error>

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
    // A directory that cannot be made is not reported here: opening the file then fails, and the
    // stream's state says so.
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so a late write error still shows in the result.
    out.close();
    return bool(out);
}

} // namespace testsupport
