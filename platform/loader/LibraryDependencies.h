// LibraryDependencies: what an ELF shared object asks of the dynamic linker, read from its file:
// the libraries it needs (DT_NEEDED, in order) and the run paths it finds them on (DT_RUNPATH, or
// DT_RPATH when it has none), as written, "$ORIGIN" unexpanded. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct LibraryDependencies {
    std::vector<std::string> needed;
    std::vector<std::string> runPaths;

    // The dependencies of the file open at `fd`, which LibraryFileCheck passed (its program
    // headers and loadable segments lie inside it). Empty lists for a library with no dynamic
    // section; nullopt when its dynamic section or string table lies outside the file or the
    // names run off their table. Reads with pread; the offset is left alone.
    static std::optional<LibraryDependencies> read(int fd);
};
