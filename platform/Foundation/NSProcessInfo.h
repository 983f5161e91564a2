// NSProcessInfo: what the process knows about itself. Any thread.
#pragma once

#include <objc/NSObject.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class NSProcessInfo : public NSObject {
    OBJC_CLASS(NSProcessInfo, NSObject)

    // The shared instance, created on first use and never freed.
    static NSProcessInfo* processInfo();

    // The arguments the process was started with, argv[0] first (a host's is its device path),
    // read once from /proc/self/cmdline. Empty when that cannot be read.
    std::vector<std::string> arguments();
    // The environment as it is now.
    std::map<std::string, std::string> environment();
    // The last path component of argv[0] ("SpringBoard"); the kernel's name for the process when
    // there are no arguments.
    std::string processName();
    int32_t processIdentifier();

private:
    std::once_flag _argumentsOnce;
    std::vector<std::string> _arguments;
};
