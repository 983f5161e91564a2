/*
 * Builds a device root, or refreshes an existing one, from a staged image and a set of packages.
 * install() first checks the paths and packages, then creates the root, saves its marker, copies
 * the stage, fills in folders and default data, and runs the package installs last. Paths owned by
 * a package are left out of the stage copy and come from the package instead. Existing user data
 * survives a repeated install, while other staged files are written again.
 */
#include "DeviceInstaller.h"

#include "DeviceFiles.h"
#include "DeviceMarker.h"
#include "DevicePackages.h"
#include "PhotoLibrary.h"
#include "RootPath.h"
#include "SimError.h"

#include <Foundation/Preferences.h>
#include <Preferences/PreferenceLoaderEntry.h>
#include <SpringBoard/SBIconState.h>
#include <shared/LumioraContract.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace fs = std::filesystem;

namespace lumsim {

namespace {

// Device folders (relative to the root) that hold the user's data rather than programs.
constexpr std::array<std::string_view, 2> kUserDataFolders = {
    "var/mobile", std::string_view(lumiora::kWallpaperDirectory).substr(1)};

// Takes paths without a leading slash, which is why the wallpaper folder's first character is cut
// off in the table above. "var/mobile" and "var/mobile/x" match; "var/mobile2" does not, because
// the character at index 10 is not a slash. That index is valid: a text equal to the folder has
// already matched.
bool isUserData(const fs::path& relative) {
    std::string text = relative.generic_string();
    for (std::string_view folder : kUserDataFolders)
        if (text == folder || (text.starts_with(folder) && text[folder.size()] == '/')) return true;
    return false;
}

// Compares whole path components, so /a/stage2 is not inside /a/stage, as a plain text prefix test
// would claim. A path counts as inside itself.
bool isInside(const fs::path& inner, const fs::path& outer) {
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

} // namespace

DeviceInstaller::DeviceInstaller(fs::path stage, fs::path packages, fs::path root)
    : _stage(std::move(stage)), _packages(std::move(packages)), _root(absoluteRoot(root)) {}

void DeviceInstaller::createRoot() const {
    std::error_code error;
    fs::create_directories(_root, error);
    if (error) throw SimError("cannot create " + _root.string() + ": " + error.message());
}

void DeviceInstaller::checkRoot() const {
    std::error_code error;
    if (!fs::is_directory(_stage, error))
        throw SimError("no staged device image at " + _stage.string() + " (build the project)",
                       SimError::kUsage);
    // Resolves links and ".." so that two spellings of one place compare equal; the weak form also
    // accepts a root that does not exist yet.
    fs::path stage = fs::weakly_canonical(_stage, error);
    fs::path root = fs::weakly_canonical(_root, error);
    // With the root inside the stage, the copy would walk into the files it is writing.
    if (isInside(root, stage))
        throw SimError("the root " + _root.string() + " lies inside the staged image " +
                           _stage.string(),
                       SimError::kUsage);
    if (!fs::exists(_root, error)) return;
    if (!fs::is_directory(_root, error))
        throw SimError(_root.string() + " is not a directory", SimError::kUsage);
    // An empty folder may become a root. A folder with content needs the marker, which keeps a
    // mistyped path from being filled with device files.
    if (!DeviceMarker::existsIn(_root) && !fs::is_empty(_root, error))
        throw SimError(_root.string() + " is not a device root: it is not empty and has no " +
                           DeviceMarker::kFileName,
                       SimError::kUsage);
    // The result is not kept: if loading throws, the install ends here, before anything is
    // changed.
    if (DeviceMarker::existsIn(_root)) DeviceMarker::load(_root);
}

void DeviceInstaller::copyStage(const DeviceFiles& device,
                                const std::set<std::string>& packaged) const {
    std::error_code error;
    fs::recursive_directory_iterator entries(_stage, error);
    if (error) throw SimError("cannot read " + _stage.string() + ": " + error.message());
    // The walk reaches a directory before its contents and does not descend through links to
    // directories.
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) throw SimError("cannot read " + _stage.string() + ": " + error.message());
        const fs::directory_entry& entry = *it;
        fs::path relative = entry.path().lexically_relative(_stage);
        const std::string devicePath = "/" + relative.generic_string();
        // Skips this entry alone; the contents of a packaged directory are still visited and
        // tested one by one.
        if (packaged.contains(devicePath)) continue;
        // Describes the entry itself and not what it points to, so a link to a directory takes the
        // link branch below.
        fs::file_status status = entry.symlink_status(error);
        if (fs::is_directory(status)) {
            device.createDirectories(devicePath);
        } else if (fs::is_symlink(status)) {
            // The stage links libraries by relative names; keep the link, not a copy.
            if (isUserData(relative) && device.exists(devicePath)) continue;
            fs::path link = fs::read_symlink(entry.path(), error);
            if (error)
                throw SimError("cannot read " + entry.path().string() + ": " + error.message());
            device.link(devicePath, link);
        } else if (fs::is_regular_file(status)) {
            // Keeps what the user changed since an earlier install. Program files do not pass this
            // test and are copied again each time.
            if (isUserData(relative) && device.exists(devicePath)) continue;
            device.copy(entry.path(), devicePath);
        }
    }
}

void DeviceInstaller::install(int pages, const std::optional<UIScreenProfile>& screen) const {
    checkRoot();
    std::vector<fs::path> debs;
    std::set<std::string> packaged;
    // Every package is found and listed before the root is created, so a missing one ends the
    // install with the root untouched.
    for (const std::string& package : DevicePackages::shippedPackages()) {
        fs::path deb = DevicePackages::packageFile(_packages, package);
        std::error_code error;
        if (!fs::is_regular_file(deb, error))
            throw SimError("no package " + deb.string() + " (build the project)", SimError::kUsage);
        for (std::string& path : DevicePackages::contents(deb))
            packaged.insert(std::move(path));
        debs.push_back(std::move(deb));
    }
    createRoot();
    // Opens the root directory, so createRoot() has to come first.
    const DeviceFiles device(_root);
    // The marker goes first: a root whose install stopped halfway is still ours to redo.
    DeviceMarker marker;
    if (DeviceMarker::existsIn(_root)) marker = DeviceMarker::load(_root);
    // Without a screen argument, the one in an existing marker stays in force.
    if (screen) marker.screen = *screen;
    marker.save(device);

    copyStage(device, packaged);

    device.createDirectories(lumiora::kWallpaperDirectory);
    device.createDirectories(Preferences::kDirectory);
    // Where settings panes add their entries to the Settings app.
    device.createDirectories(PreferenceLoaderEntry::kDirectory);
    // pages has an effect only when no icon state exists by now, either from an earlier install or
    // from the stage; otherwise the present layout is kept.
    if (!device.exists(SBIconState::kDefaultPath)) {
        const std::optional<PropertyList::Bytes> iconState = SBIconState::stock(pages).encoded();
        if (!iconState) throw SimError("cannot encode the icon state");
        device.write(SBIconState::kDefaultPath, *iconState);
    }
    device.createDirectories(PhotoLibrary::kDevicePath);
    PhotoLibrary::generate(device);

    const DevicePackages packages(_root);
    packages.prepare(device);
    // The first package gets a run of its own, and the others follow together once it has
    // returned. For A, B, C the runs are "--install A" and "--install B C", so the order of
    // shippedPackages() matters, and front() needs that list to be non-empty.
    packages.run({"--install", debs.front().string()});
    std::vector<std::string> rest = {"--install"};
    for (size_t i = 1; i < debs.size(); ++i)
        rest.push_back(debs[i].string());
    packages.run(rest);
}

} // namespace lumsim
