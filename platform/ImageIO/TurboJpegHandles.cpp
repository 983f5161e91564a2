#include "TurboJpegHandles.h"

#include <memory>
#include <type_traits>

namespace imageio {
namespace {

struct HandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<tjhandle>, HandleDeleter>;

thread_local Handle t_decompressor;
thread_local Handle t_compressor;

} // namespace

tjhandle TurboJpegHandles::decompressor() {
    if (!t_decompressor) t_decompressor.reset(tjInitDecompress());
    return t_decompressor.get();
}

tjhandle TurboJpegHandles::compressor() {
    if (!t_compressor) t_compressor.reset(tjInitCompress());
    return t_compressor.get();
}

void TurboJpegHandles::discardDecompressor() {
    t_decompressor.reset();
}

void TurboJpegHandles::discardCompressor() {
    t_compressor.reset();
}

} // namespace imageio
