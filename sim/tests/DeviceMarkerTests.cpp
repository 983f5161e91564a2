/*
 * Checks DeviceMarker in both directions between the text of a .lumiora-device file and a screen
 * profile. Parsing is tried on strings alone; saving and loading go through a temporary directory.
 * Bad text and directories without a marker must both end in a SimError with the usage exit code.
 */
#include "DeviceFiles.h"
#include "DeviceMarker.h"

#include "SimError.h"

#include <testing/TemporaryDirectory.h>

#include <fstream>
#include <gtest/gtest.h>

namespace lumsim {
namespace {

using testsupport::TemporaryDirectory;

TEST(DeviceMarkerTest, ParsesTheScreenLine) {
    struct Case {
        const char* name;
        const char* text;
        UIScreenProfile screen;
    };
    // The last case shows that blank lines and unknown keys are skipped and that a carriage return
    // does not spoil the number after the @.
    const Case cases[] = {
        {"as written", "screen=390x844@3\n", {{390, 844}, 3}},
        {"without newline", "screen=375.5x812@2", {{375.5, 812}, 2}},
        {"CRLF and unknown keys", "owner=me\r\n\r\nscreen=320x568@2\r\n", {{320, 568}, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceMarker::parse(c.text).screen, c.screen);
    }
}

TEST(DeviceMarkerTest, DamagedMarkerIsAnError) {
    // The last text has a well-formed value under another key, which counts as a missing screen.
    for (const char* text : {"", "screen=\n", "screen=390x844\n", "size=390x844@3\n"}) {
        SCOPED_TRACE(text);
        try {
            DeviceMarker::parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const SimError& error) {
            EXPECT_EQ(error.exitCode(), SimError::kUsage);
            EXPECT_NE(std::string(error.what()).find("damaged .lumiora-device"), std::string::npos);
        }
    }
}

TEST(DeviceMarkerTest, SavedMarkerLoadsBack) {
    TemporaryDirectory root;
    DeviceMarker marker{{{375.5, 812}, 2}};
    marker.save(DeviceFiles(root.path()));
    // Reads the file directly, because loading it back would also succeed if save and load shared
    // a mistake in the format.
    std::ifstream in(root / ".lumiora-device");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "screen=375.5x812@2");
    EXPECT_EQ(DeviceMarker::load(root.path()).screen, marker.screen);
}

TEST(DeviceMarkerTest, LoadRefusesDirectoriesWithoutMarker) {
    TemporaryDirectory root;
    std::ofstream(root / "notes.txt") << "not a device";
    for (const auto& path : {root.path(), root / "missing"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(
            {
                try {
                    DeviceMarker::load(path);
                } catch (const SimError& error) {
                    EXPECT_EQ(error.exitCode(), SimError::kUsage);
                    EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos);
                    // Rethrown so that EXPECT_THROW sees the exception; swallowed here, it would
                    // count as not thrown.
                    throw;
                }
            },
            SimError);
    }
}

} // namespace
} // namespace lumsim
