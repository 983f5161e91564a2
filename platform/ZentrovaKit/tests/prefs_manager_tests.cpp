/*
 * Checks how ZVPrefsManager stores and reads typed values, through the one shared instance. The
 * fixture gives every test its own temporary device root, so files written by one test are not
 * found by the next. Values go in through the setters and come back through the bool, int and
 * object getters, which must agree on the same stored key.
 */
#include <ZentrovaKit/ZVPrefsManager.h>

#include <Foundation/Preferences.h>
#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>

namespace {

const std::string kDomain = "com.zentrova.tests";

class PrefsManager : public ::testing::Test {
protected:
    ZVPrefsManager* prefs() { return ZVPrefsManager::sharedInstance(); }
    testsupport::TemporaryDeviceRoot root{"zvprefs"};
};

TEST_F(PrefsManager, AbsentKeysGiveTheDefaults) {
    // Asking with both defaults shows that the caller's value comes back, not a fixed one.
    EXPECT_FALSE(prefs()->boolForKey_defaultValue_ID("missing", false, kDomain));
    EXPECT_TRUE(prefs()->boolForKey_defaultValue_ID("missing", true, kDomain));
    // The int getter takes no default, so a missing key and a stored 0 read alike.
    EXPECT_EQ(prefs()->intForKey_ID("missing", kDomain), 0);
    EXPECT_FALSE(prefs()->objectForKey_ID("missing", kDomain));
}

TEST_F(PrefsManager, WritesReadBackAndPersistInTheDomainFile) {
    prefs()->setBool_forKey_ID(true, "on", kDomain);
    // Needs all 64 bits: cut to 32, this value would read back as 0, the same as a missing key.
    prefs()->setInt_forKey_ID(std::numeric_limits<int64_t>::min(), "big", kDomain);
    prefs()->setObject_forKey_ID(PropertyList::array().append("a").append("b"), "list", kDomain);
    EXPECT_TRUE(prefs()->boolForKey_defaultValue_ID("on", false, kDomain));
    EXPECT_EQ(prefs()->intForKey_ID("big", kDomain), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(prefs()->objectForKey_ID("list", kDomain),
              PropertyList::array().append("a").append("b"));
    EXPECT_TRUE(std::filesystem::exists(
        root.host("/var/mobile/Library/Preferences/" + kDomain + ".plist")));

    // Setting nullopt removes the key, so the next read finds no object.
    prefs()->setObject_forKey_ID(std::nullopt, "list", kDomain);
    EXPECT_FALSE(prefs()->objectForKey_ID("list", kDomain));
}

// Text must be a number as a whole: " -3 " gives -3 despite its spaces, but "5 pages" gives 0. The
// string "2.75" is cut to 2, while the real 2.5 reads as 0.
TEST_F(PrefsManager, ValuesOfAnotherTypeReadAsTheDeviceReadsThem) {
    struct Case {
        const char* name;
        PropertyList stored;
        bool asBoolWithDefaultTrue;
        int64_t asInt;
    };
    const Case cases[] = {
        // Strings as `defaults write D key VALUE` stores them without a type.
        {"YES", PropertyList("YES"), true, 0},
        {"true in any case", PropertyList("True"), true, 0},
        {"NO", PropertyList("NO"), false, 0},
        {"non-zero number", PropertyList("12"), true, 12},
        {"negative number", PropertyList(" -3 "), true, -3},
        {"zero", PropertyList("0"), false, 0},
        {"decimal", PropertyList("2.75"), true, 2},
        {"zero decimal", PropertyList("0.0"), false, 0},
        {"other text", PropertyList("maybe"), false, 0},
        {"number with trailing text", PropertyList("5 pages"), false, 0},
        {"empty string", PropertyList(""), false, 0},
        {"real", PropertyList(2.5), true, 0},
        {"array", PropertyList::array().append(1), true, 0},
        {"integer counts as its truth value", PropertyList(0), false, 0},
        {"BOOL counts as 0 or 1", PropertyList(true), true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs()->setObject_forKey_ID(c.stored, "key", kDomain);
        // With true as the default, a false result can only come from the stored value.
        EXPECT_EQ(prefs()->boolForKey_defaultValue_ID("key", true, kDomain),
                  c.asBoolWithDefaultTrue);
        EXPECT_EQ(prefs()->intForKey_ID("key", kDomain), c.asInt);
    }
}

TEST_F(PrefsManager, BadDomainStoresNothingAndReadsDefaults) {
    for (const char* bad : {"", "../etc", "a b", "com/zentrova"}) {
        SCOPED_TRACE(bad);
        prefs()->setBool_forKey_ID(true, "on", bad);
        // The default is the opposite of the value written, so a write that got through would
        // show.
        EXPECT_FALSE(prefs()->boolForKey_defaultValue_ID("on", false, bad));
    }
    EXPECT_FALSE(std::filesystem::exists(root.host("/etc")));
}

} // namespace
