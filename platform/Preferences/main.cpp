// Preferences, the Settings app's host: argv[0] is its device path; it is driven through its
// control channel, started on stdin and stdout and moved to descriptors of its own at once.
#include <Foundation/NSLog.h>
#include <HostKit/ControlChannel.h>
#include <HostKit/DeviceSessionLink.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/PrivateChannel.h>
#include <HostKit/RendererScreenshots.h>
#include <Preferences/PreferencesHost.h>
#include <loader/Loader.h>

int main() {
    PrivateChannel::take(PreferencesHost::kExecutableName);
    PreferencesHost::registerClasses();
    // What the filters name is injected here as into every process; before the list is read, so
    // a hook sees the Settings app being built. Nothing in safe mode, as on the device.
    if (DeviceSessionLink::isSafeMode())
        NSLog("Preferences: safe mode, no tweaks injected");
    else
        Loader::injectInto(PreferencesHost::kBundleIdentifier, PreferencesHost::kExecutableName,
                           PrivateChannel::announceLoading);
    PrivateChannel::announceLoading({});
    PreferencesHost host;
    host.launch();

    HostRunLoop loop(host.window());
    ControlChannel channel(loop);
    host.registerCommands(channel);
    channel.setScreenshotWriter(RendererScreenshots::writer());
    return channel.serve(PrivateChannel::input(), PrivateChannel::output());
}
