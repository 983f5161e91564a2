/*
 * Fills a test's temporary device root: SetUp makes the directories, hostPath maps device paths
 * into the root, and writeJpeg compresses a flat colour into a file there.
 */
#include "TweakFixture.h"

#include <shared/LumioraContract.h>

#include <turbojpeg.h>

#include <cstdlib>
#include <fstream>
#include <vector>

void TweakFixture::SetUp() {
    std::filesystem::create_directories(hostPath(lumiora::kWallpaperDirectory));
    std::filesystem::create_directories(hostPath("/var/mobile/Library/Preferences"));
}

std::filesystem::path TweakFixture::hostPath(const std::string& devicePath) const {
    return root.host(devicePath);
}

void TweakFixture::writeJpeg(const std::string& devicePath, int width, int height, uint8_t r,
                             uint8_t g, uint8_t b) const {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A failed assertion returns from this helper without stopping the calling test.
    ASSERT_EQ(
        tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 80, 0),
        0);
    // The stream is a temporary, so the file is closed at the end of this statement and complete
    // for the next reader.
    std::ofstream(hostPath(devicePath), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg), static_cast<std::streamsize>(size));
    tjFree(jpeg);
    tjDestroy(tj);
}
