/*
 * Keeps one proxy view per class with the setters recorded on it, and replays them on real views.
 * A property setter reports to record: on a proxy the setting is stored and true returned; on
 * another view the property is marked as its own and false returned. applyTo later runs the stored
 * setters, passing over marked properties. The proxy map and the replay flag are shared by all
 * calls without a lock, so calls must not overlap across threads.
 */
#include <UIKit/UIAppearance.h>

#include <UIKit/UIView.h>
#include <objc/message.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

// The properties a view set itself, kept on the view as an associated object.
class UIAppearanceCustomizations : public NSObject {
    OBJC_CLASS(UIAppearanceCustomizations, NSObject)

public:
    std::set<std::string> properties;
};

struct ProxyRecord {
    Ref<UIView> proxy;
    // In the order first set; a later value of a property replaces its setter in place.
    std::vector<std::pair<std::string, UIAppearance::Setter>> settings;
};

std::map<Class, ProxyRecord>& proxies() {
    static std::map<Class, ProxyRecord> records;
    return records;
}

const ProxyRecord* recordOfProxy(const UIView* view) {
    // Found by exact class, then compared by pointer: an ordinary view of a class that has a proxy
    // still gives null.
    auto it = proxies().find(view->objcClassOfInstance());
    if (it == proxies().end() || it->second.proxy.get() != view) return nullptr;
    return &it->second;
}

// Only the address matters, as the association's key.
char kCustomizationsKey;
// While applyTo replays settings, setters must not mark the properties as the view's own.
bool tApplying = false;

UIAppearanceCustomizations* customizationsOf(UIView* view, bool create) {
    auto* found = static_cast<UIAppearanceCustomizations*>(
        objc_getAssociatedObject(view, &kCustomizationsKey));
    if (found || !create) return found;
    Ref<UIAppearanceCustomizations> made = UIAppearanceCustomizations::alloc()->init();
    objc_setAssociatedObject(view, &kCustomizationsKey, made.get(),
                             OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    // The pointer outlives `made` because the association retains the object for the view.
    return made.get();
}

} // namespace

OBJC_IMPLEMENT(UIAppearanceCustomizations)

UIView* UIAppearance::proxyIfAny(Class cls) {
    auto it = proxies().find(cls);
    return it == proxies().end() ? nullptr : it->second.proxy.get();
}

UIView* UIAppearance::adoptProxy(Class cls, UIView* view) {
    ProxyRecord& record = proxies()[cls];
    // The first proxy stays; a later call gets that one back, not the view it passed.
    if (!record.proxy) record.proxy = view;
    return record.proxy.get();
}

bool UIAppearance::isProxy(const UIView* view) {
    return view && recordOfProxy(view) != nullptr;
}

bool UIAppearance::record(UIView* view, const char* property, Setter setter) {
    if (!view) return false;
    auto it = proxies().find(view->objcClassOfInstance());
    if (it != proxies().end() && it->second.proxy.get() == view) {
        auto& settings = it->second.settings;
        for (auto& [name, existing] : settings) {
            if (name == property) {
                existing = std::move(setter);
                return true;
            }
        }
        settings.emplace_back(property, std::move(setter));
        return true;
    }
    if (!tApplying) customizationsOf(view, true)->properties.insert(property);
    return false;
}

void UIAppearance::applyTo(UIView* view) {
    if (!view || isProxy(view)) return;
    std::vector<Class> chain;
    for (Class cls = view->objcClassOfInstance(); cls; cls = class_getSuperclass(cls)) {
        chain.push_back(cls);
    }
    // Copies, so that a setter that touches another proxy cannot invalidate what is replayed.
    std::vector<std::pair<std::string, Setter>> replay;
    // The chain runs from the view's class upwards, so walking it backwards replays superclasses
    // first. When both set a property, both setters run and the subclass's value, coming last,
    // stands.
    for (auto cls = chain.rbegin(); cls != chain.rend(); ++cls) {
        auto it = proxies().find(*cls);
        if (it == proxies().end()) continue;
        for (const auto& setting : it->second.settings)
            replay.push_back(setting);
    }
    if (replay.empty()) return;
    const UIAppearanceCustomizations* own = customizationsOf(view, false);
    Ref<UIView> protector = view;
    // The old value is put back afterwards, so an applyTo nested inside a setter does not end the
    // outer replay's flag early.
    const bool wasApplying = std::exchange(tApplying, true);
    for (const auto& [property, setter] : replay) {
        if (own && own->properties.count(property)) continue;
        setter(view);
    }
    tApplying = wasApplying;
}
