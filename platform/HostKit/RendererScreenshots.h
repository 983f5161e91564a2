// The screenshot writer every host plugs into its control channel: the renderer draws the window
// at the main screen's scale and writes a PNG, or the bare pixels.
//
// The bare pixels are the rendered frame as it is in memory (imageio::PixelBuffer's layout:
// native-endian 32-bit words 0xAARRGGBB, colour premultiplied, rows top to bottom, no padding),
// pixelWidth * pixelHeight * 4 bytes and nothing else: a client on the same machine that streams
// the screen reads them without waiting for a PNG to be encoded.
//
// The path is a path on the machine the simulator runs on, not on the device: screenshots are
// for the person or test driving the host, and land where they ask. It must be absolute; a
// relative path is refused rather than resolved against the host's working directory. Whatever
// is at the path is replaced; anything there but a regular file is refused.
#pragma once

#include <HostKit/ControlChannel.h>

class RendererScreenshots {
public:
    RendererScreenshots() = delete;

    // Answers {"path": P, "pixelWidth": W, "pixelHeight": H}; throws CommandError with the
    // renderer's reason when the picture cannot be drawn or written.
    static ControlChannel::ScreenshotWriter writer();
};
