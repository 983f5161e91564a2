#include <Foundation/NSData.h>
#include <Foundation/detail/LargeBufferPool.h>

#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::TemporaryDeviceRoot;

namespace {

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 31);
    return out;
}

std::vector<uint8_t> bytesOf(const NSData* data) {
    return {data->span().begin(), data->span().end()};
}

TEST(NSData, SharesBytesWithoutCopying) {
    const uint8_t raw[] = {1, 2, 3};
    Ref<NSData> copied = NSData::dataWithBytes_length(raw, sizeof raw);
    ASSERT_TRUE(copied);
    EXPECT_NE(copied->bytes(), raw);
    EXPECT_EQ(std::vector<uint8_t>(copied->span().begin(), copied->span().end()),
              (std::vector<uint8_t>{1, 2, 3}));

    Ref<NSData> shared = NSData::dataWithData(copied);
    EXPECT_EQ(shared->bytes(), copied->bytes());
    EXPECT_EQ(shared->sharedBytes(), copied->sharedBytes());
    EXPECT_TRUE(shared->isEqualToData(copied));
    // Equal bytes in separate buffers are equal data; a prefix or one changed byte is not.
    EXPECT_TRUE(NSData::dataWithBuffer({1, 2, 3})->isEqualToData(copied));
    EXPECT_FALSE(NSData::dataWithBytes_length(raw, 2)->isEqualToData(copied));
    EXPECT_FALSE(copied->isEqualToData(NSData::dataWithBytes_length(raw, 2)));
    EXPECT_FALSE(NSData::dataWithBuffer({1, 2, 4})->isEqualToData(copied));
    EXPECT_FALSE(copied->isEqualToData(nullptr));

    std::vector<uint8_t> big = pattern(1 << 20, 9);
    const uint8_t* where = big.data();
    Ref<NSData> taken = NSData::dataWithBuffer(std::move(big));
    EXPECT_EQ(taken->bytes(), where);
    EXPECT_EQ(taken->length(), size_t{1} << 20);

    // The bytes outlive the object that handed them out.
    std::shared_ptr<const uint8_t> kept = taken->sharedBytes();
    taken = nullptr;
    EXPECT_EQ(kept.get(), where);
    EXPECT_EQ(kept.get()[(1 << 20) - 1], pattern(1 << 20, 9).back());

    EXPECT_EQ(NSData::dataWithData(nullptr), nullptr);
    EXPECT_EQ(NSData::dataWithBytes_length(nullptr, 0)->length(), 0u);
    EXPECT_NE(NSData::data()->bytes(), nullptr);
    EXPECT_EQ(NSData::dataWithBytes_length(raw, 3)->description(), "<010203>");
}

TEST(NSData, ReadsAndWritesFilesOnDevicePaths) {
    TemporaryDeviceRoot root;
    const std::string path = "/var/NUV/Zentrova/Lumiora/Wallpaper0.png";
    Ref<NSData> data = NSData::dataWithBuffer(pattern(5000, 1));
    // No directory: nothing written, and none created.
    EXPECT_FALSE(data->writeToFile_atomically(path, true));
    EXPECT_FALSE(data->writeToFile_atomically(path, false));
    EXPECT_TRUE(root.list("/var").empty());

    ::mkdir(root.host("/var").c_str(), 0755);
    ::mkdir(root.host("/var/NUV").c_str(), 0755);
    ::mkdir(root.host("/var/NUV/Zentrova").c_str(), 0755);
    ::mkdir(root.host("/var/NUV/Zentrova/Lumiora").c_str(), 0755);
    for (bool atomically : {true, false}) {
        SCOPED_TRACE(atomically ? "atomically" : "plainly");
        Ref<NSData> contents = NSData::dataWithBuffer(pattern(atomically ? 5000 : 300, atomically));
        ASSERT_TRUE(contents->writeToFile_atomically(path, atomically));
        EXPECT_EQ(root.readFile(path), bytesOf(contents));
        Ref<NSData> back = NSData::dataWithContentsOfFile(path);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isEqualToData(contents));
        // No temporary file stays behind.
        EXPECT_EQ(root.list("/var/NUV/Zentrova/Lumiora"),
                  std::vector<std::string>{"Wallpaper0.png"});
    }

    EXPECT_EQ(NSData::dataWithContentsOfFile("/var/NUV/Zentrova/Lumiora/missing.png"), nullptr);
    EXPECT_EQ(NSData::dataWithContentsOfFile("/var/NUV/Zentrova/Lumiora"), nullptr);
    // A FIFO is refused at once rather than waited on.
    ASSERT_EQ(::mkfifo(root.host("/var/NUV/Zentrova/Lumiora/fifo.png").c_str(), 0644), 0);
    EXPECT_EQ(NSData::dataWithContentsOfFile("/var/NUV/Zentrova/Lumiora/fifo.png"), nullptr);
    EXPECT_EQ(NSData::dataWithContentsOfFile("/../../" + root.path() + path), nullptr);
    EXPECT_EQ(NSData::dataWithContentsOfFile("var/NUV/Zentrova/Lumiora/Wallpaper0.png"), nullptr);
    EXPECT_FALSE(data->writeToFile_atomically("/../outside.png", true));
    EXPECT_FALSE(data->writeToFile_atomically("/", true));
    EXPECT_FALSE(data->writeToFile_atomically("/var/NUV", true));

    // A file above the limit is refused without being read (a sparse file costs no disk).
    const std::string huge = root.host("/var/NUV/Zentrova/Lumiora/huge.png");
    int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(NSData::kMaxFileSize) + 1), 0);
    ::close(fd);
    EXPECT_EQ(NSData::dataWithContentsOfFile("/var/NUV/Zentrova/Lumiora/huge.png"), nullptr);

    ::unsetenv("DEVICE_ROOT");
    EXPECT_EQ(NSData::dataWithContentsOfFile(path), nullptr);
    EXPECT_FALSE(data->writeToFile_atomically(path, true));
}

