// The hooking library's C surface.
//
// MSHookMessageEx replaces the implementation of an instance method:
// - where `_class` itself implements `message`, its implementation is replaced;
// - where it only inherits it, an override is added to `_class` alone (the superclass keeps its
//   own implementation);
// - where no class in the chain implements it, nothing is installed.
// Before it returns, *result (when result is not null) holds the implementation that was in force
// for `_class` just before, or null when there was none. The replacement calls it with the same
// receiver, selector and arguments to run the original. Hooking one method twice chains: each
// replacement calls the one installed before it. Hooks are never removed.
// May be called from any thread; dispatch on other threads sees either implementation.
#pragma once

#include <objc/runtime.h>

extern "C" void MSHookMessageEx(Class _class, SEL message, IMP hook, IMP* result);
