// DeviceLibrary: loads a library of the device (a tweak, a settings bundle's executable) so that
// the file checked is the file loaded and nothing outside the device root is loaded in its place.
//
// The library is opened inside the root (a symbolic link resolves as on the device; one out of
// the root names nothing), without blocking on a FIFO, and checked by LibraryFileCheck (a whole
// ELF shared object for this machine). dlopen then gets that very descriptor,
// "/proc/self/fd/N", never a path that could be changed in between. The dynamic linker takes
// $ORIGIN of such a library to be /proc/self/fd, so the libraries it needs that are not loaded
// yet are found first as the linker would find them, through its $ORIGIN run paths, but inside
// the root, and loaded the same way (checked, by descriptor); the linker then finds them loaded
// by their names. A library that needs one found nowhere in the device is left to the linker,
// whose error names it. Descriptors of loaded libraries stay open for the life of the process:
// the linker knows a library by that name, which must not come to name another file. Libraries
// are never unloaded. Main thread (the linker's state is the process's).
#pragma once

#include <optional>
#include <string>

class DeviceLibrary {
public:
    DeviceLibrary() = delete;

    // Loads the library at `devicePath` inside the root `rootFd` with RTLD_NOW | RTLD_GLOBAL, so
    // its initialisers run now and later libraries see its symbols. nullopt once it is loaded;
    // otherwise why not, as a short phrase: the open's system error ("No such file or
    // directory" for a link out of the root), LibraryFileCheck's reason, dlerror()'s text, or
    // "<library it needs>: <why that one was refused>". Nothing is loaded then, but libraries
    // it needs that did load stay loaded.
    static std::optional<std::string> load(int rootFd, const std::string& devicePath);
};
