#pragma once

#include <ImageIO/PixelBuffer.h>

#include <optional>

namespace imageio {

// Turns stored pixels upright for an EXIF orientation (1..8), as the device displays them:
// 2 mirrors left-right, 3 turns 180 degrees, 4 mirrors top-bottom, 5 transposes, 6 turns 90
// degrees clockwise, 7 transverses, 8 turns 90 degrees counter-clockwise. For 5..8 the result is
// height x width. Any other value is treated as 1 (a plain copy). Returns a new buffer; nullopt
// only when memory is exhausted. Any thread.
std::optional<PixelBuffer> orientedUpright(const PixelBuffer& source, int orientation);

} // namespace imageio
