// PreferenceBundle: a settings bundle as the Settings app loads it when its pane is opened.
//
// The bundle's Info.plist names its executable (CFBundleExecutable, a file name inside the
// bundle) and its principal class (NSPrincipalClass). Loading loads the executable as a tweak is
// loaded (DeviceLibrary: opened inside the device root, refused without blocking when it is a
// FIFO, a link out of the root, not an ELF shared object for this machine or truncated, and
// dlopened by the descriptor that was checked, RTLD_NOW | RTLD_GLOBAL), which registers the
// bundle's classes with the runtime, and looks the principal class up by name (objc_getClass). A
// bundle is loaded once per process: later calls answer what the first found, failure included.
// Main thread only.
#pragma once

#include <UIKit/UIViewController.h>
#include <objc/Ref.h>
#include <objc/runtime.h>

#include <string>

class PreferenceBundle {
public:
    // What loading the bundle at a device path gave.
    struct Loaded {
        // The principal class, a UIViewController subclass; nullptr when loading failed.
        Class principalClass = nullptr;
        // Why it failed: one line naming the bundle; empty on success.
        std::string error;
    };

    PreferenceBundle() = delete;

    // Loads the bundle at `bundlePath` on the first call for that path.
    static const Loaded& load(const std::string& bundlePath);

    // A new instance of the bundle's principal class, made by name as the device does
    // (class_createInstance, then "init" through objc_msgSend), or nil with `error` (when given)
    // set to the reason: the bundle did not load, or "init" gave nil.
    static Ref<UIViewController> instantiatePrincipalClass(const std::string& bundlePath,
                                                           std::string* error = nullptr);
};
