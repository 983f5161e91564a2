// CommandError: how a control command reports that it cannot be carried out.
//
// A handler throws it; the channel answers {"ok":false,"error":what()} and the host keeps
// running. The message is one line that says what was wrong with the command.
#pragma once

#include <stdexcept>
#include <string>

class CommandError : public std::runtime_error {
public:
    explicit CommandError(const std::string& message) : std::runtime_error(message) {}
};
