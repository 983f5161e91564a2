/*
 * Keeps the process-wide tables of classes, selectors and type strings, and finds the
 * implementation for a selector by walking the superclass chain. A dispatch that misses the
 * per-class cache lands in lookupSlow, which takes the runtime lock, finds the method and
 * publishes a new cache table stamped with the current epoch. Adding a method or replacing an
 * implementation runs under the same lock and moves the epoch on, so entries cached earlier are
 * not carried into new tables. Selectors and type strings have mutexes of their own.
 */
#include <objc/NSObject.h>
#include <objc/cache.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct objc_selector {
    std::string name;
};

struct objc_method {
    SEL name;
    // Atomic because method_getImplementation reads it without the runtime lock while
    // method_setImplementation may be swapping it.
    std::atomic<IMP> imp;
    const char* types;
};

using objc::detail::Cache;
using objc::detail::CacheEntry;
using objc::detail::cacheSlot;

struct objc_class : objc::detail::ClassHead {
    std::string name;
    Class superclass = nullptr;
    id (*factory)() = nullptr;
    // Holds only what this class itself implements; inherited methods are found through
    // `superclass`. Selectors are interned, so the pointer serves as the key.
    std::unordered_map<SEL, objc_method*> methods; // guarded by the runtime lock
};

namespace {

struct Runtime {
    std::shared_mutex lock; // classes and method tables
    std::unordered_map<std::string, Class> classes;
    // Owns every cache table ever published. A replaced table stays here because another thread
    // may still be reading it.
    std::vector<std::unique_ptr<const Cache>> retired;

    std::mutex selectorLock;
    std::unordered_map<std::string, SEL> selectors;

    std::mutex typesLock;
    std::unordered_set<std::string> types;
};

Runtime& rt() {
    static Runtime* r = new Runtime; // never destroyed: classes outlive static destructors
    return *r;
}

// The _locked suffix means that the caller already holds Runtime::lock; a shared hold is enough
// for the two finders.
objc_method* ownMethod_locked(Class cls, SEL sel) {
    auto it = cls->methods.find(sel);
    return it == cls->methods.end() ? nullptr : it->second;
}

// The nearest class wins, so a subclass's own method hides the one it inherits.
objc_method* findMethod_locked(Class cls, SEL sel) {
    for (Class c = cls; c; c = c->superclass)
        if (objc_method* m = ownMethod_locked(c, sel)) return m;
    return nullptr;
}

// One epoch covers all classes, since a change to a base class also changes what its subclasses
// answer and no list of subclasses is kept.
void invalidateCaches_locked() {
    objc::detail::gCacheEpoch.fetch_add(1, std::memory_order_acq_rel);
}

// Drops digits wherever they stand: "v24@0:8B16" becomes "v@:B".
std::string stripOffsets(const char* types) {
    std::string out;
    for (const char* p = types; *p; ++p)
        if (*p < '0' || *p > '9') out += *p;
    return out;
}

} // namespace

namespace objc::detail {

std::atomic<uint64_t> gCacheEpoch{1};

Found lookupSlow(Class cls, SEL sel) {
    // Another thread may have filled the cache since the caller's miss; a hit here avoids the
    // exclusive lock.
    if (const CacheEntry* e = cachedEntry(cls, sel)) return {e->imp, e->types};
    Runtime& r = rt();
    // Exclusive, because the cache pointer and `retired` are written below. It also stops the
    // epoch from moving between finding the method and stamping the table.
    std::unique_lock guard(r.lock);
    objc_method* m = findMethod_locked(cls, sel);
    if (!m) return {nullptr, nullptr};
    const CacheEntry found{sel, m->imp.load(std::memory_order_acquire), m->types};

    // Rebuild with what the current table holds, if it is still of this epoch.
    const uint64_t now = gCacheEpoch.load(std::memory_order_acquire);
    const Cache* old = cls->cache.load(std::memory_order_acquire);
    // A thread that held the lock earlier may have cached `sel` already, so that entry is skipped
    // and `found` goes in once.
    std::vector<CacheEntry> keep;
    if (old && old->epoch == now)
        for (uint32_t i = 0; i <= old->mask; ++i)
            if (old->entries[i].sel && old->entries[i].sel != sel) keep.push_back(old->entries[i]);
    keep.push_back(found);

    // A power of two, so that size - 1 works as a mask, and at least twice the entries: 4 entries
    // fit in 8 slots, 5 need 16. The free slots guarantee that probing ends.
    uint32_t size = 8;
    while (size < keep.size() * 2)
        size *= 2;
    auto fresh = std::make_unique<Cache>();
    fresh->epoch = now;
    fresh->mask = size - 1;
    fresh->count = static_cast<uint32_t>(keep.size());
    fresh->entries = std::make_unique<CacheEntry[]>(size);
    for (const CacheEntry& e : keep) {
        uint32_t i = cacheSlot(e.sel, fresh->mask);
        while (fresh->entries[i].sel)
            i = (i + 1) & fresh->mask;
        fresh->entries[i] = e;
    }
    // Published only once filled; the release store lets a reader that acquires the pointer see
    // complete entries.
    cls->cache.store(fresh.get(), std::memory_order_release);
    r.retired.push_back(std::move(fresh));
    return {found.imp, found.types};
}

void unrecognizedSelector(id self, SEL sel) {
    std::fprintf(stderr, "-[%s %s]: unrecognized selector sent to instance %p\n",
                 class_getName(object_getClass(self)), sel_getName(sel), static_cast<void*>(self));
    std::fflush(stderr);
    std::abort();
}

void signatureMismatch(id self, SEL sel, const char* called, const char* method) {
    std::fprintf(stderr,
                 "-[%s %s]: sent with signature \"%s\" but the method's type encoding is \"%s\"\n",
                 class_getName(object_getClass(self)), sel_getName(sel), called, method);
    std::fflush(stderr);
    std::abort();
}

} // namespace objc::detail

