#include <loader/Loader.h>

#include <Foundation/PropertyList.h>
#include <testing/HostFiles.h>
#include <testing/TemporaryDirectory.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A newline at the end adds no empty line: "a\nb\n" gives a and b, because the search then starts
// at 4, the length of the text. Empty text gives no lines, while a blank line in the middle is
// kept and would show up in a count.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then passes the size
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The key and names go into the XML as they are, so they must not hold characters such as & or <.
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
    // The loader's announcements and the initialisers, in the order they came: "before X.dylib"
    // from its callback, "X.dylib" from the library itself.
    std::vector<std::string> sequence;
    std::vector<std::string> loading; // device paths of its "Loader: loading" lines, in order
    std::vector<std::string> log;     // the other lines the host logged
    // The device paths injectInto gave back, one per library, in load order.
    std::vector<std::string> returned;
    // The child's exit code, 7 when it lived on after the loader, or 128 plus the signal's number
    // when a signal killed it.
    int status = -1;
};

// A temporary device root with a DynamicLibraries directory. Each injection runs in a forked
// child: a library loads only once per process, and the test process itself stays clean.
class LoaderTest : public ::testing::Test {
public:
    // Public, like the helpers below, because the plant functions of UnusableEntries use them from
    // outside the class.
    void SetUp() override {
        // relative_path() drops the leading slash; joining an absolute path to an fs::path would
        // replace the root instead of extending it.
        directory = root / fs::path(Loader::kDirectory).relative_path();
        fs::create_directories(directory);
    }

    void writeFile(const std::string& name, const std::string& content) const {
        EXPECT_TRUE(testsupport::writeHostFile(directory / name, content)) << name;
    }
    void addLibrary(const std::string& baseName, const char* built = LOADER_PROBE) const {
        // copy_file fails when the target exists, so a test must use each base name once.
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
            const auto before = [&record](const std::string& devicePath) {
                std::ofstream(record, std::ios::app)
                    << "before " << devicePath.substr(devicePath.rfind('/') + 1) << "\n";
            };
            for (const std::string& path : Loader::injectInto(bundle, executable, before))
                out << path << "\n";
            out.close();
            // The host carries on after the loader: show that it is still alive.
            ::_exit(7);
        }
        Injection result;
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.sequence = linesOf(testsupport::readHostFile(record).value_or(""));
        for (const std::string& line : result.sequence)
            if (!line.starts_with("before ")) result.loaded.push_back(line);
        const std::string announcement = "Loader: loading ";
        for (const std::string& line : linesOf(testsupport::readHostFile(log).value_or(""))) {
            const size_t at = line.find(announcement);
            if (at == std::string::npos)
                result.log.push_back(line);
            else
                result.loading.push_back(line.substr(at + announcement.size()));
        }
        result.returned = linesOf(testsupport::readHostFile(returned).value_or(""));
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
        EXPECT_EQ(injection.loading, expectedPaths) << "each one announced before it loads";
    }
}

TEST_F(LoaderTest, LoadsInByteOrderOfTheFileNames) {
    for (const char* name : {"b", "a", "Zeta", "_under", "0first", "A", "aa"})
        addTweak(name);
    Injection injection = inject();
    const std::vector<std::string> order{"0first.dylib", "A.dylib",  "Zeta.dylib", "_under.dylib",
                                         "a.dylib",      "aa.dylib", "b.dylib"};
    EXPECT_EQ(injection.loaded, order);
    // The callback hears of each library before its initialiser runs, and of no other.
    std::vector<std::string> sequence;
    for (const std::string& name : order) {
        sequence.push_back("before " + name);
        sequence.push_back(name);
    }
    EXPECT_EQ(injection.sequence, sequence);
}

// The other tests write XML; this one shows that the loader also takes the binary form.
TEST_F(LoaderTest, ReadsBinaryFilters) {
    PropertyList filter = PropertyList::dictionary().set(
        "Filter",
        PropertyList::dictionary().set("Executables", PropertyList::array().append("SpringBoard")));
    auto bytes = filter.toBinary();
    ASSERT_TRUE(bytes);
    // Built from a pair of iterators, because binary data may hold zero bytes that would end a C
    // string.
    writeFile("Binary.plist", std::string(bytes->begin(), bytes->end()));
    addLibrary("Binary");
    EXPECT_EQ(inject().loaded, std::vector<std::string>{"Binary.dylib"});
}

