// CommandArguments: typed reads of a control command's fields.
//
// Each read throws CommandError naming the field when it is missing or has the wrong type or
// range, so a handler reads what it needs and the channel turns the failure into an answer.
// Pure functions; any thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

class CommandArguments {
public:
    CommandArguments() = delete;

    // A finite number.
    static double number(const nlohmann::json& command, const char* key);
    // A finite number in [min, max].
    static double numberInRange(const nlohmann::json& command, const char* key, double min,
                                double max);
    // An integer (a number without fraction, e.g. 2 or 2.0) within int64_t.
    static int64_t integer(const nlohmann::json& command, const char* key);
    // A string without a NUL byte.
    static std::string string(const nlohmann::json& command, const char* key);
    // A two-element array of finite numbers: [x, y].
    static CGPoint point(const nlohmann::json& command, const char* key);
};
