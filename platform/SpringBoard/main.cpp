// SpringBoard, the home-screen host: argv[0] is its device path; it is driven through its
// control channel, started on stdin and stdout and moved to descriptors of its own at once.
#include <Foundation/NSLog.h>
#include <HostKit/ControlChannel.h>
#include <HostKit/DeviceSessionLink.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/PrivateChannel.h>
#include <HostKit/RendererScreenshots.h>
#include <SpringBoard/SpringBoardHost.h>
#include <loader/Loader.h>

#include <string>

int main() {
    PrivateChannel::take(SpringBoardHost::kExecutableName);
    SpringBoardHost::registerClasses();
    SpringBoardHost host;
    // Tweaks load once SpringBoard's classes exist and before anything is shown, so their hooks
    // see the first layout and the first appearance. Safe mode is the way back from a tweak
    // that kills SpringBoard at its start: nothing is loaded.
    const bool safeMode = DeviceSessionLink::isSafeMode();
    if (safeMode)
        NSLog("SpringBoard: safe mode, no tweaks injected");
    else
        Loader::injectInto(SpringBoardHost::kBundleIdentifier, SpringBoardHost::kExecutableName,
                           PrivateChannel::announceLoading);
    PrivateChannel::announceLoading({});
    host.launch();
    if (safeMode)
        host.showSafeModeBanner(std::string(DeviceSessionLink::safeModeLibrary()),
                                std::string(DeviceSessionLink::safeModeHost()));

    HostRunLoop loop(host.window());
    ControlChannel channel(loop);
    host.registerCommands(channel);
    host.watchDayChanges(loop);
    channel.setScreenshotWriter(RendererScreenshots::writer());
    return channel.serve(PrivateChannel::input(), PrivateChannel::output());
}
