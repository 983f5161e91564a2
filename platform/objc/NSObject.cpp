/*
 * Runs an object's life: counting references, freeing at zero, and keeping side data that is
 * allocated only for objects that need it. The last release() leads to destroy(), which empties
 * the weak box before the delete; the destructor then detaches the Extras, releases owned
 * associations and drops the object's share of the box. An object's Extras are looked up under the
 * one sideLock(). Associated values are released after it is let go, because the mutex is not
 * recursive and a release may run code that takes it again.
 */
#include <objc/NSObject.h>
#include <objc/message.h>

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace objc::detail {

struct WeakBox {
    // Cleared under sideLock() when the object starts to be freed; read without it by get().
    std::atomic<NSObject*> target;
    uint32_t refs; // guarded by sideLock(); the object holds one while it lives
};

struct Association {
    const void* key;
    id value;
    bool owned; // released when replaced or when the owner is freed
};

// What only some objects need: associated objects and the weak-reference box.
struct Extras {
    std::vector<Association> associations;
    WeakBox* weak = nullptr;
};

namespace {
// One lock for all side tables: associations and weak references are rare and short.
std::mutex& sideLock() {
    // Allocated and never deleted, so objects freed during static destruction at exit can still
    // lock it.
    static auto* m = new std::mutex;
    return *m;
}
} // namespace

struct ObjectAccess {
    // The caller must hold sideLock(); the lock orders these accesses, so relaxed ones are enough.
    static Extras* extras_locked(const NSObject* obj, bool create) {
        Extras* e = obj->_extras.load(std::memory_order_relaxed);
        if (!e && create) {
            e = new Extras;
            obj->_extras.store(e, std::memory_order_relaxed);
        }
        return e;
    }
    static Extras* takeExtras(const NSObject* obj) {
        std::lock_guard guard(sideLock());
        return obj->_extras.exchange(nullptr, std::memory_order_relaxed);
    }
};

WeakBox* weakBoxFor(NSObject* obj) {
    if (!obj) return nullptr;
    std::lock_guard guard(sideLock());
    Extras* e = ObjectAccess::extras_locked(obj, true);
    // The count starts at 1 for the object, then the caller's share is added: the first weak
    // reference leaves 2. When the object dies it falls to 1, and the last weak reference takes it
    // to 0.
    if (!e->weak) e->weak = new WeakBox{obj, 1};
    e->weak->refs++;
    return e->weak;
}

void weakBoxRetain(WeakBox* box) {
    if (!box) return;
    std::lock_guard guard(sideLock());
    box->refs++;
}

void weakBoxRelease(WeakBox* box) {
    if (!box) return;
    bool last;
    {
        std::lock_guard guard(sideLock());
        last = --box->refs == 0;
    }
    // At zero nobody else holds the box, so it can be deleted without the lock.
    if (last) delete box;
}

NSObject* weakBoxGet(WeakBox* box) {
    return box ? box->target.load(std::memory_order_acquire) : nullptr;
}

// The lock keeps the object's memory valid during tryRetain(): destroy() must take the same lock
// before it can delete, so a non-null target has not been deleted yet.
NSObject* weakBoxLock(WeakBox* box) {
    if (!box) return nullptr;
    std::lock_guard guard(sideLock());
    NSObject* t = box->target.load(std::memory_order_relaxed);
    return t && t->tryRetain() ? t : nullptr;
}

namespace {

void destroy(const NSObject* obj) {
    {
        // Weak references read nil from here on; a concurrent lock() fails on the zero count.
        std::lock_guard guard(sideLock());
        if (Extras* e = ObjectAccess::extras_locked(obj, false); e && e->weak)
            e->weak->target.store(nullptr, std::memory_order_release);
    }
    delete obj;
}

} // namespace
} // namespace objc::detail

using objc::detail::Association;
using objc::detail::Extras;
using objc::detail::ObjectAccess;

NSObject::~NSObject() {
    Extras* e = ObjectAccess::takeExtras(this);
    if (!e) return;
    for (const Association& a : e->associations)
        if (a.owned) a.value->release();
    objc::detail::weakBoxRelease(e->weak);
    delete e;
}

