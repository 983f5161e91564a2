#include <loader/Loader.h>

#include <Foundation/PropertyList.h>
#include <testing/TemporaryDirectory.h>

#include <cstdlib>
#include <cstring>
#include <link.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string xmlFilter(const std::string& key, const std::vector<std::string>& names) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\"><dict><key>Filter</key><dict><key>" +
                      key + "</key><array>";
    for (const std::string& name : names)
        xml += "<string>" + name + "</string>";
    return xml + "</array></dict></dict></plist>\n";
}

// What one injection did, seen from outside the process it ran in.
struct Injection {
    std::vector<std::string> loaded; // base names, in the order their initialisers ran
    std::vector<std::string> log;    // lines the host logged
    std::vector<std::string> returned;
    int status = -1;
};

// A temporary device root with a DynamicLibraries directory. Each injection runs in a forked
// child: a library loads only once per process, and the test process itself stays clean.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = root / fs::path(Loader::kDirectory).relative_path();
        fs::create_directories(directory);
    }

    void writeFile(const std::string& name, const std::string& content) const {
        std::ofstream(directory / name, std::ios::binary) << content;
    }
    void addLibrary(const std::string& baseName, const char* built = LOADER_PROBE) const {
        fs::copy_file(built, directory / (baseName + ".dylib"));
    }
    // A library with an XML filter naming SpringBoard's bundle.
    void addTweak(const std::string& baseName, const char* built = LOADER_PROBE) const {
        writeFile(baseName + ".plist", xmlFilter("Bundles", {"com.apple.springboard"}));
        addLibrary(baseName, built);
    }

    Injection inject(const std::string& bundle = "com.apple.springboard",
                     const std::string& executable = "SpringBoard", bool withRoot = true) const {
        fs::path record = root / "loaded.txt";
        fs::path log = root / "log.txt";
        fs::path returned = root / "returned.txt";
        fs::remove(record);
        pid_t pid = ::fork();
        if (pid == 0) {
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, STDERR_FILENO);
            ::setenv("LOADER_TEST_RECORD", record.c_str(), 1);
            if (withRoot)
                ::setenv("DEVICE_ROOT", root.path().c_str(), 1);
            else
                ::unsetenv("DEVICE_ROOT");
            std::ofstream out(returned);
            for (const std::string& path : Loader::injectInto(bundle, executable))
                out << path << "\n";
            out.close();
            // The host carries on after the loader: show that it is still alive.
            ::_exit(7);
        }
        Injection result;
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.loaded = linesOf(readText(record));
        result.log = linesOf(readText(log));
        result.returned = linesOf(readText(returned));
        return result;
    }

    testsupport::TemporaryDirectory root{"loader-test"};
    fs::path directory;
};

