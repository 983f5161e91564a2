// Loads the tweak library the way the loader does (dlopen) into a process whose first argument
// is the path under test, and prints what the load did:
//   hook <class> <selector>      each MSHookMessageEx call, in order
//   enabled <0|1>                the switch as the tweak read it
//   added <selector> <types>     each method SBRootFolderController answers afterwards
// The library comes from $LUMIORA_DYLIB, so the process may have no arguments at all.
#include <objc/runtime.h>
#include <substrate/substrate.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

// Interposes the hooking library to see the order of the installations, then hands on.
extern "C" void MSHookMessageEx(Class cls, SEL sel, IMP hook, IMP* result) {
    std::printf("hook %s %s\n", class_getName(cls), sel_getName(sel));
    using Real = void (*)(Class, SEL, IMP, IMP*);
    // The tweak's own dependency, already loaded by the time its initialisers run.
    static void* substrate = dlopen("libsubstrate.dylib", RTLD_NOW | RTLD_NOLOAD);
    static Real real =
        substrate ? reinterpret_cast<Real>(dlsym(substrate, "MSHookMessageEx")) : nullptr;
    if (!real) {
        std::printf("no hooking library\n");
        std::exit(3);
    }
    real(cls, sel, hook, result);
}

int main() {
    const char* dylib = std::getenv("LUMIORA_DYLIB");
    void* handle = dylib ? dlopen(dylib, RTLD_NOW | RTLD_GLOBAL) : nullptr;
    if (!handle) {
        std::printf("load failed %s\n", dlerror());
        return 2;
    }
    auto* enabled = static_cast<bool*>(dlsym(handle, "_ZN7lumiora12tweakEnabledE"));
    std::printf("enabled %d\n", enabled && *enabled ? 1 : 0);
    if (Class controller = objc_getClass("SBRootFolderController"))
        for (const char* name : {"containsImage:", "customPageAdded", "setCustomPageAdded:"})
            if (Method m = class_getInstanceMethod(controller, sel_registerName(name)))
                std::printf("added %s %s\n", name, method_getTypeEncoding(m));
    return 0;
}
