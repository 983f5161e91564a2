// Cached dispatch: objc_msgSend against a C++ virtual call and against the GNU Objective-C
// runtime (objc_msg_lookup, then the call). The GNU runtime exports the same C names as ours, so
// it is loaded into its own link-map namespace with dlmopen and reached through dlsym alone.
// Ours and GNU's run in turns within each iteration (a batch of calls each, alternating which
// goes first), so that both see the same machine; the ratio of the summed times is printed.
// Both methods are the same plain function, so the ratio is dispatch against dispatch (a
// virtual member behind its trampoline would add a second indirect call to ours alone).
#include <objc/message.h>

#include "Comparison.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>

namespace {

class BenchTarget : public NSObject {
    OBJC_CLASS(BenchTarget, NSObject)
    virtual int64_t tick(int64_t x) { return x + 1; }
};

// The method body GNU's side calls too, so that the comparison sees dispatch alone.
int64_t plainTick(BenchTarget*, SEL, int64_t x) {
    return x + 1;
}

} // namespace

OBJC_IMPLEMENT_WITH_METHODS(BenchTarget)
void BenchTarget::objcMethods(Class cls) {
    objc::addMethod<&BenchTarget::tick>(cls, "tick:");
    class_addMethod(cls, sel_registerName("plainTick:"), objc::imp(&plainTick),
                    objc::typesOf(&plainTick));
}

namespace {

void record(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations());
}

void BM_ObjcMsgSend(benchmark::State& state) {
    Ref<BenchTarget> obj = BenchTarget::alloc()->init();
    SEL sel = sel_registerName("tick:");
    int64_t x = 0;
    for (auto _ : state) {
        x = objc_msgSend<int64_t>(obj, sel, x);
        benchmark::DoNotOptimize(x);
    }
    record(state);
}

void BM_CppVirtual(benchmark::State& state) {
    Ref<BenchTarget> obj = BenchTarget::alloc()->init();
    BenchTarget* volatile target = obj.get();
    int64_t x = 0;
    for (auto _ : state) {
        x = target->tick(x);
        benchmark::DoNotOptimize(x);
    }
    record(state);
}

// The GNU runtime, reached by name only.
struct Gnu {
    using Cls = void*;
    using Sel = void*;
    using Imp = int64_t (*)(void*, Sel, int64_t);
    Cls (*allocateClassPair)(Cls, const char*, size_t);
    void (*registerClassPair)(Cls);
    bool (*addMethod)(Cls, Sel, void*, const char*);
    Sel (*registerName)(const char*);
    void* (*createInstance)(Cls, size_t);
    void* (*msgLookup)(void*, Sel);
    void* instance = nullptr;
    Sel sel = nullptr;
    bool ok = false;
};

int64_t gnuTick(void*, void*, int64_t x) {
    return x + 1;
}

Gnu& gnu() {
    static Gnu g = [] {
        Gnu r{};
        void* h = dlmopen(LM_ID_NEWLM, "libobjc.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "GNU runtime not available: %s\n", dlerror());
            return r;
        }
        auto sym = [&](const char* n) { return dlsym(h, n); };
        r.allocateClassPair =
            reinterpret_cast<decltype(r.allocateClassPair)>(sym("objc_allocateClassPair"));
        r.registerClassPair =
            reinterpret_cast<decltype(r.registerClassPair)>(sym("objc_registerClassPair"));
        r.addMethod = reinterpret_cast<decltype(r.addMethod)>(sym("class_addMethod"));
        r.registerName = reinterpret_cast<decltype(r.registerName)>(sym("sel_registerName"));
        r.createInstance =
            reinterpret_cast<decltype(r.createInstance)>(sym("class_createInstance"));
        r.msgLookup = reinterpret_cast<decltype(r.msgLookup)>(sym("objc_msg_lookup"));
        if (!r.allocateClassPair || !r.registerClassPair || !r.addMethod || !r.registerName ||
            !r.createInstance || !r.msgLookup)
            return r;
        Gnu::Cls cls = r.allocateClassPair(nullptr, "GnuBenchTarget", 0);
        r.sel = r.registerName("tick:");
        r.addMethod(cls, r.sel, reinterpret_cast<void*>(&gnuTick), "q@:q");
        r.registerClassPair(cls);
        r.instance = r.createInstance(cls, 0);
        r.ok = r.instance != nullptr;
        return r;
    }();
    return g;
}

// Calls per turn: enough that the clock's own cost is lost in them.
constexpr int kBatch = 20000;

void BM_ObjcMsgSendVsGnu(benchmark::State& state) {
    Gnu& g = gnu();
    if (!g.ok) {
        state.SkipWithError("GNU runtime not available");
        return;
    }
    Ref<BenchTarget> obj = BenchTarget::alloc()->init();
    SEL sel = sel_registerName("plainTick:");
    int64_t x = 0;
    bench::compareMicroseconds(
        state, "cached objc_msgSend vs GNU objc_msg_lookup + call", 1.2,
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                x = objc_msgSend<int64_t>(obj, sel, x);
                benchmark::DoNotOptimize(x);
            }
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                auto imp = reinterpret_cast<Gnu::Imp>(g.msgLookup(g.instance, g.sel));
                x = imp(g.instance, g.sel, x);
                benchmark::DoNotOptimize(x);
            }
        },
        bench::Ratio::OfSums);
    state.counters["ours_ns_per_call"] = state.counters["ours_us"] * 1e3 / kBatch;
    state.counters["gnu_ns_per_call"] = state.counters["reference_us"] * 1e3 / kBatch;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_ObjcMsgSend", BM_ObjcMsgSend);
    benchmark::RegisterBenchmark("BM_CppVirtual", BM_CppVirtual);
    benchmark::RegisterBenchmark("objc/msgsend_vs_gnu", BM_ObjcMsgSendVsGnu)->MinTime(1.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printComparisons();
}
