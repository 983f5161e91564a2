// Settings files through our binary property-list codec against libplist's own plist_from_bin
// and plist_to_bin of the same bytes, in the same run: a 1 MB settings file read and written,
// and a file holding one 100,000-element array (what `defaults write D big -array $(seq 100000)`
// leaves) read. Each side builds its whole tree and frees it inside the timed part.
#include "Comparison.h"

#include <Foundation/PropertyList.h>

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// About 1 MB of what settings domains hold: names, paths, numbers, flags, dates, small blobs,
// and nested records.
PropertyList megabyteOfSettings() {
    PropertyList root = PropertyList::dictionary();
    // The size is found by encoding the whole tree again before each record, which is slow but
    // happens outside the timed parts. The loop stops at the first tree of at least 1,000,000
    // bytes.
    for (int i = 0; root.toBinary()->size() < 1000 * 1000; ++i) {
        const std::string n = std::to_string(i);
        // The record uses i as it stands before the inner loop moves it. For i = 101, count is
        // 101, enabled is false, modified is 700000151.5 and the thumbnail is 48 bytes of value
        // 101; from 256 on, that byte wraps around.
        PropertyList record = PropertyList::dictionary()
                                  .set("bundleIdentifier", "com.example.app" + n)
                                  .set("path", "/var/mobile/Media/DCIM/100APPLE/IMG_" + n + ".JPG")
                                  .set("count", i)
                                  .set("ratio", i / 7.0)
                                  .set("enabled", i % 2 == 0)
                                  .set("modified", PropertyList::Date{700000000.0 + i * 1.5})
                                  .set("thumbnail", PropertyList::Bytes(48, uint8_t(i)))
                                  .set("tags", PropertyList::array().append("tag" + n).append(i));
        // This loop advances i too, so each value string is new while the keys key0 to key99
        // repeat in every record. The first record takes "value 0" to "value 99", and the outer
        // ++i then makes the next one record101.
        for (int k = 0; k < 100; ++k, ++i)
            record.set("key" + std::to_string(k), "value " + std::to_string(i));
        root.set("record" + n, record);
    }
    return root;
}

// The elements are strings, "1" to "100000", and all differ, so sharing equal objects can't shrink
// the file. With more than 65,536 objects, references in the binary format no longer fit in two
// bytes.
PropertyList bigArrayDomain() {
    PropertyList big = PropertyList::array();
    for (int i = 1; i <= 100000; ++i)
        big.append(std::to_string(i));
    return PropertyList::dictionary().set("big", big).set("toggleLumiora", true);
}

void readAgainstLibplist(benchmark::State& state, const std::string& name, double target,
                         const PropertyList::Bytes& bytes) {
    bench::compareMicroseconds(
        state, name, target,
        [&] {
            std::optional<PropertyList> v = PropertyList::fromBytes(bytes);
            if (!v) std::abort();
            benchmark::DoNotOptimize(v);
        },
        [&] {
            plist_t root = nullptr;
            // The result comes back only through root, which starts out null so that a failed
            // parse is caught by the check below.
            plist_from_bin(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<uint32_t>(bytes.size()), &root);
            if (!root) std::abort();
            benchmark::DoNotOptimize(root);
            plist_free(root);
        },
        bench::Ratio::Median);
}

void BM_Read1MB(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count;
    // being static, the bytes are built only once.
    static const PropertyList::Bytes bytes = *megabyteOfSettings().toBinary();
    state.counters["bytes"] = double(bytes.size());
    readAgainstLibplist(state, "read 1 MB settings file vs plist_from_bin", 1.2, bytes);
}
BENCHMARK(BM_Read1MB)->MinTime(2.0);

void BM_Write1MB(benchmark::State& state) {
    static const PropertyList value = megabyteOfSettings();
    static const PropertyList::Bytes bytes = *value.toBinary();
    plist_t tree = nullptr;
    // libplist's tree is parsed from our own encoding, so both writers start from the same
    // contents. Both trees exist before timing starts, so only the encoding and the release of its
    // output are measured.
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                   &tree);
    if (!tree) std::abort();
    bench::compareMicroseconds(
        state, "write 1 MB settings file vs plist_to_bin", 1.2,
        [&] {
            std::optional<PropertyList::Bytes> out = value.toBinary();
            if (!out) std::abort();
            benchmark::DoNotOptimize(out);
        },
        [&] {
            char* out = nullptr;
            uint32_t length = 0;
            plist_to_bin(tree, &out, &length);
            if (!out) std::abort();
            benchmark::DoNotOptimize(out);
            plist_to_bin_free(out);
        },
        bench::Ratio::Median);
    // The reference lambda uses the tree by reference, so it can be freed only after the
    // comparison has returned.
    plist_free(tree);
}
BENCHMARK(BM_Write1MB)->MinTime(2.0);

void BM_Read100000ElementArray(benchmark::State& state) {
    static const PropertyList::Bytes bytes = *bigArrayDomain().toBinary();
    state.counters["bytes"] = double(bytes.size());
    readAgainstLibplist(state, "read 100,000-element array vs plist_from_bin", 1.5, bytes);
}
BENCHMARK(BM_Read100000ElementArray)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // A mistyped flag ends the program here instead of being ignored and starting a full run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    bench::printComparisons();
    return 0;
}