TEST_F(LoaderTest, LoadsOnlyLibrariesWhoseFilterNamesTheHost) {
    writeFile("ByBundle.plist",
              xmlFilter("Bundles", {"com.example.other", "com.apple.springboard"}));
    addLibrary("ByBundle");
    writeFile("ByExecutable.plist", xmlFilter("Executables", {"SpringBoard"}));
    addLibrary("ByExecutable");
    writeFile("ForSettings.plist", xmlFilter("Bundles", {"com.apple.Preferences"}));
    addLibrary("ForSettings");
    writeFile("NoFilter.plist", "<plist version=\"1.0\"><dict><key>Bundles</key><array>"
                                "<string>com.apple.springboard</string></array></dict></plist>");
    addLibrary("NoFilter");
    // A library without a filter is never loaded.
    addLibrary("Unfiltered");

    struct Case {
        const char* name;
        const char* bundle;
        const char* executable;
        std::vector<std::string> loaded;
    };
    const Case cases[] = {
        {"SpringBoard",
         "com.apple.springboard",
         "SpringBoard",
         {"ByBundle.dylib", "ByExecutable.dylib"}},
        {"bundle alone", "com.apple.springboard", "SomethingElse", {"ByBundle.dylib"}},
        {"executable alone", "com.example.renamed", "SpringBoard", {"ByExecutable.dylib"}},
        {"Settings", "com.apple.Preferences", "Preferences", {"ForSettings.dylib"}},
        {"no match", "com.example.app", "App", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Injection injection = inject(c.bundle, c.executable);
        EXPECT_EQ(injection.status, 7);
        EXPECT_EQ(injection.loaded, c.loaded);
        EXPECT_TRUE(injection.log.empty()) << injection.log.front();
        std::vector<std::string> expectedPaths;
        for (const std::string& name : c.loaded)
            expectedPaths.push_back(std::string(Loader::kDirectory) + "/" + name);
        EXPECT_EQ(injection.returned, expectedPaths);
    }
}

TEST_F(LoaderTest, LoadsInByteOrderOfTheFileNames) {
    for (const char* name : {"b", "a", "Zeta", "_under", "0first", "A", "aa"})
        addTweak(name);
    Injection injection = inject();
    EXPECT_EQ(injection.loaded,
              (std::vector<std::string>{"0first.dylib", "A.dylib", "Zeta.dylib", "_under.dylib",
                                        "a.dylib", "aa.dylib", "b.dylib"}));
}

TEST_F(LoaderTest, ReadsBinaryFilters) {
    PropertyList filter = PropertyList::dictionary().set(
        "Filter",
        PropertyList::dictionary().set("Executables", PropertyList::array().append("SpringBoard")));
    auto bytes = filter.toBinary();
    ASSERT_TRUE(bytes);
    writeFile("Binary.plist", std::string(bytes->begin(), bytes->end()));
    addLibrary("Binary");
    EXPECT_EQ(inject().loaded, std::vector<std::string>{"Binary.dylib"});
}

TEST_F(LoaderTest, BrokenLibrariesAreRefusedBeforeDlopenWithOneLine) {
    const std::string probe = readText(LOADER_PROBE);
    ASSERT_GT(probe.size(), 4096u);
    std::string otherMachine = probe;
    // e_machine, two bytes at offset 18: a library built for another processor.
    const uint16_t machine = sizeof(void*) == 8 && otherMachine[18] == 62 ? 183 : 62;
    std::memcpy(&otherMachine[18], &machine, sizeof machine);
    std::string noProgramHeaders = probe.substr(0, 64);
    // Cut one byte short of the end of its last loadable segment.
    ElfW(Ehdr) header;
    std::memcpy(&header, probe.data(), sizeof header);
    uint64_t segmentsEnd = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) ph;
        std::memcpy(&ph, probe.data() + header.e_phoff + uint64_t(i) * sizeof ph, sizeof ph);
        if (ph.p_type == PT_LOAD) segmentsEnd = std::max<uint64_t>(segmentsEnd, ph.p_offset + ph.p_filesz);
    }
    ASSERT_GT(segmentsEnd, 4096u);

    enum class Kind { File, Fifo, Directory };
    struct Case {
        const char* name;
        Kind kind;
        std::string content;
        const char* reason;
    };
    const Case cases[] = {
        {"truncated", Kind::File, probe.substr(0, segmentsEnd - 1), "truncated"},
        {"cut inside its header", Kind::File, probe.substr(0, 40), "not an ELF file"},
        {"cut after its header", Kind::File, noProgramHeaders, "truncated"},
        {"FIFO", Kind::Fifo, "", "not a regular file"},
        {"directory", Kind::Directory, "", "not a regular file"},
        {"wrong machine", Kind::File, otherMachine, "built for another machine"},
        {"text file", Kind::File, "this is not a shared object", "not an ELF file"},
        {"empty file", Kind::File, "", "not an ELF file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addTweak("Good");
        writeFile("Broken.plist", xmlFilter("Bundles", {"com.apple.springboard"}));
        const fs::path broken = directory / "Broken.dylib";
        switch (c.kind) {
        case Kind::File:
            writeFile("Broken.dylib", c.content);
            break;
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(broken.c_str(), 0644), 0);
            break;
        case Kind::Directory:
            fs::create_directory(broken);
            break;
        }
        addTweak("Later");
        Injection injection = inject();
        EXPECT_EQ(injection.status, 7);
        EXPECT_EQ(injection.loaded, (std::vector<std::string>{"Good.dylib", "Later.dylib"}));
        ASSERT_EQ(injection.log.size(), 1u);
        const std::string& line = injection.log[0];
        EXPECT_NE(line.find(std::string(Loader::kDirectory) + "/Broken.dylib: "),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
}

TEST_F(LoaderTest, AnUnresolvedLibraryIsReportedWithTheLinkersReason) {
    addTweak("Consumer", LOADER_CONSUMER);
    Injection injection = inject();
    EXPECT_EQ(injection.status, 7);
    EXPECT_TRUE(injection.loaded.empty());
    ASSERT_EQ(injection.log.size(), 1u);
    EXPECT_NE(injection.log[0].find(std::string(Loader::kDirectory) + "/Consumer.dylib: "),
              std::string::npos)
        << injection.log[0];
    EXPECT_NE(injection.log[0].find("loaderTestProvided"), std::string::npos) << injection.log[0];
}

TEST_F(LoaderTest, ALibraryLinkedOutOfTheRootIsNotLoaded) {
    // The link names a host path; inside the root (as on the device) it names nothing.
    const testsupport::TemporaryDirectory outside("loader-outside");
    fs::copy_file(LOADER_PROBE, outside / "Outside.dylib");
    writeFile("Linked.plist", xmlFilter("Bundles", {"com.apple.springboard"}));
    fs::create_symlink(outside / "Outside.dylib", directory / "Linked.dylib");
    // A link that stays inside the root loads what it names there.
    addLibrary("Real");
    writeFile("Inside.plist", xmlFilter("Bundles", {"com.apple.springboard"}));
    fs::create_symlink(std::string(Loader::kDirectory) + "/Real.dylib", directory / "Inside.dylib");
    Injection injection = inject();
    EXPECT_EQ(injection.status, 7);
    EXPECT_EQ(injection.loaded, std::vector<std::string>{"Real.dylib"});
    EXPECT_EQ(injection.returned,
              std::vector<std::string>{std::string(Loader::kDirectory) + "/Inside.dylib"});
    ASSERT_EQ(injection.log.size(), 1u);
    EXPECT_NE(injection.log[0].find("/Linked.dylib: No such file"), std::string::npos)
        << injection.log[0];
}

TEST_F(LoaderTest, AFilterThatIsADirectoryOrAFifoIsSkippedWithOneLine) {
    fs::create_directory(directory / "Folder.plist");
    addLibrary("Folder");
    ASSERT_EQ(::mkfifo((directory / "Pipe.plist").c_str(), 0644), 0);
    addLibrary("Pipe");
    addTweak("Fine");
    Injection injection = inject();
    EXPECT_EQ(injection.status, 7);
    EXPECT_EQ(injection.loaded, std::vector<std::string>{"Fine.dylib"});
    ASSERT_EQ(injection.log.size(), 2u);
    EXPECT_NE(injection.log[0].find("/Folder.plist: it is a directory"), std::string::npos)
        << injection.log[0];
    EXPECT_NE(injection.log[1].find("/Pipe.plist: not a regular file"), std::string::npos)
        << injection.log[1];
}

TEST_F(LoaderTest, FilterWithoutLibraryIsReported) {
    writeFile("Orphan.plist", xmlFilter("Executables", {"SpringBoard"}));
    addTweak("Present");
    Injection injection = inject();
    EXPECT_EQ(injection.loaded, std::vector<std::string>{"Present.dylib"});
    ASSERT_EQ(injection.log.size(), 1u);
    EXPECT_NE(injection.log[0].find("/Orphan.dylib"), std::string::npos) << injection.log[0];
    EXPECT_NE(injection.log[0].find("No such file"), std::string::npos) << injection.log[0];
}

TEST_F(LoaderTest, UnreadableFilterIsReportedAndItsLibraryNotLoaded) {
    writeFile("Damaged.plist", "<plist><dict><key>Filter</key>");
    addLibrary("Damaged");
    writeFile("Empty.plist", "");
    addLibrary("Empty");
    addTweak("Fine");
    Injection injection = inject();
    EXPECT_EQ(injection.loaded, std::vector<std::string>{"Fine.dylib"});
    ASSERT_EQ(injection.log.size(), 2u);
    EXPECT_NE(injection.log[0].find("/Damaged.plist"), std::string::npos) << injection.log[0];
    EXPECT_NE(injection.log[1].find("/Empty.plist"), std::string::npos) << injection.log[1];
}

TEST_F(LoaderTest, LaterLibrariesSeeTheSymbolsOfEarlierOnes) {
    // RTLD_GLOBAL: "B-Consumer" resolves a symbol of "A-Provider" when it loads. In the other
    // order the consumer is loaded first, its symbol is unresolved, and RTLD_NOW refuses it
    // cleanly instead of crashing the host later.
    addTweak("A-Provider", LOADER_PROVIDER);
    addTweak("B-Consumer", LOADER_CONSUMER);
    Injection ordered = inject();
    EXPECT_EQ(ordered.loaded, (std::vector<std::string>{"A-Provider.dylib", "B-Consumer.dylib"}));
    EXPECT_TRUE(ordered.log.empty()) << ordered.log.front();

    fs::rename(directory / "A-Provider.plist", directory / "C-Provider.plist");
    fs::rename(directory / "A-Provider.dylib", directory / "C-Provider.dylib");
    Injection reversed = inject();
    EXPECT_EQ(reversed.status, 7);
    EXPECT_EQ(reversed.loaded, std::vector<std::string>{"C-Provider.dylib"});
    ASSERT_EQ(reversed.log.size(), 1u);
    EXPECT_NE(reversed.log[0].find("loaderTestProvided"), std::string::npos) << reversed.log[0];
}

TEST_F(LoaderTest, NothingToLoadIsQuiet) {
    addTweak("Tweak");
    Injection noRoot = inject("com.apple.springboard", "SpringBoard", false);
    EXPECT_EQ(noRoot.status, 7);
    EXPECT_TRUE(noRoot.loaded.empty());
    EXPECT_TRUE(noRoot.log.empty());

    fs::remove_all(directory);
    Injection noDirectory = inject();
    EXPECT_EQ(noDirectory.status, 7);
    EXPECT_TRUE(noDirectory.loaded.empty());
    EXPECT_TRUE(noDirectory.log.empty());
}

} // namespace