// The probe library's bytes, and where its last loadable segment ends in them (0 when it has
// none).
const std::string& probeBytes() {
    // Read once and shared by all cases. A file that cannot be read gives an empty string, which
    // the size check in the test then catches.
    static const std::string bytes = testsupport::readHostFile(LOADER_PROBE).value_or("");
    return bytes;
}
// Finds the largest p_offset + p_filesz among the PT_LOAD headers, the first point at which
// cutting the file does no harm to a segment.
uint64_t loadableEnd(const std::string& elf) {
    if (elf.size() < sizeof(ElfW(Ehdr))) return 0;
    ElfW(Ehdr) header;
    // Copied out because the string's bytes need not be aligned for the header type; the program
    // headers below are copied for the same reason.
    std::memcpy(&header, elf.data(), sizeof header);
    uint64_t end = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        const uint64_t at = header.e_phoff + uint64_t(i) * sizeof(ElfW(Phdr));
        // A table that runs past the bytes gives 0 instead of an end worked out from half of the
        // headers.
        if (at + sizeof(ElfW(Phdr)) > elf.size()) return 0;
        ElfW(Phdr) ph;
        std::memcpy(&ph, elf.data() + at, sizeof ph);
        // The maximum is kept, so the order of the segments does not matter.
        if (ph.p_type == PT_LOAD) end = std::max<uint64_t>(end, ph.p_offset + ph.p_filesz);
    }
    return end;
}

// A library between two good ones that cannot be loaded: it is refused before dlopen with one
// line naming it and why, and the good ones on either side load. A root of its own per case.
struct BrokenLibrary {
    enum class Kind { File, Fifo, Directory };
    const char* name;
    Kind kind;
    // The file's bytes, made from the probe library's (a File only).
    std::string (*content)(const std::string& probe);
    // Text the log line must contain, not the whole line.
    const char* reason;
};

// Its name, for gtest's listing.
void PrintTo(const BrokenLibrary& c, std::ostream* out) {
    *out << c.name;
}

class BrokenLibraryTest : public LoaderTest, public ::testing::WithParamInterface<BrokenLibrary> {};

TEST_P(BrokenLibraryTest, IsRefusedBeforeDlopenWithOneLine) {
    const BrokenLibrary& c = GetParam();
    // Both sizes matter to the cases: the cuts at 40 and 64 bytes must really shorten the file,
    // and loadableEnd() - 1 would wrap round if the end were 0.
    ASSERT_GT(probeBytes().size(), 4096u);
    ASSERT_GT(loadableEnd(probeBytes()), 4096u);
    addTweak("Good");
    writeFile("Broken.plist", xmlFilter("Bundles", {"com.apple.springboard"}));
    const fs::path broken = directory / "Broken.dylib";
    switch (c.kind) {
    case BrokenLibrary::Kind::File:
        writeFile("Broken.dylib", c.content(probeBytes()));
        break;
    case BrokenLibrary::Kind::Fifo:
        // Nothing writes to this FIFO, so an ordinary blocking open for reading would wait for
        // ever and hang the child.
        ASSERT_EQ(::mkfifo(broken.c_str(), 0644), 0);
        break;
    case BrokenLibrary::Kind::Directory:
        fs::create_directory(broken);
        break;
    }
    addTweak("Later");
    Injection injection = inject();
    // Still 7: a bad library must cost the host a log line and not its life.
    EXPECT_EQ(injection.status, 7);
    EXPECT_EQ(injection.loaded, (std::vector<std::string>{"Good.dylib", "Later.dylib"}));
    // Exactly one line, and asserted because the next statement takes the first.
    ASSERT_EQ(injection.log.size(), 1u);
    const std::string& line = injection.log[0];
    // The device path directly followed by a colon, so the reason belongs to this library and the
    // host's own path is not shown in its place.
    EXPECT_NE(line.find(std::string(Loader::kDirectory) + "/Broken.dylib: "), std::string::npos)
        << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
}

