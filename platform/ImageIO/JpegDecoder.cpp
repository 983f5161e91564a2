#include "JpegDecoder.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>

#include <jerror.h>

namespace imageio {
namespace {

// Progressive files may ask for endless scans of nothing; TurboJPEG stops at the same count.
constexpr int kMaxScans = 500;

constexpr J_COLOR_SPACE kArgbSpace =
    std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    // The data ended before the decoder was done with it (libjpeg then inserts an end marker).
    bool ranOut;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings are damage the decoder works around and goes on; nothing is printed.
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<ErrorManager*>(cinfo->err)->ranOut = true;
}

void onProgress(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) onError(cinfo);
}

// One decompressor. Every step that calls into libjpeg sets its own jump target first and holds
// no C++ object of its own, so that libjpeg's longjmp on an error skips no destructor; the
// session itself lives in the caller's frame and destroys the decompressor on every way out.
struct Session {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    bool created = false;

    Session() {
        std::memset(&cinfo, 0, sizeof cinfo);
        std::memset(&err, 0, sizeof err);
        std::memset(&progress, 0, sizeof progress);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }

    bool isCmyk() const {
        return cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    }
};

// Reads the markers through the first scan's header and sets the output up at eighths/8 scale.
bool openAt(Session& s, std::span<const uint8_t> bytes, int eighths) {
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = onError;
    s.err.pub.emit_message = onMessage;
    if (setjmp(s.err.jump)) return false;
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.progress.progress_monitor = onProgress;
    s.cinfo.progress = &s.progress;
    jpeg_mem_src(&s.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK) return false;
    s.cinfo.out_color_space = s.isCmyk() ? JCS_CMYK : kArgbSpace;
    s.cinfo.scale_num = static_cast<unsigned>(eighths);
    s.cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&s.cinfo);
    return true;
}

uint32_t mix(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8; // round(a * b / 255)
}

// CMYK as libjpeg gives it to opaque 0xAARRGGBB. Adobe's files (the usual kind) store the inks
// inverted, so there a stored value is already the light that is left.
void cmykToArgb(const uint8_t* in, uint8_t* out, int count, bool inverted) {
    for (int i = 0; i < count; ++i, in += 4, out += 4) {
        uint32_t c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        const uint32_t argb = 0xFF000000u | mix(c, k) << 16 | mix(m, k) << 8 | mix(y, k);
        std::memcpy(out, &argb, 4);
    }
}

// Decodes the rows and columns of `region` (output pixels) into `out`. `scratch` holds one
// output row of four bytes a pixel, used unless rows can go straight to `out`.
bool readRegion(Session& s, PixelRect region, uint8_t* out, size_t outStride, uint8_t* scratch) {
    if (setjmp(s.err.jump)) return false;
    jpeg_start_decompress(&s.cinfo);
    JDIMENSION xoffset = JDIMENSION(region.x), width = JDIMENSION(region.width);
    // Columns outside the region are never transformed; the decoder widens the crop to whole
    // blocks on its own.
    if (width != s.cinfo.output_width) jpeg_crop_scanline(&s.cinfo, &xoffset, &width);
    if (region.y > 0 && jpeg_skip_scanlines(&s.cinfo, JDIMENSION(region.y)) != JDIMENSION(region.y))
        return false;
    const bool cmyk = s.cinfo.out_color_space == JCS_CMYK;
    const bool direct = !cmyk && width == JDIMENSION(region.width);
    const size_t skip = (size_t(region.x) - xoffset) * 4;
    for (int row = 0; row < region.height; ++row) {
        uint8_t* target = out + size_t(row) * outStride;
        JSAMPROW line = direct ? target : scratch;
        if (jpeg_read_scanlines(&s.cinfo, &line, 1) != 1) return false;
        if (direct) continue;
        if (cmyk)
            cmykToArgb(scratch + skip, target, region.width, s.cinfo.saw_Adobe_marker);
        else
            std::memcpy(target, scratch + skip, size_t(region.width) * 4);
    }
    // The rows below the region are never read.
    jpeg_abort_decompress(&s.cinfo);
    return true;
}

// Starts decompressing for the first output row; multi-scan files through buffered-image mode,
// so that only the first scan's first rows are read and not every scan before output starts.
// Block smoothing is off: it only changes the values of a progressive file's early rows, and
// would have the first row wait for the next row of MCUs (five times the work).
bool startFirstRow(Session& s) {
    if (setjmp(s.err.jump)) return false;
    const bool buffered = jpeg_has_multiple_scans(&s.cinfo);
    s.cinfo.buffered_image = buffered ? TRUE : FALSE;
    s.cinfo.do_block_smoothing = FALSE;
    jpeg_start_decompress(&s.cinfo);
    if (buffered) jpeg_start_output(&s.cinfo, s.cinfo.input_scan_number);
    return true;
}

