#include <Foundation/NSData.h>

#include "TestRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 31);
    return out;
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
    EXPECT_EQ(shared->buffer(), copied->buffer());
    EXPECT_TRUE(shared->isEqualToData(copied));

    std::vector<uint8_t> big = pattern(1 << 20, 9);
    const uint8_t* where = big.data();
    Ref<NSData> taken = NSData::dataWithBuffer(std::move(big));
    EXPECT_EQ(taken->bytes(), where);
    EXPECT_EQ(taken->length(), size_t{1} << 20);

    // The buffer outlives the object that handed it out.
    std::shared_ptr<const std::vector<uint8_t>> kept = taken->buffer();
    taken = nullptr;
    EXPECT_EQ(kept->data(), where);

    EXPECT_EQ(NSData::dataWithData(nullptr), nullptr);
    EXPECT_EQ(NSData::dataWithBytes_length(nullptr, 0)->length(), 0u);
    EXPECT_NE(NSData::data()->bytes(), nullptr);
    EXPECT_EQ(NSData::dataWithBytes_length(raw, 3)->description(), "<010203>");
}

TEST(NSData, ReadsAndWritesFilesOnDevicePaths) {
    TestRoot root;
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
        EXPECT_EQ(root.readFile(path), *contents->buffer());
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

TEST(NSData, AReaderNeverSeesAPartialAtomicWrite) {
    TestRoot root;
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
        if (d && *d->buffer() == first)
            ++sawFirst;
        else if (d && *d->buffer() == second)
            ++sawSecond;
        else
            ++torn;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_GT(sawFirst + sawSecond, 0);
}

} // namespace
