#include <ImageIO/PngEncoder.h>

#include <libdeflate.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace imageio {
namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The rows of a strip, filtered, are held while it is compressed: strips of about this many
// bytes keep what the threads hold at once small, and each still costs little to join.
constexpr size_t kStripBytes = 128 * 1024;
constexpr int kMaxLevel = 12;

enum FilterType : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

int cpusOfThisProcess() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

// Runs work(0) .. work(count - 1), each on a thread of its own, the first on the caller's; what
// cannot have a thread runs on the caller's too.
template <class Work>
void parallelFor(int count, const Work& work) {
    std::vector<std::thread> threads;
    int next = 1;
    try {
        threads.reserve(size_t(std::max(0, count - 1)));
        for (; next < count; ++next)
            threads.emplace_back([&work, next] { work(next); });
    } catch (...) {
    }
    work(0);
    for (int i = next; i < count; ++i)
        work(i);
    for (std::thread& t : threads)
        t.join();
}

bool rowsAreOpaque(const PngEncoder::Rows& rows, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = rows.data + size_t(y) * rows.stride;
        uint32_t all = 0xFFFFFFFFu;
        for (int x = 0; x < rows.width; ++x) {
            uint32_t argb;
            std::memcpy(&argb, row + size_t(x) * 4, 4);
            all &= argb;
        }
        if ((all >> 24) != 0xFF) return false;
    }
    return true;
}

// Premultiplied colour back to straight colour, as Cairo's PNG writer does it.
uint8_t unpremultiply(uint32_t channel, uint32_t alpha) {
    // Avoids dividing by zero. Otherwise alpha / 2 rounds to nearest: channel 64 at alpha 128
    // gives (16320 + 64) / 128 = 128. The cap at 255 catches a channel larger than its alpha.
    if (alpha == 0) return 0;
    return uint8_t(std::min<uint32_t>(255, (channel * 255 + alpha / 2) / alpha));
}

// Drops alpha, so it is only for images that isOpaque accepted. Shifting the word, not indexing
// bytes, gives R, G, B on either byte order.
void toRgb(const uint8_t* in, uint8_t* out, int width) {
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        uint32_t argb;
        std::memcpy(&argb, in, 4);
        out[0] = uint8_t(argb >> 16);
        out[1] = uint8_t(argb >> 8);
        out[2] = uint8_t(argb);
    }
}

void toRgba(const uint8_t* in, uint8_t* out, int width) {
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        uint32_t argb;
        std::memcpy(&argb, in, 4);
        const uint32_t alpha = argb >> 24;
        // A shortcut past three divisions; at alpha 255 unpremultiply would return the channel
        // unchanged.
        if (alpha == 0xFF) {
            out[0] = uint8_t(argb >> 16);
            out[1] = uint8_t(argb >> 8);
            out[2] = uint8_t(argb);
        } else {
            out[0] = unpremultiply((argb >> 16) & 0xFF, alpha);
            out[1] = unpremultiply((argb >> 8) & 0xFF, alpha);
            out[2] = unpremultiply(argb & 0xFF, alpha);
        }
        out[3] = uint8_t(alpha);
    }
}

uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Row `cur` filtered by `type` against the row above, `prev` (zeros above the first row).
void filterRow(FilterType type, const uint8_t* cur, const uint8_t* prev, size_t bytes, int bpp,
               uint8_t* out) {
    const size_t b = size_t(bpp);
    switch (type) {
    case kNone:
        std::memcpy(out, cur, bytes);
        return;
    case kSub:
        for (size_t i = 0; i < std::min(b, bytes); ++i)
            out[i] = cur[i];
        for (size_t i = b; i < bytes; ++i)
            out[i] = uint8_t(cur[i] - cur[i - b]);
        return;
    case kUp:
        for (size_t i = 0; i < bytes; ++i)
            out[i] = uint8_t(cur[i] - prev[i]);
        return;
    case kAverage:
        for (size_t i = 0; i < std::min(b, bytes); ++i)
            out[i] = uint8_t(cur[i] - (prev[i] >> 1));
        for (size_t i = b; i < bytes; ++i)
            out[i] = uint8_t(cur[i] - ((cur[i - b] + prev[i]) >> 1));
        return;
    case kPaeth:
        for (size_t i = 0; i < std::min(b, bytes); ++i)
            out[i] = uint8_t(cur[i] - prev[i]);
        for (size_t i = b; i < bytes; ++i)
            out[i] = uint8_t(cur[i] - paeth(cur[i - b], prev[i], prev[i - b]));
        return;
    }
}

