#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumsim {

class DeviceFiles;

// The device's own package database, worked on by the machine's real dpkg (`lumiora-sim dpkg`
// and the packages step of `lumiora-sim install`).
//
// The database lies where a rootless device keeps it, /var/jb/var/lib/dpkg, and dpkg's log at
// /var/jb/var/log/dpkg.log. dpkg runs with --instdir on the root and --admindir on that database,
// with maintainer scripts run without chroot (they find the root in DPKG_ROOT) and without
// asking for root privileges (files are unpacked as the caller). The device's architecture,
// iphoneos-arm64, is added to the database as one dpkg may install.
class DevicePackages {
public:
    static constexpr const char* kAdminDirectory = "/var/jb/var/lib/dpkg";
    static constexpr const char* kLogFile = "/var/jb/var/log/dpkg.log";
    static constexpr const char* kArchitecture = "iphoneos-arm64";
    // The package that provides mobilesubstrate and preferenceloader.
    static constexpr const char* kBasePackage = "lumiora-sim-base";

    // The packages install puts on a device, in the order it installs them: the base, then
    // what depends on it.
    static const std::vector<std::string>& shippedPackages();

    // The .deb of `package` as this build made it, in `directory` (build/<preset>/packages).
    static std::filesystem::path packageFile(const std::filesystem::path& directory,
                                             const std::string& package);

    // The device paths ("/var/jb/...") of the files and links `deb` holds, folders left out.
    // Throws SimError (kFailure) when dpkg-deb cannot read it.
    static std::vector<std::string> contents(const std::filesystem::path& deb);

    explicit DevicePackages(std::filesystem::path root);

    // Makes the database when it is missing: its folders, an empty status file and the
    // device's architecture. Throws SimError (kFailure) when that fails.
    void prepare(const DeviceFiles& device) const;

    // dpkg's whole command line on this root: the program, the device options, `arguments`.
    std::vector<std::string> commandLine(const std::vector<std::string>& arguments) const;

    // Runs dpkg with `arguments`; its output is ours. Throws SimError (kFailure) naming its exit
    // status when it fails, and SimError (kUsage) before dpkg runs when PackageCheck refuses the
    // device or a package to install.
    void run(const std::vector<std::string>& arguments) const;

    // Replaces this process with dpkg on this root; its output and exit status are dpkg's.
    // Returns only by throwing: SimError (kUsage) when PackageCheck refuses the device or a
    // package to install (nothing is written then), SimError (kFailure) when dpkg cannot be run.
    [[noreturn]] void exec(const std::vector<std::string>& arguments) const;

private:
    void refuseWhatLeavesTheRoot(const std::vector<std::string>& arguments) const;

    std::filesystem::path _root;
};

} // namespace lumsim
