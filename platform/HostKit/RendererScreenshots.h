// The screenshot writer every host plugs into its control channel: the renderer draws the window
// at the main screen's scale and writes it to the path, in the command's "format":
//
//   "png" (the default)  a PNG of the whole screen. Answers {"path","pixelWidth","pixelHeight"}.
//   "changes"            for a client that streams the screen (lumiora-sim serve), which cannot
//       wait for a whole PNG each frame: only the pixels that differ from an earlier frame.
//       {"since":S,"tag":T} (integers): S names the frame the client holds, T the one being
//       drawn. When the last frame drawn this way was tagged S and is of the same size, the
//       answer's "changed" is the smallest rectangle [x,y,w,h] (pixels) holding every pixel that
//       differs, and the file holds that rectangle's rows; otherwise "changed" is the whole
//       screen and the file holds all of it. Nothing differing: "changed" is null, nothing is
//       written, and the frame keeps its tag S. The rows are the frame as it is in memory
//       (imageio::PixelBuffer: native-endian 32-bit 0xAARRGGBB words, colour premultiplied, top
//       to bottom, w * 4 bytes a row, nothing else). The answer has pixelWidth and pixelHeight of
//       the whole screen too.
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

    // Throws CommandError with the renderer's reason when the picture cannot be drawn or
    // written, or for a bad format or tag. Each writer keeps its own last "changes" frame.
    static ControlChannel::ScreenshotWriter writer();
};
