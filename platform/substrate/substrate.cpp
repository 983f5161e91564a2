#include "substrate.h"

extern "C" void MSHookMessageEx(Class _class, SEL message, IMP hook, IMP* result) {
    Method method = _class && message && hook ? class_getInstanceMethod(_class, message) : nullptr;
    if (!method) {
        if (result) *result = nullptr;
        return;
    }
    IMP previous = method_getImplementation(method);
    // The slot is filled before the hook can run, so a call racing the installation finds it.
    if (result) *result = previous;
    if (class_addMethod(_class, message, hook, method_getTypeEncoding(method))) return;
    // _class implements it itself: swap in place, and hand on whatever was really replaced.
    IMP replaced = method_setImplementation(method, hook);
    if (result) *result = replaced;
}
