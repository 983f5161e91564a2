// DefaultsCommand: what the `defaults` command does, apart from the process around it, so that
// tests can run it in-process.
//
//     defaults read DOMAIN [KEY]
//     defaults write DOMAIN KEY -bool YES|NO | -int N | -float X | -string S | -array S... | S
//     defaults delete DOMAIN [KEY]
//     defaults help
//
// Values print in the property-list text form (PropertyList::description). Every problem is one
// line on the error stream and a non-zero status; nothing is written then. Needs DEVICE_ROOT
// for everything but help.
#pragma once

#include <Foundation/Preferences.h>

#include <ostream>
#include <string>
#include <vector>

class DefaultsCommand {
public:
    // Exit statuses.
    static constexpr int kSuccess = 0;
    static constexpr int kFailure = 1; // a missing domain or key, bad input, or a failed write

    // Works on `preferences`, which must outlive this object.
    explicit DefaultsCommand(Preferences& preferences) : _preferences(preferences) {}

    // Runs one command line (the arguments after the program name), writing results to `out`
    // and problems to `err`; returns the exit status.
    int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

    static std::string usage();

private:
    int read(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    int write(const std::vector<std::string>& args, std::ostream& err);
    int remove(const std::vector<std::string>& args, std::ostream& err);

    Preferences& _preferences;
};
