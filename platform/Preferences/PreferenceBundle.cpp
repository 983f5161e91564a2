#include <Preferences/PreferenceBundle.h>

#include <Foundation/DeviceRoot.h>
#include <Foundation/PropertyList.h>
#include <HostKit/PrivateChannel.h>
#include <loader/DeviceLibrary.h>
#include <objc/message.h>

#include <map>

namespace {

PreferenceBundle::Loaded failure(const std::string& bundlePath, const std::string& why) {
    return {nullptr, "cannot load " + bundlePath + ": " + why};
}

bool isKindOfViewController(Class cls) {
    // The walk begins with the class itself, so UIViewController passes too; a null class gives
    // false.
    for (Class c = cls; c; c = class_getSuperclass(c))
        if (c == UIViewController::objcClass()) return true;
    return false;
}

const std::string* stringFor(const PropertyList& info, const char* key) {
    const PropertyList* value = info.valueForKey(key);
    return value ? value->stringValue() : nullptr;
}

PreferenceBundle::Loaded loadOnce(const std::string& bundlePath) {
    std::optional<PropertyList> info = PropertyList::readFromFile(bundlePath + "/Info.plist");
    if (!info) return failure(bundlePath, "no readable Info.plist");
    const std::string* executable = stringFor(*info, "CFBundleExecutable");
    const std::string* principal = stringFor(*info, "NSPrincipalClass");
    if (!executable || executable->empty() || executable->find('/') != std::string::npos ||
        *executable == "." || *executable == "..")
        return failure(bundlePath, "Info.plist names no CFBundleExecutable");
    if (!principal || principal->empty())
        return failure(bundlePath, "Info.plist names no NSPrincipalClass");

    const std::string executablePath = bundlePath + "/" + *executable;
    DeviceRoot::FileDescriptor root = DeviceRoot::openRoot();
    if (!root) return failure(bundlePath, "there is no device root");
    // As a tweak is loaded: inside the root, checked, and by the descriptor that was checked; the
    // device session hears of it first, so a bundle that kills Settings as it loads is named.
    PrivateChannel::announceLoading(executablePath);
    std::optional<std::string> problem = DeviceLibrary::load(root.get(), executablePath);
    PrivateChannel::announceLoading({});
    if (problem) return failure(bundlePath, executablePath + ": " + *problem);
    Class cls = objc_getClass(principal->c_str());
    if (!cls) return failure(bundlePath, "no class " + *principal + " in " + *executable);
    if (!isKindOfViewController(cls))
        return failure(bundlePath,
                       "the principal class " + *principal + " is not a UIViewController");
    return {cls, {}};
}

} // namespace

const PreferenceBundle::Loaded& PreferenceBundle::load(const std::string& bundlePath) {
    static std::map<std::string, Loaded> loaded;
    auto it = loaded.find(bundlePath);
    // Later inserts do not move map nodes, so references already handed out stay valid. A stored
    // failure is not retried, even if the files change.
    if (it == loaded.end()) it = loaded.emplace(bundlePath, loadOnce(bundlePath)).first;
    return it->second;
}

Ref<UIViewController> PreferenceBundle::instantiatePrincipalClass(const std::string& bundlePath,
                                                                  std::string* error) {
    const Loaded& bundle = load(bundlePath);
    if (!bundle.principalClass) {
        if (error) *error = bundle.error;
        return nullptr;
    }
    Ref<NSObject> object = Ref<NSObject>::adopt(class_createInstance(bundle.principalClass, 0));
    if (!object) {
        if (error)
            *error =
                "cannot create " + std::string(class_getName(bundle.principalClass)) + " by name";
        return nullptr;
    }
    // "init" may answer another object, or nil, as on the device.
    Ref<NSObject> initialised = objc_msgSend<NSObject*>(object.get(), SELECTOR("init"));
    if (!initialised || !initialised->isKindOfClass(UIViewController::objcClass())) {
        if (error) *error = std::string(class_getName(bundle.principalClass)) + " init gave nil";
        return nullptr;
    }
    return Ref<UIViewController>(static_cast<UIViewController*>(initialised.get()));
}
