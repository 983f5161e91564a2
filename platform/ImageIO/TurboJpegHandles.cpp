/*
 * Keeps one lazily made TurboJPEG compressor per thread, which its smart pointer destroys at
 * thread exit or on discard.
 */
#include "TurboJpegHandles.h"

#include <memory>
#include <type_traits>

namespace imageio {
namespace {

struct HandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<tjhandle>, HandleDeleter>;

thread_local Handle t_compressor;

} // namespace

tjhandle TurboJpegHandles::compressor() {
    // A failed tjInitCompress leaves this null, so the next call tries again.
    if (!t_compressor) t_compressor.reset(tjInitCompress());
    return t_compressor.get();
}

void TurboJpegHandles::discardCompressor() {
    t_compressor.reset();
}

} // namespace imageio
