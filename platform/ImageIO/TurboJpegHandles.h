#pragma once

#include <turbojpeg.h>

#include <bit>

namespace imageio {

// The pixel layouts that match PixelBuffer's native-endian 0xAARRGGBB words.
inline constexpr TJPF kTurboJpegArgb =
    std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;
inline constexpr TJPF kTurboJpegXrgb =
    std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;

// TurboJPEG handles of the calling thread, made on first use and destroyed when the thread
// ends, so that no call pays for tjInit*. Internal to ImageIO; never share a handle between
// threads.
class TurboJpegHandles {
public:
    // nullptr when TurboJPEG cannot make a handle.
    static tjhandle decompressor();
    static tjhandle compressor();

    // Drop the thread's handle after any failed call on it; the next call makes a new one.
    // TurboJPEG 2.1 returns from some header errors with the decompressor still inside the
    // header, and every later call on that handle then fails ("Bogus DQT index").
    static void discardDecompressor();
    static void discardCompressor();
};

} // namespace imageio
