// Preferences, the Settings app's host: argv[0] is its device path; it is driven through its
// control channel on stdin and stdout.
#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/RendererScreenshots.h>
#include <Preferences/PreferencesHost.h>
#include <loader/Loader.h>

#include <iostream>

int main() {
    PreferencesHost::registerClasses();
    // What the filters name is injected here as into every process; before the list is read, so
    // a hook sees the Settings app being built.
    Loader::injectInto(PreferencesHost::kBundleIdentifier, PreferencesHost::kExecutableName);
    PreferencesHost host;
    host.launch();

    HostRunLoop loop(host.window());
    ControlChannel channel(loop);
    host.registerCommands(channel);
    channel.setScreenshotWriter(RendererScreenshots::writer());
    return loop.run(std::cin, std::cout, channel);
}
