#pragma once

#include <UIKit/UIScreenProfile.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace lumsim {

class DeviceFiles;

// Lays out a device root from the staged device image and the packages (`lumiora-sim install`).
//
// Program files of the platform (everything in the stage outside the user's data and the
// packages) are copied over the root on every install, each replaced atomically so that a running
// host keeps its mapped files. The user's data is created only when missing and never overwritten:
// the preferences
// (/var/mobile/...), the wallpapers (/var/NUV/Zentrova/Lumiora), the icon state and the photo
// library, and a stage file that falls inside them seeds it only when absent. Everything inside
// the root is written through DeviceFiles: a symbolic link in the root resolves inside it, as on
// the device, so an install never writes outside the root. Then the device's dpkg installs the
// packages (DevicePackages::shippedPackages, from `packages`) into its own database, the base
// first: their files come from the packages only.
class DeviceInstaller {
public:
    // `stage` is the staged device image, `packages` the folder of the built .deb files, `root`
    // the device root to lay out (made absolute).
    DeviceInstaller(std::filesystem::path stage, std::filesystem::path packages,
                    std::filesystem::path root);

    // Installs or refreshes the root. `pages` is used only for a new icon state; `screen`,
    // when given, replaces the profile in the marker (a new root gets the default one).
    // Throws SimError: kUsage when the stage is missing, the root is a file, lies inside the
    // stage, or is a non-empty directory without a marker (a foreign directory is never
    // written to), or a package is missing; kFailure when copying, writing or dpkg fails.
    void install(int pages, const std::optional<UIScreenProfile>& screen) const;

private:
    void checkRoot() const;
    void createRoot() const;
    // The stage's files, but those in `packaged` (device paths).
    void copyStage(const DeviceFiles& device, const std::set<std::string>& packaged) const;

    std::filesystem::path _stage;
    std::filesystem::path _packages;
    std::filesystem::path _root;
};

} // namespace lumsim