using Kind = BrokenLibrary::Kind;
// If the last segment ended at byte 5000, "Truncated" would keep 4999, and the segment no longer
// fits. Forty bytes are fewer than an ELF header of either class, so that cut fails before the
// signature is looked at. A 64-bit header is 64 bytes long, so the next cut leaves it whole but
// takes away the program headers it points to, which counts as truncated. The empty and text files
// are also shorter than a header.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BrokenLibraryTest,
    ::testing::Values(
        // One byte short of the end of its last loadable segment.
        BrokenLibrary{"Truncated", Kind::File,
                      [](const std::string& p) { return p.substr(0, loadableEnd(p) - 1); },
                      "truncated"},
        BrokenLibrary{"CutInsideItsHeader", Kind::File,
                      [](const std::string& p) { return p.substr(0, 40); }, "not an ELF file"},
        BrokenLibrary{"CutAfterItsHeader", Kind::File,
                      [](const std::string& p) { return p.substr(0, 64); }, "truncated"},
        BrokenLibrary{"Fifo", Kind::Fifo, nullptr, "not a regular file"},
        BrokenLibrary{"Directory", Kind::Directory, nullptr, "not a regular file"},
        // e_machine, two bytes at offset 18: a library built for another processor.
        BrokenLibrary{"WrongMachine", Kind::File,
                      [](const std::string& p) {
                          std::string other = p;
                          // The new value must differ from the one this machine uses, so a 64-bit
                          // file with 62 gets 183 and every other gets 62.
                          const uint16_t machine = sizeof(void*) == 8 && other[18] == 62 ? 183 : 62;
                          // Copied in the host's own byte order, which is how the loader reads the
                          // field back.
                          std::memcpy(&other[18], &machine, sizeof machine);
                          return other;
                      },
                      "built for another machine"},
        BrokenLibrary{"TextFile", Kind::File,
                      [](const std::string&) { return std::string("this is not a shared object"); },
                      "not an ELF file"},
        BrokenLibrary{"EmptyFile", Kind::File, [](const std::string&) { return std::string(); },
                      "not an ELF file"}),
    [](const ::testing::TestParamInfo<BrokenLibrary>& info) {
        // gtest makes this part of the test's name, so each case needs a unique name of letters,
        // digits or underscores.
        return std::string(info.param.name);
    });

// Sets one link that leaves the root beside one that stays inside, and expects only the second to
// load.
TEST_F(LoaderTest, ALibraryLinkedOutOfTheRootIsNotLoaded) {
    // The link names a host path; inside the root (as on the device) it names nothing.
    const testsupport::TemporaryDirectory outside("loader-outside");
    // A sound library that the host itself could open, so nothing but the root keeps it from
    // loading.
    fs::copy_file(LOADER_PROBE, outside / "Outside.dylib");
    writeFile("Linked.plist", xmlFilter("Bundles", {"com.apple.springboard"}));
    fs::create_symlink(outside / "Outside.dylib", directory / "Linked.dylib");
    // A link that stays inside the root loads what it names there.
    addLibrary("Real");
    writeFile("Inside.plist", xmlFilter("Bundles", {"com.apple.springboard"}));
    // An absolute device path, which leads to Real.dylib only when it is resolved from the device
    // root.
    fs::create_symlink(std::string(Loader::kDirectory) + "/Real.dylib", directory / "Inside.dylib");
    Injection injection = inject();
    EXPECT_EQ(injection.status, 7);
    // The library is known by its real file, because dlopen gets the path with the links resolved.
    // Real.dylib has no filter of its own, so it can only have come in through the link.
    EXPECT_EQ(injection.loaded, std::vector<std::string>{"Real.dylib"});
    // The returned path keeps the name that belongs to the filter, not the one the link leads to.
    EXPECT_EQ(injection.returned,
              std::vector<std::string>{std::string(Loader::kDirectory) + "/Inside.dylib"});
    ASSERT_EQ(injection.log.size(), 1u);
    // Looked up from the device root, the link's target does not exist, hence the system's text
    // for a missing file.
    EXPECT_NE(injection.log[0].find("/Linked.dylib: No such file"), std::string::npos)
        << injection.log[0];
}

// Entries the loader cannot use beside ones it can: each is one line of the log, in the order of
// the file names, naming the file and why, and what can load still loads. A root of its own per
// case.
struct UnusableEntries {
    const char* name;
    // Puts the case's files into the fixture's directory; a plain function pointer, so the lambdas
    // in the table cannot capture anything.
    void (*plant)(LoaderTest& test);
    std::vector<std::string> loaded;
    // What each line of the log holds.
    std::vector<std::vector<std::string>> lines;
};

