// sbreload: asks the running device session to respring (end SpringBoard and start it again, so
// that tweaks load anew), as a package's postinst does on a device. The device is the one named
// by DEVICE_ROOT. Does nothing, successfully, when no session runs there.
//
//   DEVICE_ROOT=/tmp/device /tmp/device/var/jb/usr/bin/sbreload

#include "SessionSocket.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace {

// A respring waits for SpringBoard to quit (5 s at most) and the new one to answer.
constexpr int kAnswerSeconds = 30;

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fputs("usage: sbreload\n"
                   "Resprings the running device of DEVICE_ROOT; nothing when none runs.\n",
                   argc == 2 && std::string(argv[1]) == "--help" ? stdout : stderr);
        return argc == 2 && std::string(argv[1]) == "--help" ? 0 : 2;
    }
    const char* root = std::getenv("DEVICE_ROOT");
    std::string error;
    std::optional<std::string> answer = lumsim::SessionSocket::request(
        root && *root ? root : "/", R"({"cmd":"respring"})", kAnswerSeconds, error);
    if (!answer) {
        if (error.empty()) return 0;
        std::fprintf(stderr, "sbreload: %s\n", error.c_str());
        return 1;
    }
    nlohmann::json reply = nlohmann::json::parse(*answer, nullptr, false);
    if (reply.is_object() && reply.value("ok", false)) return 0;
    std::fprintf(stderr, "sbreload: the device session refused: %s\n", answer->c_str());
    return 1;
}