extern "C" {

Class objc_getClass(const char* name) {
    if (!name) return nullptr;
    std::shared_lock guard(rt().lock);
    auto it = rt().classes.find(name);
    return it == rt().classes.end() ? nullptr : it->second;
}

const char* class_getName(Class cls) {
    return cls ? cls->name.c_str() : "nil";
}

Class class_getSuperclass(Class cls) {
    return cls ? cls->superclass : nullptr;
}

SEL sel_registerName(const char* name) {
    if (!name) return nullptr;
    Runtime& r = rt();
    std::lock_guard guard(r.selectorLock);
    auto [it, inserted] = r.selectors.try_emplace(name, nullptr);
    if (inserted) it->second = new objc_selector{name};
    return it->second;
}

const char* sel_getName(SEL sel) {
    return sel ? sel->name.c_str() : "<null selector>";
}

const char* objc_internTypes(const char* types) {
    if (!types) return nullptr;
    Runtime& r = rt();
    std::lock_guard guard(r.typesLock);
    // The pointer stays valid because set nodes do not move on rehash and nothing is erased.
    // objc_msgSend relies on this when it compares encodings by address.
    return r.types.insert(stripOffsets(types)).first->c_str();
}

bool class_addMethod(Class cls, SEL name, IMP imp, const char* types) {
    if (!cls || !name || !imp) return false;
    const char* interned = objc_internTypes(types ? types : "");
    std::unique_lock guard(rt().lock);
    if (ownMethod_locked(cls, name)) return false;
    cls->methods.emplace(name, new objc_method{name, imp, interned});
    // Needed for a new method too: `cls` or a subclass may have cached the inherited
    // implementation that this one overrides.
    invalidateCaches_locked();
    return true;
}

Method class_getInstanceMethod(Class cls, SEL name) {
    if (!cls || !name) return nullptr;
    std::shared_lock guard(rt().lock);
    return findMethod_locked(cls, name);
}

IMP class_getMethodImplementation(Class cls, SEL name) {
    Method m = class_getInstanceMethod(cls, name);
    return m ? m->imp.load(std::memory_order_acquire) : nullptr;
}

bool class_respondsToSelector(Class cls, SEL sel) {
    return class_getInstanceMethod(cls, sel);
}

SEL method_getName(Method m) {
    return m ? m->name : nullptr;
}

IMP method_getImplementation(Method m) {
    return m ? m->imp.load(std::memory_order_acquire) : nullptr;
}

// `m` may have been found through a subclass; the change still reaches every class that inherits
// this method. The swap and the epoch change share one lock hold, so lookupSlow cannot stamp the
// old implementation with the new epoch.
IMP method_setImplementation(Method m, IMP imp) {
    if (!m || !imp) return nullptr;
    std::unique_lock guard(rt().lock);
    IMP previous = m->imp.exchange(imp, std::memory_order_acq_rel);
    invalidateCaches_locked();
    return previous;
}

const char* method_getTypeEncoding(Method m) {
    return m ? m->types : nullptr;
}

Class object_getClass(id obj) {
    return obj ? obj->objcClassOfInstance() : nullptr;
}

id class_createInstance(Class cls, size_t) {
    if (!cls || !cls->factory) return nullptr;
    return cls->factory();
}

Class objc_registerClass(const char* name, Class superclass, id (*factory)()) {
    if (!name || !*name) return nullptr;
    std::unique_lock guard(rt().lock);
    auto [it, inserted] = rt().classes.try_emplace(name, nullptr);
    // A repeated registration keeps the first superclass and factory; the new arguments are not
    // used.
    if (!inserted) return it->second;
    Class cls = new objc_class;
    cls->name = name;
    cls->superclass = superclass;
    cls->factory = factory;
    it->second = cls;
    return cls;
}

} // extern "C"
