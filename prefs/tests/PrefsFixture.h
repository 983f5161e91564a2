// A fresh device root per test with the wallpaper directory in it, and helpers to read what the
// pane wrote there.
#pragma once

#include <gtest/gtest.h>
#include <objc/Ref.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class UIImage;

class PrefsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The host path of a device path inside this test's root.
    std::filesystem::path hostPath(const std::string& devicePath) const;
    // The bytes of a file under the wallpaper directory, empty when it is missing.
    std::vector<uint8_t> wallpaperBytes(const std::string& fileName) const;
    // An image of one colour, decoded from a JPEG made for the test.
    static Ref<UIImage> solidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b);

    std::filesystem::path root;
};
