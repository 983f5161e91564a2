/*
 * Builds filters in memory as PropertyList values and checks which names they match, so no file or
 * library takes part. One test uses filters of the right shape, the other gives each case a shape
 * the filter cannot use. Both go through fromPropertyList() and then matches(), as the loader
 * does.
 */
#include <loader/InjectionFilter.h>

#include <gtest/gtest.h>

namespace {

PropertyList strings(std::initializer_list<const char*> items) {
    PropertyList array = PropertyList::array();
    for (const char* item : items)
        array.append(item);
    return array;
}

PropertyList filterOf(PropertyList filter) {
    return PropertyList::dictionary().set("Filter", std::move(filter));
}

TEST(InjectionFilterTest, MatchesAnyListedBundleOrExecutable) {
    const PropertyList both = filterOf(PropertyList::dictionary()
                                           .set("Bundles", strings({"com.a", "com.b"}))
                                           .set("Executables", strings({"SpringBoard"})));
    // A string between two values of other types: it must still be found, and neither 7 nor true
    // may be turned into the text "7" or "1".
    const PropertyList mixed = filterOf(PropertyList::dictionary().set(
        "Bundles", PropertyList::array().append(7).append("com.c").append(true)));
    struct Case {
        const char* name;
        // A reference, because the rows share the two lists above, which outlive the table.
        const PropertyList& plist;
        const char* bundle;
        const char* executable;
        bool matches;
    };
    const Case cases[] = {
        {"first bundle", both, "com.a", "Other", true},
        {"second bundle", both, "com.b", "Other", true},
        {"executable only", both, "com.other", "SpringBoard", true},
        {"neither", both, "com.other", "Preferences", false},
        {"case matters", both, "com.A", "springboard", false},
        {"prefix is not a match", both, "com.ab", "SpringBoardX", false},
        {"non-strings skipped", mixed, "com.c", "X", true},
        {"non-strings never match", mixed, "7", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InjectionFilter::fromPropertyList(c.plist).matches(c.bundle, c.executable),
                  c.matches);
    }
}

TEST(InjectionFilterTest, UnusableFiltersMatchNothing) {
    struct Case {
        const char* name;
        PropertyList plist;
    };
    // Where a case holds names, they are the very ones asked for below, so accepting the wrong
    // shape would show as a match.
    const Case cases[] = {
        {"no Filter",
         PropertyList::dictionary().set("Bundles", strings({"com.apple.springboard"}))},
        {"Filter not a dictionary", PropertyList::dictionary().set("Filter", "SpringBoard")},
        {"empty Filter", filterOf(PropertyList::dictionary())},
        {"Bundles not an array",
         filterOf(PropertyList::dictionary().set("Bundles", "com.apple.springboard"))},
        {"Executables a dictionary",
         filterOf(PropertyList::dictionary().set(
             "Executables", PropertyList::dictionary().set("SpringBoard", true)))},
        {"top level an array", strings({"com.apple.springboard", "SpringBoard"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InjectionFilter filter = InjectionFilter::fromPropertyList(c.plist);
        EXPECT_FALSE(filter.matches("com.apple.springboard", "SpringBoard"));
        // Empty names must fail too: an unusable list has to be empty, not hold an empty string.
        EXPECT_FALSE(filter.matches("", ""));
    }
}

} // namespace