// What stat says of the host file, in the stamp's terms.
NSData::FileStamp statOf(const std::string& hostPath) {
    struct stat st {};
    EXPECT_EQ(::stat(hostPath.c_str(), &st), 0) << hostPath;
    return {static_cast<uint64_t>(st.st_dev),
            static_cast<uint64_t>(st.st_ino),
            st.st_size,
            st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec,
            st.st_ctim.tv_nsec};
}

TEST(NSData, DataReadFromAFileCarriesTheFilesStamp) {
    TemporaryDeviceRoot root;
    const std::string path = "/var/wallpaper.png";
    root.writeFile(path, pattern(4000, 3));
    Ref<NSData> first = NSData::dataWithContentsOfFile(path);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->fileStamp());
    const NSData::FileStamp original = *first->fileStamp();
    EXPECT_EQ(original, statOf(root.host(path)));
    EXPECT_EQ(original.size, 4000);
    EXPECT_EQ(NSData::dataWithContentsOfFile(path)->fileStamp(), original);
    EXPECT_EQ(NSData::dataWithData(first)->fileStamp(), original);

    // Bytes that never came from a file vouch for no file.
    EXPECT_FALSE(NSData::data()->fileStamp());
    EXPECT_FALSE(NSData::dataWithBuffer(pattern(10, 1))->fileStamp());
    EXPECT_FALSE(NSData::dataWithBytes_length("abc", 3)->fileStamp());

    // Each change below keeps the size unless it says otherwise; the file's own times are set
    // apart by hand where a change in place might fall within one tick of the file clock.
    const timespec later[2] = {{original.mtimeSeconds + 5, 0}, {original.mtimeSeconds + 5, 0}};
    struct Row {
        const char* name;
        std::function<void()> change;
    } rows[] = {
        {"replaced atomically by other bytes",
         [&] {
             ASSERT_TRUE(
                 NSData::dataWithBuffer(pattern(4000, 4))->writeToFile_atomically(path, true));
         }},
        {"rewritten in place with a new modification time",
         [&] {
             root.writeFile(path, pattern(4000, 5));
             ASSERT_EQ(::utimensat(AT_FDCWD, root.host(path).c_str(), later, 0), 0);
         }},
        {"grown in place", [&] { root.writeFile(path, pattern(4001, 5)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        root.writeFile(path, pattern(4000, 3));
        const NSData::FileStamp before = *NSData::dataWithContentsOfFile(path)->fileStamp();
        row.change();
        Ref<NSData> now = NSData::dataWithContentsOfFile(path);
        ASSERT_TRUE(now && now->fileStamp());
        EXPECT_NE(*now->fileStamp(), before);
        EXPECT_EQ(*now->fileStamp(), statOf(root.host(path)));
        EXPECT_EQ(bytesOf(now), root.readFile(path));
    }

    // An empty file reads as empty data, still with a pointer and a stamp.
    root.writeFile(path, {});
    Ref<NSData> empty = NSData::dataWithContentsOfFile(path);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);
    EXPECT_NE(empty->bytes(), nullptr);
    EXPECT_EQ(empty->fileStamp(), statOf(root.host(path)));
}

TEST(NSData, AFileThatHoldsMoreThanFstatSaidIsReadWholeWithoutAStamp) {
    // A kernel file says it is empty and holds a page of text: as a file that grew while read.
    // The host's own "/" as the device root, to reach /proc.
    TemporaryDeviceRoot root;
    ::setenv("DEVICE_ROOT", "/", 1);
    Ref<NSData> data = NSData::dataWithContentsOfFile("/proc/self/status");
    ASSERT_TRUE(data);
    const std::string text(data->span().begin(), data->span().end());
    EXPECT_EQ(text.rfind("Name:", 0), 0u) << text.substr(0, 40);
    EXPECT_NE(text.find("VmRSS:"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_FALSE(data->fileStamp());
}

TEST(NSData, AReaderNeverSeesAPartialAtomicWrite) {
    TemporaryDeviceRoot root;
    ::mkdir(root.host("/var").c_str(), 0755);
    const std::string path = "/var/wallpaper.png";
    // Two contents of different sizes and bytes: any mix of them is neither.
    const std::vector<uint8_t> first = pattern(3 << 20, 1);
    const std::vector<uint8_t> second = pattern(2 << 20, 2);
    ASSERT_TRUE(NSData::dataWithBuffer(first)->writeToFile_atomically(path, true));

    constexpr int kWrites = 60;
    pid_t writer = ::fork();
    if (writer == 0) {
        Ref<NSData> a = NSData::dataWithBuffer(first);
        Ref<NSData> b = NSData::dataWithBuffer(second);
        for (int i = 0; i < kWrites; ++i)
            if (!(i % 2 ? a : b)->writeToFile_atomically(path, true)) ::_exit(2);
        ::_exit(0);
    }
    ASSERT_GT(writer, 0);
    int reads = 0, sawFirst = 0, sawSecond = 0, torn = 0;
    int status = 0;
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        Ref<NSData> d = NSData::dataWithContentsOfFile(path);
        ++reads;
        if (d && bytesOf(d) == first)
            ++sawFirst;
        else if (d && bytesOf(d) == second)
            ++sawSecond;
        else
            ++torn;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_GT(sawFirst + sawSecond, 0);
}

using foundation::detail::LargeBufferPool;

// Takes every idle buffer out of the pool and keeps it, so a test starts from an empty pool
// whatever earlier tests (or an earlier run of the same one) gave back. A request of `size`
// takes an idle buffer of `size` to `2 * size` bytes, so sizes that double reach every capacity.
std::vector<std::shared_ptr<uint8_t[]>> drainIdleBuffers() {
    std::vector<std::shared_ptr<uint8_t[]>> held;
    for (size_t size = LargeBufferPool::kMinSize;
         LargeBufferPool::idleBytes() > 0 && size <= 2 * LargeBufferPool::kIdleBudget;
         size = 2 * size + 1) {
        for (size_t before = LargeBufferPool::idleBytes();;) {
            held.push_back(LargeBufferPool::acquire(size));
            const size_t now = LargeBufferPool::idleBytes();
            if (now == before) break;
            before = now;
        }
    }
    return held;
}

} // namespace

// A large file's buffer is kept once its data goes, and the next large read of a similar size
// gets it back instead of fresh memory; small reads and the idle budget stay out of it.
TEST(NSDataLargeBuffers, AreReusedWithinTheIdleBudget) {
    const std::vector<std::shared_ptr<uint8_t[]>> earlier = drainIdleBuffers();
    ASSERT_EQ(LargeBufferPool::idleBytes(), 0u);
    std::shared_ptr<uint8_t[]> a = LargeBufferPool::acquire(3 << 20);
    const uint8_t* first = a.get();
    const size_t whileHeld = LargeBufferPool::idleBytes();
    a.reset();
    EXPECT_GT(LargeBufferPool::idleBytes(), whileHeld) << "kept, not freed";
    std::shared_ptr<uint8_t[]> b = LargeBufferPool::acquire((3 << 20) - 1000);
    EXPECT_EQ(b.get(), first) << "a freed buffer that fits is handed out again";
    std::shared_ptr<uint8_t[]> tooSmall = LargeBufferPool::acquire(1 << 20);
    EXPECT_NE(tooSmall.get(), first);
    {
        std::vector<std::shared_ptr<uint8_t[]>> many;
        for (int i = 0; i < 40; ++i)
            many.push_back(LargeBufferPool::acquire(2 << 20));
    }
    EXPECT_LE(LargeBufferPool::idleBytes(), LargeBufferPool::kIdleBudget);
}