// The usual measure of how well a filtered row compresses: the sum of its bytes as signed
// values, smaller is better.
uint64_t cost(const uint8_t* row, size_t bytes) {
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum += uint64_t(std::abs(int(int8_t(row[i]))));
    return sum;
}

void appendBE32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Where the last block of the raw DEFLATE stream `data` starts and where it ends, in bits from
// its start (bit n is bit n % 8 of byte n / 8). zlib's inflate stops at every block boundary when
// asked, and says there how many bits of its last byte it has not used and whether the block
// before was the last (once the stream is over it drops those bits).
bool findLastBlock(std::span<const uint8_t> data, size_t& lastStart, size_t& end) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    std::array<uint8_t, 64 * 1024> out;
    lastStart = 0;
    bool ended = false;
    for (;;) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        const int ret = inflate(&z, Z_BLOCK);
        if (ret == Z_STREAM_END) return ended;
        if (ret != Z_OK) return false;
        if (z.data_type & 128) {
            const size_t at = size_t(z.total_in) * 8 - size_t(z.data_type & 7);
            if (z.data_type & 64) {
                end = at;
                ended = true;
            } else {
                lastStart = at;
            }
        }
    }
}

// The most makeJoinable adds to a stream.
constexpr size_t kJoinBytes = 5;

// Makes the raw DEFLATE stream of `size` bytes at `data` one that another can follow: its last
// block no longer final, then an empty stored block that ends it on a byte boundary (what zlib's
// Z_SYNC_FLUSH writes). `data` has room for kJoinBytes more; `size` becomes the new length.
bool makeJoinable(uint8_t* data, size_t& size) {
    size_t lastStart = 0, end = 0;
    if (!findLastBlock({data, size}, lastStart, end)) return false;
    size = (end + 7) / 8;
    data[lastStart / 8] = uint8_t(data[lastStart / 8] & ~(1u << (lastStart % 8)));
    if (end % 8) data[size - 1] = uint8_t(data[size - 1] & ((1u << (end % 8)) - 1));
    // The stored block's three header bits (not final, type 0) are zeros: they fit in what is
    // left of the last byte, or take a byte of their own. Then LEN = 0 and NLEN = ~0.
    const size_t free = (8 - end % 8) % 8;
    if (free < 3) data[size++] = 0;
    for (const uint8_t b : {0x00, 0x00, 0xFF, 0xFF})
        data[size++] = b;
    return true;
}

struct Strip {
    int y0 = 0, y1 = 0;
    bool opaque = true;
    bool ok = false;
    bool done = false; // encoded, ok or not
    // Not initialised: only the pages the compressor writes are ever touched.
    std::unique_ptr<uint8_t[]> deflated;
    size_t deflatedSize = 0;
    uint32_t adler = 1;
    size_t rawBytes = 0;
};

