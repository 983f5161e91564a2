// A temporary device root per test, with the wallpaper directory and helpers to write settings
// and wallpaper files into it.
#pragma once

#include <gtest/gtest.h>
#include <testing/TemporaryDeviceRoot.h>

#include <cstdint>
#include <filesystem>
#include <string>

class TweakFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // The host path of a device path inside this test's root.
    std::filesystem::path hostPath(const std::string& devicePath) const;
    // Writes a small JPEG of one colour to a device path (under any name, ".png" included).
    void writeJpeg(const std::string& devicePath, int width, int height, uint8_t r, uint8_t g,
                   uint8_t b) const;

    testsupport::TemporaryDeviceRoot root{"lumiora-tweak"};
};
