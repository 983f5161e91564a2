// LibraryFileCheck: whether an open file can be handed to dlopen without harm. The dynamic
// linker maps a library's segments as its program headers describe them and touches them at
// once; a truncated file then dies of SIGBUS inside dlopen, taking the host with it. So, before
// dlopen, the file must be a regular file holding an ELF shared object for this machine (class,
// byte order and machine of this process) whose program headers and loadable segments all lie
// inside it. Pure; any thread.
#pragma once

#include <optional>
#include <string>

class LibraryFileCheck {
public:
    LibraryFileCheck() = delete;

    // nullopt when the file open at `fd` passes; otherwise why not, as a short phrase ("not a
    // regular file", "not an ELF file", "built for another machine", "truncated: its segments
    // reach past the end of the file", ...). Reads with pread; the offset is left alone.
    static std::optional<std::string> problem(int fd);
};