// Filters and compresses the rows of `strip`.
void encodeStrip(const PngEncoder::Rows& rows, const PngEncoder::Options& options, bool opaque,
                 bool last, Strip& strip) {
    try {
        const int bpp = opaque ? 3 : 4;
        const size_t lineBytes = size_t(rows.width) * size_t(bpp);
        const auto convert = [&](int y, uint8_t* out) {
            const uint8_t* in = rows.data + size_t(y) * rows.stride;
            if (opaque)
                toRgb(in, out, rows.width);
            else
                toRgba(in, out, rows.width);
        };
        const int level = std::clamp(options.level, 0, kMaxLevel);
        const bool tryAll = options.filter == PngEncoder::Filter::Adaptive && level > 1;
        const FilterType single = options.filter == PngEncoder::Filter::None ? kNone : kSub;
        std::vector<uint8_t> prev(lineBytes, 0), cur(lineBytes);
        if (strip.y0 > 0) convert(strip.y0 - 1, prev.data());
        std::vector<uint8_t> trial(tryAll ? lineBytes * 5 : 0);
        strip.rawBytes = (lineBytes + 1) * size_t(strip.y1 - strip.y0);
        std::vector<uint8_t> filtered(strip.rawBytes);
        uint8_t* out = filtered.data();
        for (int y = strip.y0; y < strip.y1; ++y, out += lineBytes + 1) {
            convert(y, cur.data());
            FilterType type = single;
            if (tryAll) {
                uint64_t best = UINT64_MAX;
                for (const FilterType t : {kNone, kSub, kUp, kAverage, kPaeth}) {
                    uint8_t* candidate = trial.data() + size_t(t) * lineBytes;
                    filterRow(t, cur.data(), prev.data(), lineBytes, bpp, candidate);
                    if (const uint64_t c = cost(candidate, lineBytes); c < best) {
                        best = c;
                        type = t;
                    }
                }
                std::memcpy(out + 1, trial.data() + size_t(type) * lineBytes, lineBytes);
            } else {
                filterRow(type, cur.data(), prev.data(), lineBytes, bpp, out + 1);
            }
            out[0] = type;
            std::swap(prev, cur);
        }
        strip.adler = uint32_t(libdeflate_adler32(1, filtered.data(), filtered.size()));
        // One compressor a thread, for every strip it takes (the caller's is kept for its next
        // image).
        thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor;
        thread_local int compressorLevel = -1;
        if (!compressor || compressorLevel != level) {
            compressor.reset(libdeflate_alloc_compressor(level));
            compressorLevel = level;
        }
        if (!compressor) return;
        const size_t bound = libdeflate_deflate_compress_bound(compressor.get(), filtered.size());
        strip.deflated.reset(new uint8_t[bound + kJoinBytes]);
        strip.deflatedSize = libdeflate_deflate_compress(
            compressor.get(), filtered.data(), filtered.size(), strip.deflated.get(), bound);
        if (strip.deflatedSize == 0) return;
        filtered = {};
        if (!last && !makeJoinable(strip.deflated.get(), strip.deflatedSize)) return;
        strip.ok = true;
    } catch (const std::bad_alloc&) {
        strip.ok = false;
    }
}

} // namespace

PngEncoder::Rows PngEncoder::Rows::of(const PixelBuffer& pixels, PixelRect rect) {
    const PixelRect inside = rect.intersection(PixelRect::of(pixels.size()));
    if (inside.isEmpty()) return {};
    return {pixels.data() + size_t(inside.y) * size_t(pixels.stride()) + size_t(inside.x) * 4,
            inside.width, inside.height, size_t(pixels.stride())};
}

