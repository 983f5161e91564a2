#include <substrate/substrate.h>

#include <objc/message.h>

#include <gtest/gtest.h>

namespace {

class HookBase : public NSObject {
    OBJC_CLASS(HookBase, NSObject)
    virtual int64_t answer() { return 10; }
};
class HookChild : public HookBase {
    OBJC_CLASS(HookChild, HookBase)
};

} // namespace

OBJC_IMPLEMENT_WITH_METHODS(HookBase)
void HookBase::objcMethods(Class cls) {
    // One C++ method stands behind three selectors, so a hook on one selector leaves the other two
    // answering 10.
    objc::addMethod<&HookBase::answer>(cls, "answer");
    objc::addMethod<&HookBase::answer>(cls, "ownAnswer");
    objc::addMethod<&HookBase::answer>(cls, "chainedAnswer");
}
OBJC_IMPLEMENT(HookChild)

namespace {

// The table rows share this slot. The "missing" row leaves it null, so plusOne must not run after
// that row.
IMP gPrevious = nullptr;
int64_t plusOne(id self, SEL sel) {
    return objc::callIMP<int64_t>(gPrevious, self, sel) + 1;
}

// Chained hooks need a slot each: with one shared slot the second hook would store timesTwo there,
// and timesTwo would then call itself without end.
IMP gFirst = nullptr;
IMP gSecond = nullptr;
int64_t timesTwo(id self, SEL sel) {
    return objc::callIMP<int64_t>(gFirst, self, sel) * 2;
}
int64_t plusHundred(id self, SEL sel) {
    return objc::callIMP<int64_t>(gSecond, self, sel) + 100;
}

// Hooks are never removed, and a hook left by an earlier run would be found as the original by
// the next one (a repeat of the test chains onto it). Puts back, on leaving, the implementation
// `cls` saw for `selector` on entry; where the hook added an override, the override is set to it.
class RestoresImplementation {
public:
    RestoresImplementation(Class cls, SEL sel)
        : _cls(cls), _sel(sel), _original(class_getMethodImplementation(cls, sel)) {}
    RestoresImplementation(const RestoresImplementation&) = delete;
    RestoresImplementation& operator=(const RestoresImplementation&) = delete;
    ~RestoresImplementation() {
        if (!_original) return;
        method_setImplementation(class_getInstanceMethod(_cls, _sel), _original);
    }

private:
    Class _cls;
    SEL _sel;
    IMP _original;
};

TEST(MSHookMessageEx, OwnInheritedAndMissingMethods) {
    struct Case {
        const char* name;
        Class target;
        const char* selector;
        bool installs;
        int64_t childAnswer;
        int64_t baseAnswer;
    };
    const Case cases[] = {
        // HookBase implements ownAnswer: replaced in place, both classes see the hook.
        {"own", HookBase::objcClass(), "ownAnswer", true, 11, 11},
        // HookChild only inherits answer: an override on HookChild alone.
        {"inherited", HookChild::objcClass(), "answer", true, 11, 10},
        {"missing", HookChild::objcClass(), "noSuchAnswer", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SEL sel = sel_registerName(c.selector);
        const RestoresImplementation restore(c.target, sel);
        gPrevious = reinterpret_cast<IMP>(0x1); // must be overwritten either way
        MSHookMessageEx(c.target, sel, objc::imp(&plusOne), &gPrevious);
        Ref<HookChild> child = HookChild::alloc()->init();
        Ref<HookBase> base = HookBase::alloc()->init();
        if (!c.installs) {
            EXPECT_EQ(gPrevious, nullptr);
            EXPECT_FALSE(child->respondsToSelector(sel));
            continue;
        }
        EXPECT_EQ(gPrevious, reinterpret_cast<IMP>(&objc::Trampoline<&HookBase::answer>::call));
        EXPECT_EQ(objc_msgSend<int64_t>(child, sel), c.childAnswer);
        EXPECT_EQ(objc_msgSend<int64_t>(base, sel), c.baseAnswer);
        EXPECT_STREQ(method_getTypeEncoding(class_getInstanceMethod(c.target, sel)), "q@:");
    }
}

TEST(MSHookMessageEx, TwoHooksChain) {
    SEL sel = sel_registerName("chainedAnswer");
    const RestoresImplementation restore(HookBase::objcClass(), sel);
    MSHookMessageEx(HookBase::objcClass(), sel, objc::imp(&timesTwo), &gFirst);
    MSHookMessageEx(HookBase::objcClass(), sel, objc::imp(&plusHundred), &gSecond);
    EXPECT_EQ(gSecond, objc::imp(&timesTwo));
    Ref<HookBase> base = HookBase::alloc()->init();
    // The newest hook runs first and calls the one before it, which calls the original.
    EXPECT_EQ(objc_msgSend<int64_t>(base, sel), 10 * 2 + 100);
}

// Calls no previous implementation, so it can be installed without a slot.
int64_t fortyTwo(id, SEL) {
    return 42;
}

TEST(MSHookMessageEx, NullClassInstallsNothingAndNullSlotStillHooks) {
    IMP slot = reinterpret_cast<IMP>(0x1);
    MSHookMessageEx(nullptr, sel_registerName("answer"), objc::imp(&fortyTwo), &slot);
    EXPECT_EQ(slot, nullptr);

    SEL sel = sel_registerName("slotlessAnswer");
    class_addMethod(
        HookBase::objcClass(), sel,
        class_getMethodImplementation(HookBase::objcClass(), sel_registerName("answer")), "q@:");
    const RestoresImplementation restore(HookBase::objcClass(), sel);
    MSHookMessageEx(HookBase::objcClass(), sel, objc::imp(&fortyTwo), nullptr);
    Ref<HookBase> base = HookBase::alloc()->init();
    EXPECT_EQ(objc_msgSend<int64_t>(base, sel), 42);
}

} // namespace
