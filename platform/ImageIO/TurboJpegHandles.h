#pragma once

#include <turbojpeg.h>

#include <bit>

namespace imageio {

// The pixel layout that matches PixelBuffer's native-endian 0xAARRGGBB words, alpha ignored.
inline constexpr TJPF kTurboJpegXrgb =
    std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;

// The TurboJPEG compressor of the calling thread, made on first use and destroyed when the thread
// ends, so that no call pays for tjInit*. Internal to ImageIO; never share a handle between
// threads.
class TurboJpegHandles {
public:
    // nullptr when TurboJPEG cannot make a handle.
    static tjhandle compressor();

    // Drops the thread's handle after any failed call on it; the next call makes a new one, so
    // that no state of a failed call is carried into the next.
    static void discardCompressor();
};

} // namespace imageio