// Decodes the first output row, after startFirstRow.
bool readFirstRow(Session& s, uint8_t* scratch) {
    if (setjmp(s.err.jump)) return false;
    JSAMPROW line = scratch;
    if (jpeg_read_scanlines(&s.cinfo, &line, 1) != 1) return false;
    jpeg_abort_decompress(&s.cinfo);
    return true;
}

// Whether the first output row, once started, is bound to be made from the file's own data,
// so that it need not be decoded. A single Huffman scan with no restart interval reads its
// entropy-coded bytes in order, at most two (a stuffed 0xFF) for each eight bits of code, and
// stops at the first marker it meets; a block holds at most 64 codes of at most 16 bits, each
// with at most 15 bits of magnitude; the first row at 1/8 scale is one row of MCUs (that scale
// turns fancy upsampling off, and with it the context rows). With that many bytes after the
// scan header the decoder cannot reach the end of the file, unless the data holds a run of
// 0xFF bytes, which it skips as one byte: a file ending in 0xFF (fill before a marker cut off)
// is therefore decoded. With restart intervals the decoder may skip damaged data up to the
// next marker, however far; arithmetic and multi-scan files take other paths: those are
// decoded too.
bool firstRowIsInFile(const Session& s, size_t scanDataOffset, const ImageDecoder::FileEnd& end) {
    const jpeg_decompress_struct& c = s.cinfo;
    if (c.buffered_image || c.arith_code || c.restart_interval != 0) return false;
    if (end.lastByte == 0xFF || end.length < scanDataOffset) return false;
    constexpr uint64_t kMostBytesPerBlock = 2 * ((64 * (16 + 15) + 7) / 8);
    constexpr uint64_t kReadAhead = 1024; // the decoder's prefetch, with room to spare
    // A non-interleaved scan's MCU is one block, and its row of MCUs as many rows of blocks as
    // the component's vertical sampling factor.
    const uint64_t rowsOfMcus =
        c.comps_in_scan == 1 ? uint64_t(std::max(c.cur_comp_info[0]->v_samp_factor, 1)) : 1;
    const uint64_t blocks = uint64_t(c.MCUs_per_row) * uint64_t(c.blocks_in_MCU) * rowsOfMcus;
    return end.length - scanDataOffset >= blocks * kMostBytesPerBlock + kReadAhead;
}

} // namespace

std::optional<PixelBuffer> JpegDecoder::decode(std::span<const uint8_t> bytes,
                                               const ImageHeader& header, int scaleEighths,
                                               PixelRect region) {
    Session s;
    if (!openAt(s, bytes, scaleEighths)) return std::nullopt;
    // Our own header check came first and held the budget; libjpeg must agree with it.
    if (s.cinfo.image_width != JDIMENSION(header.width) ||
        s.cinfo.image_height != JDIMENSION(header.height))
        return std::nullopt;
    const PixelRect output{0, 0, int(s.cinfo.output_width), int(s.cinfo.output_height)};
    if (region.isEmpty() || !output.contains(region)) return std::nullopt;
    std::optional<PixelBuffer> pixels = PixelBuffer::allocate(region.size());
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[size_t(output.width) * 4]);
    if (!pixels || !scratch) return std::nullopt;
    if (!readRegion(s, region, pixels->data(), size_t(pixels->stride()), scratch.get()))
        return std::nullopt;
    return pixels;
}

ImageDecoder::Check JpegDecoder::check(std::span<const uint8_t> bytes, bool complete,
                                       std::optional<ImageDecoder::FileEnd> end) {
    using Check = ImageDecoder::Check;
    Session s;
    const auto ranOut = [&] { return complete ? Check::Undecodable : Check::NeedsMoreBytes; };
    if (!openAt(s, bytes, 1)) return s.err.ranOut ? ranOut() : Check::Undecodable;
    // Where the first scan's data starts: jpeg_read_header stops right after its header.
    const size_t scanDataOffset = bytes.size() - s.cinfo.src->bytes_in_buffer;
    if (complete)
        end = ImageDecoder::FileEnd{bytes.size(), bytes.empty() ? uint8_t(0) : bytes.back()};
    if (!startFirstRow(s)) return s.err.ranOut ? ranOut() : Check::Undecodable;
    if (end && firstRowIsInFile(s, scanDataOffset, *end)) return Check::Decodable;
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow)
                                           uint8_t[size_t(s.cinfo.output_width) * 4]);
    if (!scratch) return Check::Undecodable;
    const bool read = readFirstRow(s, scratch.get());
    // A first row made up because the data ended shows nothing of the picture.
    if (s.err.ranOut) return ranOut();
    return read ? Check::Decodable : Check::Undecodable;
}

} // namespace imageio