bool PngEncoder::encodeTo(const Rows& rows, const Options& options,
                          const std::function<bool(std::span<const uint8_t>)>& sink) {
    if (!rows.data || rows.width <= 0 || rows.height <= 0 || rows.stride < size_t(rows.width) * 4 ||
        uint64_t(rows.width) * uint64_t(rows.height) > kMaxPixelCount)
        return false;
    const size_t rowBytes = size_t(rows.width) * 4 + 1;
    const int cpus = options.threads > 0 ? options.threads : cpusOfThisProcess();
    // One thread gains nothing by cutting the rows.
    int strips = options.strips > 0 ? options.strips
                 : cpus == 1
                     ? 1
                     : int((rowBytes * size_t(rows.height) + kStripBytes - 1) / kStripBytes);
    strips = std::clamp(strips, 1, rows.height);
    const int threads = std::clamp(cpus, 1, strips);
    std::vector<Strip> parts(static_cast<size_t>(strips));
    for (int i = 0; i < strips; ++i) {
        parts[size_t(i)].y0 = int(int64_t(rows.height) * i / strips);
        parts[size_t(i)].y1 = int(int64_t(rows.height) * (i + 1) / strips);
    }
    // Each thread takes the next strip not taken yet.
    const auto eachStrip = [&](const auto& work) {
        std::atomic<int> next{0};
        parallelFor(threads, [&](int) {
            for (int i; (i = next.fetch_add(1)) < strips;)
                work(i);
        });
    };
    eachStrip([&](int i) {
        Strip& s = parts[size_t(i)];
        s.opaque = rowsAreOpaque(rows, s.y0, s.y1);
    });
    const bool opaque =
        std::all_of(parts.begin(), parts.end(), [](const Strip& s) { return s.opaque; });

    const auto chunk = [&](const char* type, std::span<const uint8_t> head,
                           std::span<const uint8_t> body, std::span<const uint8_t> tail) {
        std::vector<uint8_t> start;
        appendBE32(start, uint32_t(head.size() + body.size() + tail.size()));
        start.insert(start.end(), type, type + 4);
        uint32_t crc = uint32_t(libdeflate_crc32(0, type, 4));
        // Like zlib's, libdeflate's crc32 of a null buffer starts over: empty parts are skipped.
        for (const std::span<const uint8_t> part : {head, body, tail})
            if (!part.empty()) crc = uint32_t(libdeflate_crc32(crc, part.data(), part.size()));
        start.insert(start.end(), head.begin(), head.end());
        std::vector<uint8_t> end(tail.begin(), tail.end());
        appendBE32(end, crc);
        return sink(start) && (body.empty() || sink(body)) && sink(end);
    };
    std::vector<uint8_t> header;
    appendBE32(header, uint32_t(rows.width));
    appendBE32(header, uint32_t(rows.height));
    header.push_back(8);               // bit depth
    header.push_back(opaque ? 2 : 6);  // truecolour, with alpha unless opaque
    header.insert(header.end(), 3, 0); // deflate, adaptive filtering, not interlaced
    if (!sink(kSignature) || !chunk("IHDR", header, {}, {})) return false;

    // Each strip is handed over as soon as those before it are, and its compressed bytes let go:
    // the file is never held whole. Protected by `emitting`.
    std::mutex emitting;
    size_t emitted = 0;
    bool stopped = false;
    uLong adler = 1;
    const auto emitReady_locked = [&] {
        // zlib's header: deflate with a 32 KiB window, no dictionary, the "fastest" hint.
        static constexpr std::array<uint8_t, 2> kZlibHeader = {0x78, 0x01};
        while (!stopped && emitted < parts.size() && parts[emitted].done) {
            Strip& s = parts[emitted];
            const bool first = emitted == 0, last = emitted + 1 == parts.size();
            if (!s.ok) {
                stopped = true;
                return;
            }
            adler = first ? s.adler : adler32_combine(adler, s.adler, z_off_t(s.rawBytes));
            std::vector<uint8_t> adlerBytes;
            if (last) appendBE32(adlerBytes, uint32_t(adler));
            stopped = !chunk(
                "IDAT", first ? std::span<const uint8_t>(kZlibHeader) : std::span<const uint8_t>{},
                std::span<const uint8_t>(s.deflated.get(), s.deflatedSize), adlerBytes);
            s.deflated.reset();
            ++emitted;
        }
    };
    eachStrip([&](int i) {
        Strip& s = parts[size_t(i)];
        {
            std::lock_guard lock(emitting);
            if (stopped) return;
        }
        encodeStrip(rows, options, opaque, i == strips - 1, s);
        std::lock_guard lock(emitting);
        s.done = true;
        emitReady_locked();
    });
    if (stopped || emitted != parts.size()) return false;
    return chunk("IEND", {}, {}, {});
}

std::optional<std::vector<uint8_t>> PngEncoder::encode(const Rows& rows, const Options& options) {
    std::vector<uint8_t> png;
    const bool ok = encodeTo(rows, options, [&](std::span<const uint8_t> bytes) {
        png.insert(png.end(), bytes.begin(), bytes.end());
        return true;
    });
    if (!ok) return std::nullopt;
    return png;
}

} // namespace imageio
