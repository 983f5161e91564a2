// ImageIO against the libraries and system calls it stands on, each pair measured in the same
// run, alternating which goes first, with the ratio printed: decoding a 12-megapixel photo at
// full size and for a 135 x 135 preview against plain tjDecompress2, a cache hit for bytes that
// nothing vouches for (read the file, take its digest, find the decoded pixels) against reading
// the file with read(), with the digest alone beside it, the load-time check (ImageDecoder::check:
// markers through the first scan, then the first row at 1/8 unless the file's length proves it is
// there, as for the baseline photo) of a baseline and of a progressive photo against reading the
// file, and JPEG encoding against tjCompress2.
//
// The cache hit here has no target of its own: a digest of the whole file costs about half a
// read, so read plus digest cannot come near a read. What a user pays to load and draw an
// unchanged file again is measured in uikit_image_bench (target 1.3x read()): there UIImage's
// digest memo names the bytes by the file's settled stamp and nothing is hashed. This path is
// taken for data images, for a file changed within the last moment, and for a file's first
// load, where a hit is rare (the same bytes seen under another name) and a miss decodes.

#include <ImageIO/DecodedImageCache.h>
#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageDigest.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/JpegEncoder.h>

#include "Comparison.h"
#include "PlainRead.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace imageio;

constexpr int kWidth = 4032, kHeight = 3024;
// Pixels are taken as 32-bit words with alpha in the top byte, so the order of bytes in memory
// depends on the machine: the word 0xAARRGGBB is stored as B, G, R, A on a little-endian one,
// which TurboJPEG calls BGRA.
constexpr TJPF kArgb = std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;
// The same layout with the fourth byte ignored, for encoding, since JPEG has no alpha channel.
constexpr TJPF kXrgb = std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;

struct HandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

// One decompressor per thread, made on first use and kept until the thread ends, so repeated
// reference decodes don't pay for creating it. The handle stays owned here; callers must not
// destroy it.
tjhandle referenceDecompressor() {
    thread_local Handle handle(tjInitDecompress());
    return handle.get();
}

tjhandle referenceCompressor() {
    thread_local Handle handle(tjInitCompress());
    return handle.get();
}

// A 12-megapixel photo-like JPEG: a smooth gradient with sensor-like noise, as a phone
// writes it (quality 90, 4:2:0).
std::vector<uint8_t> makePhoto(int flags = 0) {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    uint32_t seed = 2024;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits of the generator give 0 to 15, shifted here to -8 to 7. The high
            // bits are used because the low bits of such a generator repeat with short periods.
            // The fixed seed makes every run encode the same picture.
            const int noise = int(seed >> 28) - 8;
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            // Integer division keeps the red ramp between 40 at the left edge and 40 + 180 * 4031
            // / 4032 = 219 at the right, so with noise it spans 32 to 226. All three channels of a
            // pixel share one noise value, which makes the noise mostly brightness.
            p[0] = uint8_t(std::clamp(40 + 180 * x / kWidth + noise, 0, 255));
            p[1] = uint8_t(std::clamp(60 + 150 * y / kHeight + noise, 0, 255));
            p[2] = uint8_t(std::clamp(200 - 120 * (x + y) / (kWidth + kHeight) + noise, 0, 255));
        }
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means tightly packed rows. With out null, the library allocates the output
    // itself, so it has to go back through tjFree once the bytes are copied.
    if (tjCompress2(referenceCompressor(), rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size,
                    TJSAMP_420, 90, flags) != 0) {
        std::fprintf(stderr, "imageio_bench: cannot make the test photo\n");
        std::exit(1);
    }
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    return jpeg;
}

// `bytes` in a new file of /tmp; the bench cannot run without it.
std::filesystem::path writeTemporaryFile(const std::vector<uint8_t>& bytes) {
    char path[] = "/tmp/imageio_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        std::fprintf(stderr, "imageio_bench: cannot write the test file\n");
        std::exit(1);
    }
    close(fd);
    return path;
}

struct Fixture {
    std::vector<uint8_t> jpeg = makePhoto();
    std::vector<uint8_t> progressive = makePhoto(TJFLAG_PROGRESSIVE);
    ImageHeader header = *ImageHeader::read(jpeg);
    PixelBuffer pixels = std::move(*ImageDecoder::decode(jpeg, header));
    std::filesystem::path file;
    std::filesystem::path progressiveFile;
    DecodedImageCache cache{DecodedImageCache::kDefaultBudgetBytes};
    PixelSize previewSize = ImageDecoder::decodedSize(header, {135, 135});

    Fixture() {
        file = writeTemporaryFile(jpeg);
        progressiveFile = writeTemporaryFile(progressive);
        cache.findOrDecode(jpeg, ImageDigest::of(jpeg), header, {135, 135});
    }
    ~Fixture() {
        std::filesystem::remove(file);
        std::filesystem::remove(progressiveFile);
    }
};

// Benchmark functions receive nothing but their State, so the fixture reaches them through this
// pointer. main sets it before running them and keeps the fixture alive until they are done.
Fixture* g_fixture = nullptr;

template <class Ours, class Reference>
void compare(benchmark::State& state, const std::string& name, double target, Ours ours,
             Reference reference) {
    bench::compareMicroseconds(state, name, target, ours, reference, bench::Ratio::Median);
}

