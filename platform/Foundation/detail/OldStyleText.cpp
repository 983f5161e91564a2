/*
 * Writes a property-list tree as text in one recursive walk that appends to a single string.
 * describe() starts append() at level 0; append() lays out containers and sends strings, dates,
 * reals and signed integers through appendString() to appendUnits(), which decides on quotes and
 * escapes by UTF-16 code unit. Numbers and dates are formatted first and so meet the same quoting
 * rule as strings: 42 stays bare, while -1 and 1.5 come out in quotes.
 */
#include <Foundation/detail/CivilDate.h>
#include <Foundation/detail/OldStyleText.h>
#include <Foundation/detail/TextEncoding.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace foundation::detail {

namespace {

// ASCII letters and digits only: a space, dot, minus or underscore is enough to force quotes.
bool isPlain(char16_t u) {
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

void appendUnits(std::string& out, const std::u16string& units) {
    // Empty text does not count as plain, so it shows as a pair of quotes instead of vanishing
    // from the output.
    bool plain = !units.empty();
    for (char16_t u : units)
        plain = plain && isPlain(u);
    if (plain) {
        for (char16_t u : units)
            out.push_back(static_cast<char>(u));
        return;
    }
    out += '"';
    for (char16_t u : units) {
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Escapes go unit by unit, so U+1F600 becomes its two surrogates, \Ud83d\Ude00. A unit
            // has at most four hex digits, which with the prefix and the NUL takes 7 of the 8
            // bytes.
            if (u < 0x20 || u >= 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\U%04x", static_cast<unsigned>(u));
                out += buf;
            } else {
                out.push_back(static_cast<char>(u));
            }
        }
    }
    out += '"';
}

// `text` quoted as needed. `oneByte` text shows each byte as the unit of its value.
void appendString(std::string& out, const std::string& text, bool oneByte = false) {
    std::u16string units;
    if (oneByte) {
        units.reserve(text.size());
        // The cast to unsigned char stops sign extension where char is signed: byte 0xE9 must
        // become unit 0x00E9, not 0xFFE9.
        for (char c : text)
            units.push_back(static_cast<unsigned char>(c));
    } else {
        TextEncoding::appendUtf16Leniently(text, units);
    }
    appendUnits(out, units);
}

// As the device's description formats a number: %.16g for a double, %.7g for a four-byte real.
std::string formatReal(double value, bool single) {
    // glibc would print "-nan" for a NaN with its sign bit set.
    if (std::isnan(value)) return "nan";
    char buf[64];
    // Seven digits hide the noise of widening: a four-byte 0.1 shows as 0.1, where 16 digits would
    // give 0.1000000014901161.
    std::snprintf(buf, sizeof buf, "%.*g", single ? 7 : 16, value);
    return buf;
}

std::string formatDate(PropertyList::Date date) {
    // Beyond about 292 billion years a second no longer fits in 64 bits: show the number.
    const double unix =
        std::floor(date.sinceReferenceDate) + double(PropertyList::Date::kReferenceUnixSeconds);
    // This check must come before the cast, since converting a double outside the int64_t range is
    // undefined. The limit lies just under 2^63, about 9.22e18.
    if (!std::isfinite(unix) || std::fabs(unix) > 9.0e18) return formatReal(unix, false);
    const auto seconds = static_cast<int64_t>(unix);
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division truncates towards zero, so a time before 1970 can leave a negative remainder.
    // Second -1 gives day 0 and rest -1, corrected to day -1 and rest 86399, which is 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // The device's calendar is Julian before the Gregorian reform.
    const CivilDate c = days < CivilDate::kGregorianReformDays ? CivilDate::fromJulianDays(days)
                                                               : CivilDate::fromGregorianDays(days);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04" PRId64 "-%02u-%02u %02d:%02d:%02d +0000", c.year, c.month,
                  c.day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return buf;
}

void appendIndent(std::string& out, size_t level) {
    out.append(level * 4, ' ');
}

void appendData(std::string& out, const PropertyList::Bytes& b) {
    static constexpr char kHex[] = "0123456789abcdef";
    auto hex = [&](size_t i) {
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 15];
    };
    out += "{length = " + std::to_string(b.size()) + ", bytes = 0x";
    // Up to 24 bytes are shown whole. Beyond that come the first 16 and the last 8, which cannot
    // overlap: of 25 bytes, only byte 16 is left out.
    if (b.size() <= 24) {
        for (size_t i = 0; i < b.size(); ++i)
            hex(i);
        out += '}';
        return;
    }
    for (size_t i = 0; i < 16; ++i) {
        if (i && i % 4 == 0) out += ' ';
        hex(i);
    }
    out += " ...";
    for (size_t i = b.size() - 8; i < b.size(); ++i) {
        // Groups of four count from the start of the tail, not of the data, so the tail always
        // shows as two full groups.
        if ((i - (b.size() - 8)) % 4 == 0) out += ' ';
        hex(i);
    }
    out += " }";
}

// A container starts with its own indentation, as the device prints it; a scalar does not.
void append(std::string& out, const PropertyList& value, size_t level) {
    switch (value.type()) {
    case PropertyList::Type::Boolean:
        out += *value.boolValue() ? "1" : "0";
        return;
    case PropertyList::Type::Integer:
        // The minus sign puts a negative integer in quotes. The unsigned branch writes bare
        // digits, which never need them.
        if (std::optional<int64_t> i = value.integerValue())
            appendString(out, std::to_string(*i));
        else
            out += std::to_string(*value.unsignedIntegerValue());
        return;
    case PropertyList::Type::Real:
        appendString(out, formatReal(*value.realValue(), value.isSingleReal()));
        return;
    case PropertyList::Type::String:
        appendString(out, *value.stringValue(), value.isOneByteString());
        return;
    case PropertyList::Type::Data:
        appendData(out, *value.dataValue());
        return;
    case PropertyList::Type::Date:
        appendString(out, formatDate(*value.dateValue()));
        return;
    case PropertyList::Type::Uid:
        appendString(
            out, "<CFKeyedArchiverUID>{value = " + std::to_string(value.uidValue()->value) + "}");
        return;
    case PropertyList::Type::Array: {
        // This adds to what the parent has already written: an array inside a top-level array
        // starts after 8 spaces, 4 from the parent's item and 4 of its own.
        appendIndent(out, level);
        out += "(\n";
        const PropertyList::Array& items = *value.arrayValue();
        for (size_t i = 0; i < items.size(); ++i) {
            appendIndent(out, level + 1);
            append(out, items[i], level + 1);
            // Commas separate array items, with none after the last, whereas a dictionary ends
            // each entry with a semicolon.
            out += i + 1 < items.size() ? ",\n" : "\n";
        }
        appendIndent(out, level);
        out += ')';
        return;
    }
    case PropertyList::Type::Dictionary: {
        appendIndent(out, level);
        out += "{\n";
        for (const auto& [key, item] : *value.dictionaryValue()) {
            appendIndent(out, level + 1);
            appendString(out, key);
            out += " = ";
            append(out, item, level + 1);
            out += ";\n";
        }
        appendIndent(out, level);
        out += '}';
        return;
    }
    }
}

} // namespace

std::string OldStyleText::describe(const PropertyList& value) {
    std::string out;
    append(out, value, 0);
    return out;
}

} // namespace foundation::detail
