#include "PrefsFixture.h"

#include <shared/LumioraContract.h>

#include <Foundation/NSData.h>
#include <UIKit/UIImage.h>
#include <ImageIO/PixelBuffer.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

void PrefsFixture::SetUp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumprefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    setenv("DEVICE_ROOT", root.c_str(), 1);
    std::filesystem::create_directories(hostPath(lumiora::kWallpaperDirectory));
}

void PrefsFixture::TearDown() {
    std::filesystem::remove_all(root);
}

std::filesystem::path PrefsFixture::hostPath(const std::string& devicePath) const {
    return root / std::filesystem::path(devicePath).relative_path();
}

std::vector<uint8_t> PrefsFixture::wallpaperBytes(const std::string& fileName) const {
    std::ifstream in(hostPath(std::string(lumiora::kWallpaperDirectory) + "/" + fileName),
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Ref<UIImage> PrefsFixture::solidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    auto pixels = imageio::PixelBuffer::allocate({width, height});
    if (!pixels) return nullptr;
    pixels->fill(0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
    return UIImage::imageWithPixels(
        std::make_shared<const imageio::PixelBuffer>(std::move(*pixels)));
}
