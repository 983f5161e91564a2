// Started by the NSProcessInfo tests: prints what NSProcessInfo tells it, each item
// NUL-terminated: the process name, then the arguments.
#include <Foundation/NSProcessInfo.h>

#include <cstdio>

int main() {
    NSProcessInfo* info = NSProcessInfo::processInfo();
    const std::string name = info->processName();
    std::fwrite(name.c_str(), 1, name.size() + 1, stdout);
    for (const std::string& arg : info->arguments())
        std::fwrite(arg.c_str(), 1, arg.size() + 1, stdout);
    return 0;
}
