// The applications a device root holds, as the session's launch services read them, with
// bundles and Info.plist files that try to lead out of the root or block the read.
#include "ApplicationRegistry.h"

#include <testing/Deadline.h>
#include <testing/HostFiles.h>
#include <testing/TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using lumsim::ApplicationRegistry;
using testsupport::TemporaryDirectory;

std::string infoPlist(const std::string& identifier, const std::string& executable) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" +
           identifier + "</string><key>CFBundleExecutable</key><string>" + executable +
           "</string></dict></plist>\n";
}

// A ".." for each level of `from` below "/", so that a relative link there climbs to the
// host's "/" when the host follows it.
std::string climbToHostRoot(const fs::path& from) {
    std::string up;
    for (const fs::path& part : from.relative_path()) {
        (void)part;
        up += "../";
    }
    return up;
}

// Scans within a deadline in a child first: a scan that blocks fails here instead of hanging.
ApplicationRegistry scanWithoutBlocking(const fs::path& root) {
    EXPECT_EQ(testsupport::runWithinDeadline([&] {
                  (void)ApplicationRegistry::scan(root);
                  return true;
              }),
              0)
        << "the scan of " << root << " blocked or died";
    return ApplicationRegistry::scan(root);
}

TEST(ApplicationRegistryTest, BundlesResolveInsideTheRootAndNothingOutsideIsReadOrWaitedOn) {
    TemporaryDirectory root{"lumsim-apps"};
    TemporaryDirectory outside{"lumsim-outside"};
    const fs::path applications = root / "Applications";
    fs::create_directories(applications);

    enum class Planted {
        Bundle,                // a directory with its Info.plist
        BundleLinkedInside,    // an absolute link to a bundle elsewhere in the root
        BundleLinkedOut,       // an absolute link to a bundle in a host directory
        BundleLinkedOutByDots, // a relative link climbing to the host's "/" and down to it
        InfoLinkedOut,         // a bundle whose Info.plist links to a host file
        InfoFifo,              // a bundle whose Info.plist is a FIFO
    };
    struct Case {
        const char* name;
        Planted planted;
        const char* identifier;
        // The device path of its host, or nullptr when it must not be an application.
        const char* host;
    };
    const Case cases[] = {
        {"Plain", Planted::Bundle, "com.test.plain", "/Applications/Plain.app/Plain"},
        {"Alias", Planted::BundleLinkedInside, "com.test.alias", "/Applications/Alias.app/Alias"},
        {"Escape", Planted::BundleLinkedOut, "com.test.escape", nullptr},
        {"Climb", Planted::BundleLinkedOutByDots, "com.test.climb", nullptr},
        {"Borrowed", Planted::InfoLinkedOut, "com.test.borrowed", nullptr},
        {"Pipe", Planted::InfoFifo, "com.test.pipe", nullptr},
    };
    std::map<std::string, std::string> expected;
    for (const Case& c : cases) {
        const std::string bundle = std::string(c.name) + ".app";
        const std::string info = infoPlist(c.identifier, c.name);
        switch (c.planted) {
        case Planted::Bundle:
            ASSERT_TRUE(testsupport::writeHostFile(applications / bundle / "Info.plist", info));
            break;
        case Planted::BundleLinkedInside:
            ASSERT_TRUE(
                testsupport::writeHostFile(root / "var/Bundles" / bundle / "Info.plist", info));
            fs::create_symlink("/var/Bundles/" + bundle, applications / bundle);
            break;
        case Planted::BundleLinkedOut:
            ASSERT_TRUE(testsupport::writeHostFile(outside / bundle / "Info.plist", info));
            fs::create_symlink(outside / bundle, applications / bundle);
            break;
        case Planted::BundleLinkedOutByDots:
            ASSERT_TRUE(testsupport::writeHostFile(outside / bundle / "Info.plist", info));
            fs::create_symlink(climbToHostRoot(applications) +
                                   (outside / bundle).relative_path().string(),
                               applications / bundle);
            break;
        case Planted::InfoLinkedOut:
            ASSERT_TRUE(testsupport::writeHostFile(outside / (bundle + ".plist"), info));
            fs::create_directories(applications / bundle);
            fs::create_symlink(outside / (bundle + ".plist"), applications / bundle / "Info.plist");
            break;
        case Planted::InfoFifo:
            fs::create_directories(applications / bundle);
            ASSERT_EQ(::mkfifo((applications / bundle / "Info.plist").c_str(), 0644), 0);
            break;
        }
        if (c.host) expected[c.identifier] = c.host;
    }
    // The host follows the links it was given, so the planted files are reachable from outside.
    ASSERT_TRUE(fs::exists(applications / "Escape.app/Info.plist"));
    ASSERT_TRUE(fs::exists(applications / "Climb.app/Info.plist"));
    ASSERT_TRUE(fs::exists(applications / "Borrowed.app/Info.plist"));

    const ApplicationRegistry registry = scanWithoutBlocking(root.path());
    EXPECT_EQ(registry.hosts(), expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(registry.hostPath(c.identifier).has_value(), c.host != nullptr);
    }
}

TEST(ApplicationRegistryTest, AnApplicationsFolderLinkedOutOfTheRootHoldsNone) {
    TemporaryDirectory root{"lumsim-apps"};
    TemporaryDirectory outside{"lumsim-outside"};
    ASSERT_TRUE(testsupport::writeHostFile(outside / "Applications/Host.app/Info.plist",
                                           infoPlist("com.test.host", "Host")));
    fs::create_symlink(outside / "Applications", root / "Applications");
    EXPECT_TRUE(scanWithoutBlocking(root.path()).hosts().empty());
}

} // namespace
