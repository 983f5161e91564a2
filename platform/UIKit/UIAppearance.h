// UIAppearance: class-wide default values for views, set once through a proxy and applied to
// each view of the class when it is added to a window.
//
// A class opts in per property, as the device's UI_APPEARANCE_SELECTOR setters do: its setter
// first calls record(); on a proxy that stores the setting (and the setter returns), on a real
// view it notes that the view now has a value of its own for that property, which then wins over
// every proxy. The proxy of a class is an instance of that class, marked as a proxy, so it has
// the class's setters:
//     UIAppearance::proxy<UITableViewCell>()->setSelectedBackgroundView(view);
// An opting-in class calls applyTo(this) when it moves into a window: the settings of the proxies
// of its class and of its superclasses are replayed onto the view, superclasses first (so a
// subclass's proxy wins), each in the order it was set, skipping the properties the view set
// itself. A proxy shares what it was given: one selected background view set on a proxy is the
// same view in every cell that shows it, as on the device.
//
// Proxies live until the process ends. Main thread only.
#pragma once

#include <objc/NSObject.h>
#include <objc/Ref.h>
#include <objc/runtime.h>

#include <functional>
#include <string>

class UIView;

class UIAppearance {
public:
    UIAppearance() = delete;

    // Replays one recorded setting onto a view of the proxy's class.
    using Setter = std::function<void(UIView*)>;

    // The proxy of T (made with T::alloc()->init() the first time), the same object on every
    // call.
    template <class T>
    static T* proxy() {
        if (UIView* existing = proxyIfAny(T::objcClass())) return static_cast<T*>(existing);
        Ref<T> made = T::alloc()->init();
        return static_cast<T*>(adoptProxy(T::objcClass(), made.get()));
    }

    // Called first by an opting-in setter. On a proxy: stores `setter` under `property` (a
    // later value replaces an earlier one) and returns true; the setter then does nothing else.
    // On a real view outside applyTo: marks `property` as the view's own and returns false; the
    // setter then sets the value.
    static bool record(UIView* view, const char* property, Setter setter);

    // Replays the proxies' settings for the view's class chain onto `view`, except the
    // properties the view set itself. Does nothing for a proxy.
    static void applyTo(UIView* view);

    static bool isProxy(const UIView* view);

private:
    static UIView* proxyIfAny(Class cls);
    // Keeps `view` (strongly, forever) as the proxy of `cls` and returns it.
    static UIView* adoptProxy(Class cls, UIView* view);
};
