/*
 * Pins down how a device path becomes a host path, and which paths get no answer. The first test
 * hands the root to resolveUnder itself, so its table needs no temporary directory; the second
 * goes through root() and resolve(), which follow DEVICE_ROOT. That second test changes the
 * variable as it goes, so the checks that need a real root have to come first.
 */
#include <Foundation/DeviceRoot.h>

#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>

using testsupport::TemporaryDeviceRoot;

using namespace std::string_literals;

namespace {

TEST(DeviceRoot, ResolvesDevicePathsUnderTheRoot) {
    struct Case {
        const char* name;
        std::string root;
        std::string devicePath;
        std::optional<std::string> expected;
    };
    // A dot-dot may undo components already entered but no more: /var/mobile/../jb/x drops mobile
    // and gives /var/jb/x, while /a/b/../../../c is refused at its third dot-dot, even though c
    // follows. The s suffix keeps the bytes after a NUL, which a plain literal would lose on
    // conversion.
    const Case cases[] = {
        {"plain", "/tmp/dev", "/var/mobile/Library", "/tmp/dev/var/mobile/Library"},
        {"root itself", "/tmp/dev", "/", "/tmp/dev"},
        {"trailing slashes on the root", "/tmp/dev///", "/etc/x", "/tmp/dev/etc/x"},
        {"repeated and trailing slashes", "/tmp/dev", "//var///mobile/", "/tmp/dev/var/mobile"},
        {"dot components", "/tmp/dev", "/var/./mobile/.", "/tmp/dev/var/mobile"},
        {"dot-dot inside the root", "/tmp/dev", "/var/mobile/../jb/x", "/tmp/dev/var/jb/x"},
        {"dot-dot back to the top", "/tmp/dev", "/var/..", "/tmp/dev"},
        {"host root as device root", "/", "/var/x", "/var/x"},
        {"names that only look like dots", "/tmp/dev", "/a/.../..b", "/tmp/dev/a/.../..b"},
        {"escaping with dot-dot", "/tmp/dev", "/var/../../etc/passwd", std::nullopt},
        {"escaping at once", "/tmp/dev", "/..", std::nullopt},
        {"escaping after a detour", "/tmp/dev", "/a/b/../../../c", std::nullopt},
        {"relative path", "/tmp/dev", "var/mobile", std::nullopt},
        {"dot-relative path", "/tmp/dev", "./var", std::nullopt},
        {"empty path", "/tmp/dev", "", std::nullopt},
        {"NUL in the path", "/tmp/dev", "/var/mo\0bile"s, std::nullopt},
        {"NUL that would cut an escape short", "/tmp/dev", "/var\0/../../x"s, std::nullopt},
        {"empty root", "", "/var", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceRoot::resolveUnder(c.root, c.devicePath), c.expected);
    }
}

TEST(DeviceRoot, FollowsTheEnvironment) {
    TemporaryDeviceRoot root;
    EXPECT_EQ(DeviceRoot::root(), root.path());
    EXPECT_EQ(DeviceRoot::resolve("/var/mobile"), root.path() + "/var/mobile");
    EXPECT_EQ(DeviceRoot::resolve("/var/../../etc/passwd"), std::nullopt);
    EXPECT_EQ(DeviceRoot::resolve("relative"), std::nullopt);

    ::setenv("DEVICE_ROOT", "", 1);
    // An empty value counts as no root, just like the unset variable below, so /var/mobile is not
    // answered with the host's own /var/mobile.
    EXPECT_EQ(DeviceRoot::root(), std::nullopt);
    EXPECT_EQ(DeviceRoot::resolve("/var/mobile"), std::nullopt);

    ::unsetenv("DEVICE_ROOT");
    EXPECT_EQ(DeviceRoot::root(), std::nullopt);
    EXPECT_EQ(DeviceRoot::resolve("/var/mobile"), std::nullopt);
}

} // namespace
