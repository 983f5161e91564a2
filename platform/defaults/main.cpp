// The device's `defaults` command: reads and writes the preferences domains.
#include "DefaultsCommand.h"

#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return DefaultsCommand(Preferences::shared()).run(arguments, std::cout, std::cerr);
}
