/*
 * Carries out one `defaults` command that reads, writes or deletes settings, and reports the
 * outcome as a return code. run settles the verb and the device root first, then hands the
 * arguments after the verb to the matching member. Each of those checks the argument count, then
 * the names, and only then goes to the preferences store. Values and requested help are printed to
 * `out`, complaints to `err`.
 */
#include "DefaultsCommand.h"

#include <Foundation/DeviceRoot.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Returns the failure code so that a caller can report and leave in one statement.
int fail(std::ostream& err, const std::string& message) {
    err << "defaults: " << message << '\n';
    return DefaultsCommand::kFailure;
}

std::string lowercase(std::string s) {
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A read found nothing: when the domain's file is damaged, says so (setting it aside) and
// returns true.
bool reportDamage(Preferences& preferences, const std::string& domain, std::ostream& err) {
    // False means that nothing was printed, so the caller still owes its own "does not exist"
    // message. Once damage is found the result is true whether or not the file could be set aside,
    // because either message already explains the failure.
    if (!preferences.isDamaged(domain)) return false;
    if (std::optional<std::string> copy = preferences.setAsideDamagedFile(domain)) {
        fail(err, "the settings file of " + domain + " was damaged; it was set aside as " + *copy +
                      " and the domain is empty now");
        return true;
    }
    fail(err, "the settings file " + Preferences::devicePathForDomain(domain).value_or(domain) +
                  " is damaged and could not be set aside: " + std::strerror(errno));
    return true;
}

std::string pairMissing(const std::string& domain, const std::string& key) {
    return "The domain/default pair of (" + domain + ", " + key + ") does not exist";
}

// Checks the domain and, when given, the key; prints why not and returns false.
bool checkNames(const std::string& domain, const std::string* key, std::ostream& err) {
    // A null `key` stands for the whole domain and skips the key check.
    if (!Preferences::isValidDomain(domain)) {
        fail(err, "\"" + domain +
                      "\" is not a valid domain (a reverse-DNS name such as com.example.app)");
        return false;
    }
    if (key && !Preferences::isValidKey(*key)) {
        fail(err, "a key must not be empty");
        return false;
    }
    return true;
}

std::optional<int64_t> parseInteger(const std::string& text) {
    int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars does not accept a leading plus, so it is stepped over here: "+42" gives 42.
    if (begin != end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text must be consumed: "12x" stops at the x and is refused. So are an empty text,
    // a lone "+", and 9223372036854775808, which is one past the largest int64_t.
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return value;
}

std::optional<double> parseReal(const std::string& text) {
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // As with integers, leftover characters refuse the text: "1.5" is taken and "1.5x" is not.
    // from_chars ignores the locale, so the decimal separator is a point everywhere.
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<bool> parseBool(const std::string& text) {
    // Lowercasing first lets "Yes" and "TRUE" match. Other words, such as "on", give nullopt
    // rather than false, so write can refuse them instead of storing a guess.
    const std::string t = lowercase(text);
    if (t == "yes" || t == "true" || t == "1") return true;
    if (t == "no" || t == "false" || t == "0") return false;
    return std::nullopt;
}

} // namespace

std::string DefaultsCommand::usage() {
    return "Usage: defaults read DOMAIN [KEY]\n"
           "       defaults write DOMAIN KEY VALUE\n"
           "       defaults delete DOMAIN [KEY]\n"
           "       defaults help\n"
           "\n"
           "VALUE is one of:\n"
           "  -bool YES|NO         a boolean (also TRUE/FALSE, 1/0)\n"
           "  -int N               a 64-bit integer\n"
           "  -float X             a real number\n"
           "  -string S            a string\n"
           "  -array S...          an array of strings\n"
           "  S                    a string\n"
           "\n"
           "A value given without a type is stored as a string, as the device's defaults\n"
           "does. ZentrovaKit's boolForKey: reads the strings YES and true (in any case) and\n"
           "non-zero numbers as YES and any other string as NO, and intForKey: reads a\n"
           "numeric string as its number, so `defaults write D toggleLumiora YES` turns the\n"
           "tweak on.\n"
           "\n"
           "DOMAIN is a reverse-DNS name such as com.zentrova.LumioraPrefs; its values live in\n"
           "/var/mobile/Library/Preferences/DOMAIN.plist on the device whose files are in the\n"
           "directory named by DEVICE_ROOT.\n";
}

int DefaultsCommand::run(const std::vector<std::string>& arguments, std::ostream& out,
                         std::ostream& err) {
    if (arguments.empty()) {
        // With no arguments the usage text is an error message and the command fails; when asked
        // for by name it is ordinary output and a success.
        err << usage();
        return kFailure;
    }
    const std::string& verb = arguments[0];
    // Answered before DEVICE_ROOT is looked at, so help works without a device directory.
    if (verb == "help" || verb == "--help" || verb == "-h") {
        out << usage();
        return kSuccess;
    }
    if (verb != "read" && verb != "write" && verb != "delete")
        return fail(err, "unknown command \"" + verb + "\" (see defaults help)");
    const std::optional<std::string> root = DeviceRoot::root();
    if (!root)
        return fail(err, "DEVICE_ROOT is not set; it names the directory that holds the "
                         "device's files");
    // The device's files never live in the machine's own /var/mobile.
    char* real = ::realpath(root->c_str(), nullptr);
    // realpath follows links and "..", so "/usr/.." is caught as well as "/". A path it cannot
    // resolve gives null and does not count as the machine's root. The comparison is kept in a
    // bool because the malloc'd string is freed before the result is used.
    const bool machineRoot = real && std::string(real) == "/";
    std::free(real);
    if (machineRoot)
        return fail(err, "DEVICE_ROOT is the machine's own root (/); it must name the directory "
                         "that holds the device's files");

    // The verb is cut off, so the domain is args[0] in the members below.
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (verb == "read") return read(rest, out, err);
    if (verb == "write") return write(rest, err);
    // Only "delete" is left here, since other verbs were turned away above.
    return remove(rest, err);
}

int DefaultsCommand::read(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err) {
    if (args.empty() || args.size() > 2) return fail(err, "usage: defaults read DOMAIN [KEY]");
    const std::string& domain = args[0];
    // Points into `args`, and is null when the whole domain is wanted.
    const std::string* key = args.size() == 2 ? &args[1] : nullptr;
    if (!checkNames(domain, key, err)) return kFailure;

    if (key) {
        std::optional<PropertyList> value = _preferences.copyValue(*key, domain);
        if (!value) {
            // Looked at only after a miss, so that a damaged file is not passed off as a missing
            // key. This means that a read can move the domain's file aside.
            if (reportDamage(_preferences, domain, err)) return kFailure;
            err << pairMissing(domain, *key) << '\n';
            return kFailure;
        }
        // A string prints as it is, so that a script can compare it with a path or a name.
        if (const std::string* text = value->stringValue())
            out << *text << '\n';
        else
            out << value->description() << '\n';
        return kSuccess;
    }
    std::optional<PropertyList::Dictionary> all = _preferences.copyDomain(domain);
    // A domain with no values counts as one that does not exist, here and in remove.
    if (!all || all->empty()) {
        if (reportDamage(_preferences, domain, err)) return kFailure;
        err << "Domain " << domain << " does not exist\n";
        return kFailure;
    }
    out << PropertyList(std::move(*all)).description() << '\n';
    return kSuccess;
}

int DefaultsCommand::write(const std::vector<std::string>& args, std::ostream& err) {
    // Three is the minimum because -array may have no items: `defaults write D K -array` stores an
    // empty array.
    if (args.size() < 3) return fail(err, "usage: defaults write DOMAIN KEY VALUE");
    const std::string& domain = args[0];
    const std::string& key = args[1];
    if (!checkNames(domain, &key, err)) return kFailure;

    for (const std::string& arg : args)
        if (arg.find('\0') != std::string::npos)
            return fail(err, "an argument must not hold a NUL character");
    // Either a type flag or the plain value itself. For `D K -int 5` this is "-int" with the
    // operand "5"; for `D K hello` it is "hello" with no operands.
    const std::string& type = args[2];
    const std::vector<std::string> operands(args.begin() + 3, args.end());
    // Every branch below must fill this in or return, because setValue with nullopt deletes the
    // key, as remove relies on.
    std::optional<PropertyList> value;
    if (type == "-array") {
        PropertyList list = PropertyList::array();
        for (const std::string& item : operands)
            list.append(item);
        value = std::move(list);
    } else if (type == "-bool" || type == "-boolean" || type == "-int" || type == "-integer" ||
               type == "-float" || type == "-string") {
        if (operands.size() != 1) return fail(err, type + " takes exactly one value");
        const std::string& text = operands[0];
        if (type == "-bool" || type == "-boolean") {
            std::optional<bool> b = parseBool(text);
            if (!b) return fail(err, type + " needs YES or NO, not \"" + text + "\"");
            value = PropertyList(*b);
        } else if (type == "-int" || type == "-integer") {
            std::optional<int64_t> n = parseInteger(text);
            if (!n) return fail(err, type + " needs a 64-bit integer, not \"" + text + "\"");
            value = PropertyList(*n);
        } else if (type == "-float") {
            std::optional<double> r = parseReal(text);
            if (!r) return fail(err, "-float needs a number, not \"" + text + "\"");
            value = PropertyList(*r);
        } else {
            value = PropertyList(text);
        }
    } else if (!type.empty() && type[0] == '-') {
        // A leading dash always reads as a flag, so a plain "-5" ends here; it has to be given as
        // `-int -5` or `-string -5`.
        return fail(err, "unknown value type \"" + type + "\" (see defaults help)");
    } else {
        if (!operands.empty())
            return fail(err, "a plain value is one argument; use -array for more");
        value = PropertyList(type);
    }

    if (!_preferences.setValue(key, value, domain))
        return fail(err, "could not write " + key + " in " + domain + ": " + std::strerror(errno));
    return kSuccess;
}

int DefaultsCommand::remove(const std::vector<std::string>& args, std::ostream& err) {
    if (args.empty() || args.size() > 2) return fail(err, "usage: defaults delete DOMAIN [KEY]");
    const std::string& domain = args[0];
    const std::string* key = args.size() == 2 ? &args[1] : nullptr;
    if (!checkNames(domain, key, err)) return kFailure;

    if (key) {
        // Looked up first so that deleting a key that is not there is reported as a failure.
        if (!_preferences.copyValue(*key, domain)) {
            err << pairMissing(domain, *key) << '\n';
            return kFailure;
        }
        // Setting nullopt is what removes the key; the domain's other values are not part of this
        // call.
        if (!_preferences.setValue(*key, std::nullopt, domain))
            return fail(err, "could not delete " + *key + " from " + domain + ": " +
                                 std::strerror(errno));
        return kSuccess;
    }
    std::optional<PropertyList::Dictionary> all = _preferences.copyDomain(domain);
    if (!all || all->empty()) {
        err << "Domain " << domain << " does not exist\n";
        return kFailure;
    }
    if (!_preferences.removeDomain(domain))
        return fail(err, "could not delete " + domain + ": " + std::strerror(errno));
    return kSuccess;
}
