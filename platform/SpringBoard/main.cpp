// SpringBoard, the home-screen host: argv[0] is its device path; it is driven through its
// control channel on stdin and stdout.
#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/RendererScreenshots.h>
#include <SpringBoard/SpringBoardHost.h>
#include <loader/Loader.h>

#include <iostream>

int main() {
    SpringBoardHost::registerClasses();
    SpringBoardHost host;
    // Tweaks load once SpringBoard's classes exist and before anything is shown, so their hooks
    // see the first layout and the first appearance.
    Loader::injectInto(SpringBoardHost::kBundleIdentifier, SpringBoardHost::kExecutableName);
    host.launch();

    HostRunLoop loop(host.window());
    ControlChannel channel(loop);
    host.registerCommands(channel);
    channel.setScreenshotWriter(RendererScreenshots::writer());
    return loop.run(std::cin, std::cout, channel);
}