void PrintTo(const UnusableEntries& c, std::ostream* out) {
    *out << c.name;
}

class UnusableEntryTest : public LoaderTest,
                          public ::testing::WithParamInterface<UnusableEntries> {};

TEST_P(UnusableEntryTest, IsReportedOnOneLineAndTheRestLoads) {
    const UnusableEntries& c = GetParam();
    c.plant(*this);
    Injection injection = inject();
    EXPECT_EQ(injection.status, 7);
    EXPECT_EQ(injection.loaded, c.loaded);
    // Asserted, because the loop uses the same index for both lists.
    ASSERT_EQ(injection.log.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i)
        for (const std::string& part : c.lines[i])
            EXPECT_NE(injection.log[i].find(part), std::string::npos) << injection.log[i];
}

// Consumer stands alone in the first case, so nothing defines loaderTestProvided and dlopen
// refuses it; the symbol's name in the log shows that the linker's own reason was passed on. Log
// lines are expected in the byte order of the filters' names: Damaged before Empty, Folder before
// Pipe.
INSTANTIATE_TEST_SUITE_P(
    Entries, UnusableEntryTest,
    ::testing::Values(
        UnusableEntries{
            "UnresolvedLibraryWithTheLinkersReason",
            [](LoaderTest& t) { t.addTweak("Consumer", LOADER_CONSUMER); },
            {},
            {{std::string(Loader::kDirectory) + "/Consumer.dylib: ", "loaderTestProvided"}}},
        UnusableEntries{"FilterWithoutLibrary",
                        [](LoaderTest& t) {
                            // The filter matches the host, so the loader goes on to look for
                            // Orphan.dylib and finds nothing to open.
                            t.writeFile("Orphan.plist", xmlFilter("Executables", {"SpringBoard"}));
                            t.addTweak("Present");
                        },
                        {"Present.dylib"},
                        {{"/Orphan.dylib", "No such file"}}},
        UnusableEntries{"UnreadableFiltersAndTheirLibrariesNotLoaded",
                        [](LoaderTest& t) {
                            // The XML breaks off before its elements are closed. Like the empty
                            // filter below, it has a good library beside it, which would show in
                            // the list if a filter that cannot be read were taken as a match.
                            t.writeFile("Damaged.plist", "<plist><dict><key>Filter</key>");
                            t.addLibrary("Damaged");
                            t.writeFile("Empty.plist", "");
                            t.addLibrary("Empty");
                            t.addTweak("Fine");
                        },
                        {"Fine.dylib"},
                        {{"/Damaged.plist"}, {"/Empty.plist"}}},
        UnusableEntries{
            "FilterThatIsADirectoryOrAFifo",
            [](LoaderTest& t) {
                fs::create_directory(t.directory / "Folder.plist");
                t.addLibrary("Folder");
                // The loader looks at the filter's type before it reads it, so this FIFO is turned
                // down without waiting for a writer.
                ASSERT_EQ(::mkfifo((t.directory / "Pipe.plist").c_str(), 0644), 0);
                t.addLibrary("Pipe");
                t.addTweak("Fine");
            },
            {"Fine.dylib"},
            {{"/Folder.plist: it is a directory"}, {"/Pipe.plist: not a regular file"}}}),
    [](const ::testing::TestParamInfo<UnusableEntries>& info) {
        return std::string(info.param.name);
    });

