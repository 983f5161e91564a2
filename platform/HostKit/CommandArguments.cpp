/*
 * Turns fields of a parsed JSON command into checked C++ values, throwing CommandError with the
 * field's name on the first problem. The readers share field() for the lookup, and the numeric
 * ones share finite() for type and finiteness, so a range check never sees NaN. No state is kept
 * between calls.
 */
#include <HostKit/CommandArguments.h>

#include <HostKit/CommandError.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

// The reference points into command, so it is valid only while command lives unchanged.
const nlohmann::json& field(const nlohmann::json& command, const char* key) {
    auto it = command.find(key);
    if (it == command.end()) throw CommandError(std::string("missing \"") + key + "\"");
    return *it;
}

double finite(const nlohmann::json& value, const std::string& what) {
    if (!value.is_number()) throw CommandError(what + " must be a number");
    const double v = value.get<double>();
    if (!std::isfinite(v)) throw CommandError(what + " must be finite");
    return v;
}

std::string quoted(const char* key) {
    return std::string("\"") + key + "\"";
}

// 600 rather than 600.0.
std::string formatNumber(double v) {
    // Below 1e15 a whole double is exact and fits int64_t, so the cast loses nothing; 0.5 or 1e20
    // is printed as JSON instead.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
    return nlohmann::json(v).dump();
}

} // namespace

double CommandArguments::number(const nlohmann::json& command, const char* key) {
    return finite(field(command, key), quoted(key));
}

double CommandArguments::numberInRange(const nlohmann::json& command, const char* key, double min,
                                       double max) {
    const double v = number(command, key);
    // Both ends are accepted: with 0 and 600, 600 passes and 600.5 is refused.
    if (v < min || v > max) {
        throw CommandError(quoted(key) + " must be between " + formatNumber(min) + " and " +
                           formatNumber(max));
    }
    return v;
}

int64_t CommandArguments::integer(const nlohmann::json& command, const char* key) {
    const nlohmann::json& value = field(command, key);
    if (value.is_number_integer()) {
        // Only unsigned storage can exceed int64_t: 9223372036854775808 would otherwise turn
        // negative in the conversion below.
        if (value.is_number_unsigned() &&
            value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            throw CommandError(quoted(key) + " is out of range");
        return value.get<int64_t>();
    }
    // Numbers written with a fraction or exponent arrive here: 2.0 gives 2, while 2.5 is refused.
    const double v = finite(value, quoted(key));
    // 2^63 itself is not representable as int64_t; the bounds are exact in double.
    if (v != std::floor(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0)
        throw CommandError(quoted(key) + " must be an integer");
    return static_cast<int64_t>(v);
}

std::string CommandArguments::string(const nlohmann::json& command, const char* key) {
    const nlohmann::json& value = field(command, key);
    if (!value.is_string()) throw CommandError(quoted(key) + " must be a string");
    // A path cut short at its NUL would name another file.
    if (value.get_ref<const std::string&>().find('\0') != std::string::npos)
        throw CommandError(quoted(key) + " holds a NUL byte");
    return value.get<std::string>();
}

CGPoint CommandArguments::point(const nlohmann::json& command, const char* key) {
    const nlohmann::json& value = field(command, key);
    if (!value.is_array() || value.size() != 2) throw CommandError(quoted(key) + " must be [x, y]");
    // The index goes into the message, so a bad second element of "from" is reported as "from"[1].
    return {finite(value[0], quoted(key) + "[0]"), finite(value[1], quoted(key) + "[1]")};
}