// Our decode for `requested` (the whole image when empty) against tjDecompress2 at `scale`, each
// reading the header first.
void compareDecode(benchmark::State& state, const std::string& name, PixelSize requested,
                   tjscalingfactor scale) {
    Fixture& f = *g_fixture;
    compare(
        state, name, 1.1,
        [&] {
            auto header = ImageHeader::read(f.jpeg);
            auto pixels = ImageDecoder::decode(f.jpeg, *header, requested);
            benchmark::DoNotOptimize(pixels->data());
        },
        [&] {
            tjhandle tj = referenceDecompressor();
            int w = 0, h = 0, subsampling = 0, colorspace = 0;
            tjDecompressHeader3(tj, f.jpeg.data(), f.jpeg.size(), &w, &h, &subsampling,
                                &colorspace);
            const int sw = TJSCALED(w, scale), sh = TJSCALED(h, scale);
            std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(sw) * sh * 4]);
            tjDecompress2(tj, f.jpeg.data(), f.jpeg.size(), out.get(), sw, sw * 4, sh, kArgb, 0);
            benchmark::DoNotOptimize(out.get());
        });
}

void BM_DecodeFullSize(benchmark::State& state) {
    compareDecode(state, "decode full size vs tjDecompress2", {}, {1, 1});
}

void BM_DecodePreview(benchmark::State& state) {
    compareDecode(state, "decode 135x135 preview vs tjDecompress2 at 1/8", {135, 135}, {1, 8});
}

// The file's bytes with open, fstat and read into fresh memory, as the reference reads them.
struct FileBytes {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    std::span<const uint8_t> span() const { return {bytes.get(), size}; }
};

FileBytes readFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    fstat(fd, &info);
    FileBytes file{std::unique_ptr<uint8_t[]>(new uint8_t[size_t(info.st_size)]), 0};
    while (file.size < size_t(info.st_size)) {
        const ssize_t got =
            read(fd, file.bytes.get() + file.size, size_t(info.st_size) - file.size);
        if (got <= 0) break;
        file.size += size_t(got);
    }
    close(fd);
    return file;
}

void BM_CacheHit(benchmark::State& state) {
    Fixture& f = *g_fixture;
    compare(
        state, "cache hit, no stamp (read the file, digest, lookup) vs read() of the file",
        bench::kNoTarget,
        [&] {
            const FileBytes file = readFile(f.file.c_str());
            auto pixels = f.cache.find(ImageDigest::of(file.span()), f.previewSize);
            if (!pixels) std::abort();
            benchmark::DoNotOptimize(pixels.get());
        },
        [&] { bench::readWholeFile(f.file.c_str()); });
}

// The least the hit above can cost over a read: the digest of the bytes already in memory.
void BM_DigestAlone(benchmark::State& state) {
    Fixture& f = *g_fixture;
    compare(
        state, "digest of the bytes in memory vs read() of the file", bench::kNoTarget,
        [&] { benchmark::DoNotOptimize(ImageDigest::of(f.jpeg)); },
        [&] { bench::readWholeFile(f.file.c_str()); });
}

// One load check as timed below: parse the header, then check the data. Any result but Decodable
// aborts, so a quick rejection can't pass for a fast check.
void checkLoad(const std::vector<uint8_t>& bytes) {
    const std::optional<ImageHeader> header = ImageHeader::read(bytes);
    if (!header || ImageDecoder::check(bytes, *header, true) != ImageDecoder::Check::Decodable)
        std::abort();
}

void BM_LoadCheckBaseline(benchmark::State& state) {
    Fixture& f = *g_fixture;
    compare(
        state, "load check, 12 MP baseline, vs read() of the file", 1.3, [&] { checkLoad(f.jpeg); },
        [&] { bench::readWholeFile(f.file.c_str()); });
}

void BM_LoadCheckProgressive(benchmark::State& state) {
    Fixture& f = *g_fixture;
    compare(
        state, "load check, 12 MP progressive, vs read() of the file", 1.3,
        [&] { checkLoad(f.progressive); },
        [&] { bench::readWholeFile(f.progressiveFile.c_str()); });
}

void BM_EncodeJpeg(benchmark::State& state) {
    Fixture& f = *g_fixture;
    compare(
        state, "JPEG encode at 0.8 vs tjCompress2", 1.1,
        [&] {
            auto jpeg = JpegEncoder::encode(f.pixels, 0.8);
            benchmark::DoNotOptimize(jpeg->data());
        },
        [&] {
            unsigned char* out = nullptr;
            unsigned long size = 0;
            // Quality 80 on the library's 1 to 100 scale stands against our 0.8. The source is the
            // same pixel buffer, passed with its own stride because rows may be padded.
            tjCompress2(referenceCompressor(), f.pixels.data(), f.pixels.width(), f.pixels.stride(),
                        f.pixels.height(), kXrgb, &out, &size, TJSAMP_420, 80, 0);
            benchmark::DoNotOptimize(out);
            // The library allocated the output in this call, so freeing it belongs to the timed
            // work, just as our result is destroyed at the end of its lambda.
            tjFree(out);
        });
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    g_fixture = &fixture;
    std::printf("test photo: %dx%d, %zu bytes of JPEG; preview decodes at %dx%d\n", kWidth, kHeight,
                fixture.jpeg.size(), fixture.previewSize.width, fixture.previewSize.height);
    benchmark::RegisterBenchmark("imageio/decode_full_size", BM_DecodeFullSize)
        ->UseRealTime()
        ->MinTime(4.0);
    benchmark::RegisterBenchmark("imageio/decode_preview_135", BM_DecodePreview)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("imageio/cache_hit", BM_CacheHit)->UseRealTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("imageio/digest", BM_DigestAlone)->UseRealTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("imageio/load_check_baseline", BM_LoadCheckBaseline)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("imageio/load_check_progressive", BM_LoadCheckProgressive)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("imageio/encode_jpeg_0.8", BM_EncodeJpeg)
        ->UseRealTime()
        ->MinTime(3.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printComparisons();
    return 0;
}