// A tweak's library that it needs by name is found as the device's linker finds it, through the
// tweak's $ORIGIN run path, inside the root, and checked as the tweak is: one that is damaged or
// leads out of the root is never loaded, and the tweak with it.
TEST_F(LoaderTest, TheLibrariesATweakNeedsAreFoundAndCheckedInsideTheRoot) {
    enum class Needed { Present, Truncated, LinkedOut, Missing };
    struct Case {
        const char* name;
        Needed needed;
        std::vector<std::string> loaded;
        std::vector<std::string> logged; // what the one log line holds; empty: no line
    };
    const std::string lib = "/var/jb/Library/MobileSubstrate/lib";
    const Case cases[] = {
        {"present", Needed::Present, {"libloader_needed.so", "Dependent.dylib"}, {}},
        {"truncated",
         Needed::Truncated,
         {},
         {"/Dependent.dylib: " + lib + "/libloader_needed.so: truncated"}},
        {"a link out of the root",
         Needed::LinkedOut,
         {},
         {"/Dependent.dylib: ", "libloader_needed.so"}},
        {"missing", Needed::Missing, {}, {"/Dependent.dylib: ", "libloader_needed.so"}},
    };
    const fs::path needed = root / fs::path(lib).relative_path() / "libloader_needed.so";
    const std::string bytes = testsupport::readHostFile(LOADER_NEEDED).value_or("");
    ASSERT_GT(loadableEnd(bytes), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TemporaryDirectory outside("loader-outside");
        fs::copy_file(LOADER_NEEDED, outside / "libloader_needed.so");
        fs::remove_all(needed.parent_path());
        fs::create_directories(needed.parent_path());
        switch (c.needed) {
        case Needed::Present:
            fs::copy_file(LOADER_NEEDED, needed);
            break;
        case Needed::Truncated:
            writeFile("../lib/libloader_needed.so", bytes.substr(0, loadableEnd(bytes) - 1));
            break;
        case Needed::LinkedOut:
            fs::create_symlink(outside / "libloader_needed.so", needed);
            break;
        case Needed::Missing:
            break;
        }
        fs::remove(directory / "Dependent.dylib");
        addTweak("Dependent", LOADER_DEPENDENT);
        const std::vector<std::string> before = testsupport::listHostTree(outside.path());
        Injection injection = inject();
        EXPECT_EQ(injection.status, 7);
        EXPECT_EQ(injection.loaded, c.loaded);
        ASSERT_EQ(injection.log.size(), c.logged.empty() ? 0u : 1u);
        for (const std::string& part : c.logged)
            EXPECT_NE(injection.log[0].find(part), std::string::npos) << injection.log[0];
        EXPECT_EQ(testsupport::listHostTree(outside.path()), before);
    }
}

TEST_F(LoaderTest, LaterLibrariesSeeTheSymbolsOfEarlierOnes) {
    // RTLD_GLOBAL: "B-Consumer" resolves a symbol of "A-Provider" when it loads. In the other
    // order the consumer is loaded first, its symbol is unresolved, and RTLD_NOW refuses it
    // cleanly instead of crashing the host later.
    addTweak("A-Provider", LOADER_PROVIDER);
    // Loads second because of its name, when the provider's symbols are already visible to the
    // whole process.
    addTweak("B-Consumer", LOADER_CONSUMER);
    Injection ordered = inject();
    EXPECT_EQ(ordered.loaded, (std::vector<std::string>{"A-Provider.dylib", "B-Consumer.dylib"}));
    EXPECT_TRUE(ordered.log.empty()) << ordered.log.front();

    // Filter and library are paired by base name, so both must be renamed. C sorts after B, which
    // puts the consumer first.
    fs::rename(directory / "A-Provider.plist", directory / "C-Provider.plist");
    fs::rename(directory / "A-Provider.dylib", directory / "C-Provider.dylib");
    // A new child, so the provider loaded by the first injection is not there to help.
    Injection reversed = inject();
    EXPECT_EQ(reversed.status, 7);
    // The refused consumer does not stop the provider behind it from loading.
    EXPECT_EQ(reversed.loaded, std::vector<std::string>{"C-Provider.dylib"});
    ASSERT_EQ(reversed.log.size(), 1u);
    EXPECT_NE(reversed.log[0].find("loaderTestProvided"), std::string::npos) << reversed.log[0];
}

TEST_F(LoaderTest, NothingToLoadIsQuiet) {
    // A tweak that would load in the normal way, so the silence below comes from the missing root
    // and not from an empty directory.
    addTweak("Tweak");
    Injection noRoot = inject("com.apple.springboard", "SpringBoard", false);
    EXPECT_EQ(noRoot.status, 7);
    EXPECT_TRUE(noRoot.loaded.empty());
    EXPECT_TRUE(noRoot.log.empty());

    // Now the root is set but the directory is gone. Only that directory is removed, since
    // inject() still keeps its own files at the top of the root.
    fs::remove_all(directory);
    Injection noDirectory = inject();
    EXPECT_EQ(noDirectory.status, 7);
    EXPECT_TRUE(noDirectory.loaded.empty());
    EXPECT_TRUE(noDirectory.log.empty());
}

} // namespace
