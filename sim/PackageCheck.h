#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumsim {

// What `lumiora-sim dpkg` (and install's packages step) refuses before the machine's dpkg runs on
// a device root. The host's dpkg writes with host paths under --instdir: it follows a symbolic
// link as the host does, so a link on its way, shipped by a package or already in the device,
// could lead it out of the root, and a member's own name could too. So, before dpkg runs:
//
// - the device: its package database folder (/var/jb/var/lib/dpkg), its log's folder and each
//   top folder of the root must stay inside the root when the host follows them;
// - each package to install or unpack, listed through `dpkg-deb --fsys-tarfile` and read with
//   libarchive: no member may have an absolute name, climb with "..", be a device node, be a
//   hard link to such a name, or lie under a folder that the host would follow out of the root
//   (a link shipped earlier in the same package, or one already in the device). A link member
//   itself may name any target: the device resolves it inside the root.
//
// Each refusal throws SimError (kUsage) with one line naming the package, the member and why;
// nothing has been written then. dpkg's own checks still run after these.
class PackageCheck {
public:
    // On the device root `root` (an absolute host path).
    explicit PackageCheck(std::filesystem::path root);

    // Throws SimError (kUsage) when the package database, its log's folder or a top folder of
    // the root is a link out of it.
    void checkDevice() const;

    // Throws SimError (kUsage) at the first member of the package file `deb` that dpkg would
    // write outside the root, and when dpkg-deb or libarchive cannot read it whole.
    void checkPackage(const std::filesystem::path& deb) const;

    // The package files that dpkg `arguments` install or unpack (-i, --install, --unpack): the
    // arguments that are not options; empty for other actions. Throws SimError (kUsage) for a
    // recursive install (-R), whose packages are not named.
    static std::vector<std::string> packagesToInstall(const std::vector<std::string>& arguments);

private:
    std::filesystem::path _root;
};

} // namespace lumsim
