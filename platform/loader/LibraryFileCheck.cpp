#include <loader/LibraryFileCheck.h>

#include <Foundation/FileDescriptor.h>

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// This process's own kind of ELF file (link.h's ElfW picks the class).
using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kByteOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t kMachine = EM_RISCV;
#else
#error "LibraryFileCheck: unknown machine"
#endif

// Reads exactly `size` bytes at `offset`; false on a short read or an error.
bool readAt(int fd, void* out, size_t size, uint64_t offset) {
    return foundation::FileDescriptor::readExactlyAt(fd, {static_cast<uint8_t*>(out), size},
                                                     offset);
}

// `offset + length <= size`, without overflow.
bool fits(uint64_t offset, uint64_t length, uint64_t size) {
    // Testing the offset first keeps the subtraction from wrapping. With size 100, offset 90 and
    // length 20, 20 <= 10 is false.
    return offset <= size && length <= size - offset;
}

} // namespace

std::optional<std::string> LibraryFileCheck::problem(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::string(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    const uint64_t size = static_cast<uint64_t>(st.st_size);

    Header header;
    if (size < sizeof header || !readAt(fd, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "not an ELF file";
    if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kByteOrder ||
        header.e_machine != kMachine)
        return "built for another machine";
    if (header.e_type != ET_DYN) return "not a shared object";
    // PN_XNUM marks a count too large for this field, so it cannot serve as the loop's limit.
    if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
        header.e_phnum == PN_XNUM)
        return "damaged: no usable program headers";
    const uint64_t tableSize = uint64_t(header.e_phnum) * sizeof(ProgramHeader);
    if (!fits(header.e_phoff, tableSize, size))
        return "truncated: its program headers reach past the end of the file";

    bool anyLoad = false;
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        ProgramHeader ph;
        if (!readAt(fd, &ph, sizeof ph, header.e_phoff + uint64_t(i) * sizeof ph))
            return "truncated: its program headers reach past the end of the file";
        if (ph.p_type != PT_LOAD) continue;
        anyLoad = true;
        // p_filesz, not p_memsz: the memory beyond it is filled with zeros and needs no bytes in
        // the file.
        if (!fits(ph.p_offset, ph.p_filesz, size))
            return "truncated: its segments reach past the end of the file";
    }
    if (!anyLoad) return "damaged: nothing to load";
    return std::nullopt;
}