// fetch_sub gives the count before the decrement, so 1 means this was the last reference.
// Acquire-release ordering makes other threads' earlier writes visible before the object is
// destroyed.
void NSObject::release() const {
    if (_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) objc::detail::destroy(this);
}

bool NSObject::tryRetain() const {
    uint32_t n = _refCount.load(std::memory_order_relaxed);
    // A failed exchange reloads n, so a count that drops to zero meanwhile ends the loop instead
    // of being revived.
    while (n != 0)
        if (_refCount.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) return true;
    return false;
}

const char* NSObject::className() const {
    return class_getName(_isa);
}

bool NSObject::isKindOfClass(Class cls) const {
    for (Class c = _isa; c; c = class_getSuperclass(c))
        if (c == cls) return true;
    return false;
}

bool NSObject::respondsToSelector(SEL sel) const {
    return class_respondsToSelector(_isa, sel);
}

// The result carries its own retain, even though it is the same object.
Ref<NSObject> NSObject::copy() {
    return Ref<NSObject>(this);
}

std::string NSObject::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
    return std::string("<") + className() + ": " + buf + ">";
}

Class NSObject::objcClass() {
    // Registered once, on first use. Subclasses call this while registering, so the root exists
    // first whatever order static initialisers run in.
    static const Class cls = [] {
        Class c = objc_registerClass("NSObject", nullptr, &objc::detail::factory<NSObject>);
        NSObject::objcMethods(c);
        return c;
    }();
    return cls;
}

Ref<NSObject> NSObject::alloc() {
    return objc::detail::allocate<NSObject>();
}

void NSObject::objcMethods(Class cls) {
    objc::addMethod<&NSObject::init>(cls, "init");
}

[[maybe_unused]] static const Class objc_registration_NSObject = NSObject::objcClass();

extern "C" {

void objc_setAssociatedObject(id object, const void* key, id value, objc_AssociationPolicy policy) {
    if (!object || !key) return;
    const bool copying =
        policy == OBJC_ASSOCIATION_COPY || policy == OBJC_ASSOCIATION_COPY_NONATOMIC;
    const bool retaining =
        copying || policy == OBJC_ASSOCIATION_RETAIN || policy == OBJC_ASSOCIATION_RETAIN_NONATOMIC;
    // Ownership is taken before the old value is dropped. Setting the same retained value again
    // moves its count from 1 to 2 and back to 1, never through zero.
    id stored = value;
    if (value && copying)
        stored = value->copy().detach();
    else if (value && retaining)
        value->retain();

    Association old{nullptr, nullptr, false};
    {
        std::lock_guard guard(objc::detail::sideLock());
        // A nil value only removes an entry, so it never allocates Extras.
        Extras* e = ObjectAccess::extras_locked(object, stored != nullptr);
        if (e) {
            auto& list = e->associations;
            auto it = list.begin();
            while (it != list.end() && it->key != key)
                ++it;
            if (it != list.end()) {
                old = *it;
                if (stored)
                    *it = Association{key, stored, retaining};
                else
                    list.erase(it);
            } else if (stored) {
                list.push_back(Association{key, stored, retaining});
            }
        }
    }
    // Released outside the lock: freeing the old value may touch associations again.
    if (old.value && old.owned) old.value->release();
}

id objc_getAssociatedObject(id object, const void* key) {
    if (!object || !key) return nullptr;
    std::lock_guard guard(objc::detail::sideLock());
    Extras* e = ObjectAccess::extras_locked(object, false);
    if (!e) return nullptr;
    for (const Association& a : e->associations)
        if (a.key == key) return a.value;
    return nullptr;
}

void objc_removeAssociatedObjects(id object) {
    if (!object) return;
    std::vector<Association> old;
    {
        std::lock_guard guard(objc::detail::sideLock());
        // Only the list is emptied; the Extras and its weak box stay, so weak references keep
        // working.
        if (Extras* e = ObjectAccess::extras_locked(object, false)) old.swap(e->associations);
    }
    for (const Association& a : old)
        if (a.owned) a.value->release();
}

} // extern "C"
