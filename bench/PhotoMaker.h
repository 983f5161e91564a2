// Photo-like JPEGs for benchmarks: a smooth gradient with sensor-like noise, quality 90, 4:2:0,
// different for each seed, so that TurboJPEG does the work a camera photo gives it.
#pragma once

#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace bench {

// Computes an RGB image from the size and seed alone, compresses it in memory and returns the JPEG
// bytes, so equal arguments give the same pixels. The compressor handle is freed by its scope, the
// output buffer by hand.
struct TurboJpegDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpegHandle = std::unique_ptr<void, TurboJpegDeleter>;

inline std::vector<uint8_t> makePhoto(int width, int height, uint32_t seed) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    uint32_t state = 2024 + seed * 7919;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so noise runs from -8 to 7, and one value shifts all
            // three channels.
            const int noise = int(state >> 28) - 8;
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            // The red base repeats every six seeds: 1 and 7 both give 60, but start from different
            // noise states.
            p[0] = uint8_t(std::clamp(int(40 + seed * 20 % 120) + 100 * x / width + noise, 0, 255));
            p[1] = uint8_t(std::clamp(60 + 150 * y / height + noise, 0, 255));
            p[2] = uint8_t(std::clamp(200 - 120 * (x + y) / (width + height) + noise, 0, 255));
        }
    }
    TurboJpegHandle tj(tjInitCompress());
    // Left null so that TurboJPEG allocates the buffer, which then needs tjFree after the copy.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj.get(), rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 90,
                    0) != 0) {
        std::fprintf(stderr, "bench: cannot make a test photo\n");
        std::exit(1);
    }
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    return jpeg;
}

} // namespace bench
