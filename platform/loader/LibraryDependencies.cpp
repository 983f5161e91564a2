#include <loader/LibraryDependencies.h>

#include <Foundation/FileDescriptor.h>

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);
using Dynamic = ElfW(Dyn);

// More than any real library's dynamic section or string table, small enough to read whole.
constexpr uint64_t kMaxTableBytes = uint64_t{4} << 20;

// Reads exactly `size` bytes at `offset`; false on a short read or an error.
bool readAt(int fd, void* out, size_t size, uint64_t offset) {
    return foundation::FileDescriptor::readExactlyAt(fd, {static_cast<uint8_t*>(out), size},
                                                     offset);
}

// The file offset of the address `vaddr`, through the loadable segment that maps it from the
// file; nullopt when none does.
std::optional<uint64_t> fileOffsetOf(const std::vector<ProgramHeader>& headers, uint64_t vaddr) {
    for (const ProgramHeader& ph : headers)
        if (ph.p_type == PT_LOAD && vaddr >= ph.p_vaddr && vaddr - ph.p_vaddr < ph.p_filesz)
            return ph.p_offset + (vaddr - ph.p_vaddr);
    return std::nullopt;
}

std::vector<std::string> splitRunPath(const std::string& text) {
    std::vector<std::string> entries;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        std::string entry = text.substr(start, colon - start);
        if (!entry.empty()) entries.push_back(std::move(entry));
        if (colon == std::string::npos) return entries;
        start = colon + 1;
    }
}

} // namespace

std::optional<LibraryDependencies> LibraryDependencies::read(int fd) {
    struct stat st;
    Header header;
    if (::fstat(fd, &st) != 0 || !readAt(fd, &header, sizeof header, 0)) return std::nullopt;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    std::vector<ProgramHeader> headers(header.e_phnum);
    if (!readAt(fd, headers.data(), headers.size() * sizeof(ProgramHeader), header.e_phoff))
        return std::nullopt;

    LibraryDependencies result;
    const ProgramHeader* dynamicHeader = nullptr;
    for (const ProgramHeader& ph : headers)
        if (ph.p_type == PT_DYNAMIC) dynamicHeader = &ph;
    if (!dynamicHeader) return result;
    if (dynamicHeader->p_filesz > kMaxTableBytes || dynamicHeader->p_offset > size ||
        dynamicHeader->p_filesz > size - dynamicHeader->p_offset)
        return std::nullopt;
    std::vector<Dynamic> entries(dynamicHeader->p_filesz / sizeof(Dynamic));
    if (!readAt(fd, entries.data(), entries.size() * sizeof(Dynamic), dynamicHeader->p_offset))
        return std::nullopt;

    uint64_t tableAddress = 0, tableSize = 0;
    std::vector<uint64_t> needed;
    std::optional<uint64_t> runPath, rpath;
    for (const Dynamic& entry : entries) {
        if (entry.d_tag == DT_NULL) break;
        switch (entry.d_tag) {
        case DT_STRTAB:
            tableAddress = entry.d_un.d_ptr;
            break;
        case DT_STRSZ:
            tableSize = entry.d_un.d_val;
            break;
        case DT_NEEDED:
            needed.push_back(entry.d_un.d_val);
            break;
        case DT_RUNPATH:
            runPath = entry.d_un.d_val;
            break;
        case DT_RPATH:
            rpath = entry.d_un.d_val;
            break;
        }
    }
    if (needed.empty() && !runPath && !rpath) return result;
    const std::optional<uint64_t> tableOffset = fileOffsetOf(headers, tableAddress);
    if (!tableOffset || tableSize == 0 || tableSize > kMaxTableBytes || *tableOffset > size ||
        tableSize > size - *tableOffset)
        return std::nullopt;
    std::string table(tableSize, '\0');
    if (!readAt(fd, table.data(), table.size(), *tableOffset)) return std::nullopt;

    // Each name ends with a NUL inside the table, or the table is damaged.
    const auto name = [&](uint64_t offset) -> std::optional<std::string> {
        if (offset >= table.size()) return std::nullopt;
        const size_t end = table.find('\0', offset);
        if (end == std::string::npos) return std::nullopt;
        return table.substr(offset, end - offset);
    };
    for (uint64_t offset : needed) {
        std::optional<std::string> library = name(offset);
        if (!library) return std::nullopt;
        result.needed.push_back(std::move(*library));
    }
    // As the linker does: DT_RPATH counts only when there is no DT_RUNPATH.
    if (std::optional<uint64_t> chosen = runPath ? runPath : rpath) {
        std::optional<std::string> text = name(*chosen);
        if (!text) return std::nullopt;
        result.runPaths = splitRunPath(*text);
    }
    return result;
}
