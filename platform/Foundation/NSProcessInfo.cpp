/*
 * Answers questions about the running process from /proc, environ and getpid; the argument list is
 * read once and kept, and processName() derives from it, while the environment is walked afresh on
 * each call.
 */
#include <Foundation/FileDescriptor.h>
#include <Foundation/NSProcessInfo.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

using foundation::FileDescriptor;

OBJC_IMPLEMENT(NSProcessInfo)

NSProcessInfo* NSProcessInfo::processInfo() {
    // detach() gives up the Ref's ownership without releasing, so the object outlives this
    // initialiser.
    static NSProcessInfo* const shared =
        Ref<NSProcessInfo>(NSProcessInfo::alloc()->init()).detach();
    return shared;
}

std::vector<std::string> NSProcessInfo::arguments() {
    // An early return still completes the once: after a failed open or read the list stays empty
    // for good.
    std::call_once(_argumentsOnce, [this] {
        FileDescriptor fd = FileDescriptor::open("/proc/self/cmdline", O_RDONLY);
        if (!fd) return;
        std::optional<std::vector<uint8_t>> bytes = fd.readAll(16 * 1024 * 1024);
        if (!bytes) return;
        // NUL-terminated arguments, one after another.
        std::string current;
        for (uint8_t b : *bytes) {
            // Empty arguments are kept: "a\0\0b\0" gives "a", "", "b".
            if (b == 0) {
                _arguments.push_back(std::move(current));
                current.clear();
            } else {
                current += static_cast<char>(b);
            }
        }
        // Keeps a last argument that lacks its NUL.
        if (!current.empty()) _arguments.push_back(std::move(current));
    });
    return _arguments;
}

std::map<std::string, std::string> NSProcessInfo::environment() {
    std::map<std::string, std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        // Splits at the first '=', so "A=b=c" gives "A" and "b=c".
        size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        // emplace keeps the first of duplicate names.
        out.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return out;
}

std::string NSProcessInfo::processName() {
    std::vector<std::string> args = arguments();
    if (!args.empty() && !args[0].empty()) {
        const std::string& first = args[0];
        size_t slash = first.rfind('/');
        std::string name = slash == std::string::npos ? first : first.substr(slash + 1);
        // An argv[0] ending in '/' leaves nothing here and takes the fallback.
        if (!name.empty()) return name;
    }
    return program_invocation_short_name;
}

int32_t NSProcessInfo::processIdentifier() {
    return static_cast<int32_t>(::getpid());
}
