// The library's two load-time initialisers, run by the dynamic loader in this order in every
// process the tweak is injected into.
#include "Tweak.h"

__attribute__((constructor(101))) static void InitPageCountHook() {
    lumiora::InitPageCountHook();
}

__attribute__((constructor(102))) static void InitTweak() {
    lumiora::InitTweak();
}
