#include <ImageIO/JpegTranscoder.h>

#include <ImageIO/JpegEncoder.h>

#include <csetjmp>
#include <cstdio> // jpeglib.h wants FILE
#include <cstdlib>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>

#include <new>

namespace imageio {
namespace {

// Rows read and written at once: a few MCU rows, enough to keep both libraries' loops long.
constexpr int kBandRows = 16;
// A progressive file with more scans than this is hostile (each scan costs a pass).
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// A warning is damage the decoder would work around; the buffered path decides what to make of
// it, so the transcode gives up.
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0) onError(cinfo);
}

void onProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        onError(cinfo);
}

// The encoder writes straight into the vector that is returned, grown as it fills: no second
// copy of the file is made at the end.
struct VectorDestination {
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* bytes;
};

void startOutput(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->pub.next_output_byte = d->bytes->data();
    d->pub.free_in_buffer = d->bytes->size();
}

boolean growOutput(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    const size_t used = d->bytes->size();
    bool grown = true;
    try {
        d->bytes->resize(used + used / 2 + 4096);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // Out of the handler first: libjpeg's longjmp must not leave through it.
    if (!grown) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    d->pub.next_output_byte = d->bytes->data() + used;
    d->pub.free_in_buffer = d->bytes->size() - used;
    return TRUE;
}

void endOutput(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->bytes->resize(d->bytes->size() - d->pub.free_in_buffer);
}

// Both libjpeg objects and what they allocate, released on every way out. No C++ object lives
// between the setjmp and a libjpeg call, so its longjmp skips no destructor.
struct Session {
    jpeg_decompress_struct in;
    jpeg_compress_struct out;
    ErrorManager errors; // both objects report to it
    jpeg_progress_mgr progress;
    VectorDestination destination;
    JSAMPLE* band = nullptr;
    bool inCreated = false, outCreated = false;

    Session() {
        std::memset(&in, 0, sizeof in);
        std::memset(&out, 0, sizeof out);
        std::memset(&errors, 0, sizeof errors);
        std::memset(&progress, 0, sizeof progress);
        std::memset(&destination, 0, sizeof destination);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (inCreated) jpeg_destroy_decompress(&in);
        if (outCreated) jpeg_destroy_compress(&out);
        std::free(band);
    }
};

// The transcode itself; false on any error. Sets up both ends, then moves bands of rows.
bool run(Session& s, std::span<const uint8_t> bytes, int quality) {
    s.in.err = s.out.err = jpeg_std_error(&s.errors.pub);
    s.errors.pub.error_exit = onError;
    s.errors.pub.emit_message = onMessage;
    // Either object's error lands here.
    if (setjmp(s.errors.jump)) return false;
    jpeg_create_decompress(&s.in);
    s.inCreated = true;
    s.progress.progress_monitor = onProgress;
    s.in.progress = &s.progress;
    jpeg_mem_src(&s.in, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&s.in, TRUE) != JPEG_HEADER_OK) return false;
    if (s.in.jpeg_color_space == JCS_CMYK || s.in.jpeg_color_space == JCS_YCCK) return false;
    s.in.out_color_space = JCS_RGB;
    jpeg_start_decompress(&s.in);
    if (s.in.output_components != 3) return false;

    jpeg_create_compress(&s.out);
    s.outCreated = true;
    s.destination.pub.init_destination = startOutput;
    s.destination.pub.empty_output_buffer = growOutput;
    s.destination.pub.term_destination = endOutput;
    s.out.dest = &s.destination.pub;
    s.out.image_width = s.in.output_width;
    s.out.image_height = s.in.output_height;
    s.out.input_components = 3;
    s.out.in_color_space = JCS_RGB;
    // What TurboJPEG's compressor sets for 4:2:0 at this quality, its fast integer DCT included.
    jpeg_set_defaults(&s.out);
    jpeg_set_quality(&s.out, quality, TRUE);
    s.out.comp_info[0].h_samp_factor = 2;
    s.out.comp_info[0].v_samp_factor = 2;
    s.out.comp_info[1].h_samp_factor = s.out.comp_info[1].v_samp_factor = 1;
    s.out.comp_info[2].h_samp_factor = s.out.comp_info[2].v_samp_factor = 1;
    s.out.dct_method = JDCT_IFAST;
    jpeg_start_compress(&s.out, TRUE);

    const size_t rowBytes = size_t(s.in.output_width) * 3;
    s.band = static_cast<JSAMPLE*>(std::malloc(rowBytes * kBandRows));
    if (!s.band) return false;
    JSAMPROW rows[kBandRows];
    for (int i = 0; i < kBandRows; ++i)
        rows[i] = s.band + rowBytes * size_t(i);
    while (s.in.output_scanline < s.in.output_height) {
        JDIMENSION got = 0;
        while (got < kBandRows && s.in.output_scanline < s.in.output_height) {
            const JDIMENSION n = jpeg_read_scanlines(&s.in, rows + got, kBandRows - got);
            if (n == 0) return false;
            got += n;
        }
        for (JDIMENSION done = 0; done < got;)
            done += jpeg_write_scanlines(&s.out, rows + done, got - done);
    }
    jpeg_finish_decompress(&s.in);
    jpeg_finish_compress(&s.out);
    return true;
}

} // namespace

std::optional<std::vector<uint8_t>> JpegTranscoder::transcode(std::span<const uint8_t> bytes,
                                                              const ImageHeader& header,
                                                              double quality) {
    if (header.format != ImageFormat::Jpeg || header.orientation != 1 ||
        !header.size().isWithinBudget() || bytes.empty())
        return std::nullopt;
    std::vector<uint8_t> made;
    try {
        // At about the same quality the new file is about as large as the old one: most photos
        // are written without the vector growing.
        made.resize(bytes.size() + 64 * 1024);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    Session s;
    s.destination.bytes = &made;
    if (!run(s, bytes, JpegEncoder::turboJpegQuality(quality))) return std::nullopt;
    if (s.in.output_width != unsigned(header.width) ||
        s.in.output_height != unsigned(header.height))
        return std::nullopt;
    return made;
}

} // namespace imageio
