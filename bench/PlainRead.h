// The reference for reading a file: open, fstat and read() into fresh memory, nothing else.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

namespace bench {

inline void readWholeFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    fstat(fd, &info);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(info.st_size)]);
    size_t done = 0;
    while (done < size_t(info.st_size)) {
        const ssize_t got = read(fd, bytes.get() + done, size_t(info.st_size) - done);
        if (got <= 0) break;
        done += size_t(got);
    }
    close(fd);
    benchmark::DoNotOptimize(bytes.get());
}

} // namespace bench
