#include <objc/NSObject.h>
#include <objc/Weak.h>
#include <objc/message.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

int gFreed = 0;

// A base with one registered method and a subclass that only inherits it.
class RTBase : public NSObject {
    OBJC_CLASS(RTBase, NSObject)
    int64_t value() { return 1; }
    ~RTBase() override { ++gFreed; }
};
class RTChild : public RTBase {
    OBJC_CLASS(RTChild, RTBase)
};

} // namespace

OBJC_IMPLEMENT_WITH_METHODS(RTBase)
void RTBase::objcMethods(Class cls) {
    // The encoding comes from the member's signature: int64_t with no arguments gives "q@:". Calls
    // to "value" must use that same signature or dispatch stops the process.
    objc::addMethod<&RTBase::value>(cls, "value");
}
OBJC_IMPLEMENT(RTChild)

namespace {

// This and returnsThree are told apart by their results, so an answer shows which implementation
// ran. Both take the receiver and selector first, as dispatch passes them.
int64_t returnsTwo(id, SEL) {
    return 2;
}
int64_t returnsThree(id, SEL) {
    return 3;
}

TEST(ObjcClasses, RegisteredClassesAreFoundByNameAndCreatable) {
    EXPECT_EQ(objc_getClass("RTChild"), RTChild::objcClass());
    EXPECT_EQ(class_getSuperclass(RTChild::objcClass()), RTBase::objcClass());
    EXPECT_EQ(class_getSuperclass(NSObject::objcClass()), nullptr);
    EXPECT_STREQ(class_getName(RTChild::objcClass()), "RTChild");
    EXPECT_EQ(objc_getClass("NoSuchClass"), nullptr);
    EXPECT_EQ(objc_getClass(nullptr), nullptr);

    // class_createInstance returns one reference owned by the caller, so the Ref adopts it instead
    // of adding another.
    Ref<NSObject> made = Ref<NSObject>::adopt(class_createInstance(objc_getClass("RTChild"), 0));
    ASSERT_TRUE(made);
    EXPECT_EQ(object_getClass(made), RTChild::objcClass());
    EXPECT_TRUE(made->isKindOfClass(RTBase::objcClass()));
    EXPECT_FALSE(made->isMemberOfClass(RTBase::objcClass()));
    // RTChild has no "value" of its own at this point, so RTBase's answers 1.
    // AddMethodOwnInheritedMissing later gives RTChild an override that returns 2, so this test
    // has to run before it.
    EXPECT_EQ(objc_msgSend<int64_t>(made, SELECTOR("value")), 1);
}

TEST(ObjcClasses, SelectorsAreInterned) {
    // The std::string puts the same text at a different address, which shows that interning goes
    // by content.
    EXPECT_EQ(sel_registerName("a:b:"), sel_registerName(std::string("a:b:").c_str()));
    EXPECT_NE(sel_registerName("a:b:"), sel_registerName("a:b"));
    EXPECT_STREQ(sel_getName(sel_registerName("a:b:")), "a:b:");
}

// Methods once added are never removed, so a test that adds them works on classes made for that
// run alone: a repeat of it (or a test after it) never sees what an earlier run added.
Class freshSubclass(const char* stem, Class superclass) {
    static std::atomic<int> made{0};
    const std::string name = std::string(stem) + "_" + std::to_string(++made);
    return objc_registerClass(name.c_str(), superclass, nullptr);
}

// What objc_msgSend answers for an instance of `cls`, through the same lookup and cache. Classes
// made at run time have no C++ instances, so an RTBase stands in as the receiver; the IMPs used
// here read nothing of it beyond what RTBase has.
int64_t answerFor(Class cls, SEL sel) {
    const objc::detail::Found found = objc::detail::lookup(cls, sel);
    if (!found.imp) {
        ADD_FAILURE() << class_getName(cls) << " does not respond to " << sel_getName(sel);
        return 0;
    }
    EXPECT_EQ(found.types, objc_internTypes("q@:"));
    Ref<RTBase> receiver = RTBase::alloc()->init();
    return objc::callIMP<int64_t>(found.imp, receiver.get(), sel);
}

// class_addMethod on each kind of class: one that implements the selector itself, one that only
// inherits it, one where nothing in the chain has it.
TEST(ObjcMethods, AddMethodOwnInheritedMissing) {
    const Class child = freshSubclass("RTAddChild", RTBase::objcClass());
    struct Case {
        const char* name;
        Class cls;
        const char* selector;
        bool added;
        int64_t childAnswer; // what the subclass answers afterwards
        int64_t baseAnswer;  // what an RTBase answers afterwards
    };
    // Each case uses its own selector so the cases do not see each other's additions. RTBase
    // itself is only offered the selector it already has, which must leave it unchanged.
    const Case cases[] = {
        {"own", RTBase::objcClass(), "value", false, 1, 1},
        {"inherited", child, "value", true, 2, 1},
        {"missing", child, "missingValue", true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SEL sel = sel_registerName(c.selector);
        EXPECT_EQ(class_addMethod(c.cls, sel, objc::imp(&returnsTwo), "q@:"), c.added);
        Ref<RTBase> base = RTBase::alloc()->init();
        EXPECT_EQ(answerFor(child, sel), c.childAnswer);
        if (base->respondsToSelector(sel))
            EXPECT_EQ(objc_msgSend<int64_t>(base, sel), c.baseAnswer);
        else
            EXPECT_EQ(c.baseAnswer, 0);
    }
}

TEST(ObjcMethods, SetImplementationReturnsPreviousAndDispatchSeesIt) {
    const Class base = freshSubclass("RTSwapBase", RTBase::objcClass());
    const Class child = freshSubclass("RTSwapChild", base);
    SEL sel = sel_registerName("swapped");
    EXPECT_TRUE(class_addMethod(base, sel, objc::imp(&returnsTwo), "q@:"));
    EXPECT_EQ(answerFor(child, sel), 2); // warms the cache
    Method m = class_getInstanceMethod(child, sel);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(method_getTypeEncoding(m), "q@:");
    EXPECT_EQ(method_getName(m), sel);
    EXPECT_EQ(method_setImplementation(m, objc::imp(&returnsThree)), objc::imp(&returnsTwo));
    EXPECT_EQ(method_getImplementation(m), objc::imp(&returnsThree));
    EXPECT_EQ(answerFor(child, sel), 3);
    EXPECT_EQ(class_getMethodImplementation(child, sel), objc::imp(&returnsThree));
    EXPECT_EQ(class_getMethodImplementation(child, sel_registerName("nope")), nullptr);
}

TEST(ObjcMethods, TypeEncodingsFromCppSignatures) {
    // The extra parentheses keep the comma between template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ((objc::methodTypes<void, bool>()), "v@:B");
    EXPECT_EQ((objc::methodTypes<bool, NSObject*>()), "B@:@");
    EXPECT_EQ((objc::methodTypes<int64_t>()), "q@:");
    EXPECT_EQ((objc::methodTypes<void, int32_t, double, const char*, SEL>()), "v@:id*:");
    // encoded_t strips const and the reference first, so const std::string& encodes as "@", just
    // like std::string.
    EXPECT_EQ((objc::methodTypes<Ref<RTBase>, const std::string&>()), "@@:@");
    // Offsets in a recorded encoding do not matter.
    EXPECT_EQ(objc_internTypes("v24@0:8B16"), objc_internTypes("v@:B"));
}

// objc_msgSend returns before any lookup or signature check when the receiver is nil, so these
// selectors need no method behind them.
TEST(ObjcMessaging, NilReceiverGivesZero) {
    id nil = nullptr;
    EXPECT_EQ(objc_msgSend<int64_t>(nil, SELECTOR("value")), 0);
    EXPECT_FALSE(objc_msgSend<bool>(nil, SELECTOR("anything:"), 5));
    EXPECT_EQ(objc_msgSend<double>(nil, SELECTOR("width")), 0.0);
    EXPECT_EQ(objc_msgSend<id>(nil, SELECTOR("contentView")), nullptr);
    objc_msgSend<void>(nil, SELECTOR("viewWillAppear:"), true);
}

using ObjcMessagingDeathTest = ::testing::Test;

TEST_F(ObjcMessagingDeathTest, UnknownSelectorStopsWithClassAndSelector) {
    Ref<RTChild> obj = RTChild::alloc()->init();
    // EXPECT_DEATH runs the statement in a child process, so the abort does not end the test run.
    // The text is a regular expression, hence the escaped brackets.
    EXPECT_DEATH(objc_msgSend<void>(obj, SELECTOR("fly")),
                 "-\\[RTChild fly\\]: unrecognized selector sent to instance");
}

TEST_F(ObjcMessagingDeathTest, SignatureMismatchStopsWithBothEncodings) {
    Ref<RTChild> obj = RTChild::alloc()->init();
    // "value" returns a 64-bit integer; calling it as returning BOOL is a mismatch.
    EXPECT_DEATH(objc_msgSend<bool>(obj, SELECTOR("value")), "\"B@:\".*\"q@:\"");
    // The literal 1 is an int and adds "i" to the caller's encoding. The message prints the
    // caller's encoding first and the method's second, and the pattern depends on that order.
    EXPECT_DEATH(objc_msgSend<int64_t>(obj, SELECTOR("value"), 1), "\"q@:i\".*\"q@:\"");
}

// The count is static and shared by all instances, so it tells how many were destroyed, not which.
class Probe : public NSObject {
    OBJC_CLASS(Probe, NSObject)
    ~Probe() override { ++freed; }
    static inline int freed = 0;
};

} // namespace

OBJC_IMPLEMENT(Probe)

namespace {

TEST(ObjcLifetime, RefCountsAndFrees) {
    Probe::freed = 0;
    {
        Ref<Probe> a = Probe::alloc()->init();
        EXPECT_EQ(a->retainCount(), 1u);
        Ref<Probe> b = a;
        EXPECT_EQ(a->retainCount(), 2u);
    }
    // Both references end with the scope, yet the destructor runs once, when the last one goes.
    EXPECT_EQ(Probe::freed, 1);
}

TEST(ObjcLifetime, WeakReadsNilOnceFreed) {
    Probe::freed = 0;
    Weak<Probe> weak;
    Weak<Probe> copy;
    {
        Ref<Probe> strong = Probe::alloc()->init();
        weak = strong.get();
        // Copying a weak reference makes a second one to the same object. Neither keeps it alive:
        // the count reaches 1 as soon as `strong` goes, and both then read nil.
        copy = weak;
        EXPECT_EQ(weak.get(), strong.get());
        EXPECT_EQ(copy.lock().get(), strong.get());
    }
    EXPECT_EQ(Probe::freed, 1);
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_EQ(copy.lock().get(), nullptr);
}

TEST(ObjcLifetime, AssociatedObjectPolicies) {
    struct Case {
        const char* name;
        objc_AssociationPolicy policy;
        bool retains;
    };
    const Case cases[] = {
        {"assign", OBJC_ASSOCIATION_ASSIGN, false},
        {"retain nonatomic", OBJC_ASSOCIATION_RETAIN_NONATOMIC, true},
        {"retain", OBJC_ASSOCIATION_RETAIN, true},
        {"copy", OBJC_ASSOCIATION_COPY, true},
    };
    // The address of `key` identifies the association, not its value; being static, it stays
    // fixed.
    static const char key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe::freed = 0;
        Ref<Probe> owner = Probe::alloc()->init();
        Ref<Probe> value = Probe::alloc()->init();
        objc_setAssociatedObject(owner, &key, value, c.policy);
        EXPECT_EQ(objc_getAssociatedObject(owner, &key), value.get());
        // The local Ref is one reference and a retaining policy adds a second. The "copy" row
        // expects the same pointer and count too, so copying a Probe has to give back the same
        // object, retained.
        EXPECT_EQ(value->retainCount(), c.retains ? 2u : 1u);
        Probe* raw = value.get();
        value = nullptr;
        // With ASSIGN the local was the last reference, so the value is freed here and the owner's
        // plain pointer must not be used again. Otherwise the association keeps it alive until the
        // owner goes. Both paths end at 2: 1 + 1 for ASSIGN, 0 + 2 for the rest.
        EXPECT_EQ(Probe::freed, c.retains ? 0 : 1);
        owner = nullptr; // the owner goes, and takes a retained value with it
        EXPECT_EQ(Probe::freed, 2);
        (void)raw;
    }
}

TEST(ObjcLifetime, ReplacedAssociationIsReleasedAtOnce) {
    static const char key = 0;
    Probe::freed = 0;
    Ref<Probe> owner = Probe::alloc()->init();
    objc_setAssociatedObject(owner, &key, Probe::alloc()->init(),
                             OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    EXPECT_EQ(Probe::freed, 0);
    Ref<Probe> second = Probe::alloc()->init();
    objc_setAssociatedObject(owner, &key, second, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    // The association was the first value's only holder, so replacing it frees that Probe while
    // the owner lives on.
    EXPECT_EQ(Probe::freed, 1);
    EXPECT_EQ(objc_getAssociatedObject(owner, &key), second.get());
    objc_setAssociatedObject(owner, &key, nullptr, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    EXPECT_EQ(objc_getAssociatedObject(owner, &key), nullptr);
    // Setting nil dropped the association's reference, which leaves only the local `second`.
    EXPECT_EQ(second->retainCount(), 1u);
}

// Dispatch keeps working, and only ever calls one of the installed implementations, while another
// thread replaces and adds methods.
TEST(ObjcConcurrency, DispatchDuringMethodChanges) {
    SEL sel = sel_registerName("raced");
    // Installed before the threads start, because a call that found no method would abort the
    // process.
    class_addMethod(RTBase::objcClass(), sel, objc::imp(&returnsTwo), "q@:");
    Method m = class_getInstanceMethod(RTBase::objcClass(), sel);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            // Each thread has its own receiver. It is an RTChild while the changes are made on
            // RTBase, so the subclass's cached entries must follow them.
            Ref<RTChild> obj = RTChild::alloc()->init();
            while (!stop.load()) {
                int64_t v = objc_msgSend<int64_t>(obj, sel);
                // A swap can land at any moment, so either value is right; anything else means a
                // wrong implementation was called.
                if (v != 2 && v != 3) bad++;
            }
        });
    for (int i = 0; i < 20000; ++i) {
        method_setImplementation(m, objc::imp(i % 2 ? &returnsTwo : &returnsThree));
        // i % 50 yields 50 names, so the first 50 rounds add methods; from i = 50, "extra0" comes
        // round again and the call returns false.
        class_addMethod(RTBase::objcClass(),
                        sel_registerName(("extra" + std::to_string(i % 50)).c_str()),
                        objc::imp(&returnsTwo), "q@:");
    }
    stop = true;
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    // The last round, i = 19999, is odd and leaves returnsTwo installed, so the 3 below can only
    // come from this change.
    method_setImplementation(m, objc::imp(&returnsThree));
    Ref<RTChild> obj = RTChild::alloc()->init();
    EXPECT_EQ(objc_msgSend<int64_t>(obj, sel), 3);
}

} // namespace
