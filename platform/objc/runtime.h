// The object runtime's C surface, with libobjc's names.
//
// Classes are kept by name, selectors are interned, and each class has a method table of IMPs with
// their type encodings. Every call may run on any thread: lookups never block on writers for long,
// and dispatch (objc_msgSend, message.h) sees a method change as soon as the changing call returns.
// Nothing here is ever freed: classes, selectors, methods and type strings live until the process
// ends, as on the device.
#pragma once

#include <cstddef>
#include <cstdint>

class NSObject;
using id = NSObject*;

struct objc_class;
struct objc_selector;
struct objc_method;
using Class = objc_class*;
using SEL = const objc_selector*;
using Method = objc_method*;
// An implementation. Its real type is R (*)(id self, SEL _cmd, Args...); callers cast it back.
using IMP = void (*)();

enum objc_AssociationPolicy : uintptr_t {
    OBJC_ASSOCIATION_ASSIGN = 0,
    OBJC_ASSOCIATION_RETAIN_NONATOMIC = 1,
    OBJC_ASSOCIATION_COPY_NONATOMIC = 3,
    OBJC_ASSOCIATION_RETAIN = 01401,
    OBJC_ASSOCIATION_COPY = 01403,
};

extern "C" {

// The class registered under `name`, or nullptr.
Class objc_getClass(const char* name);
const char* class_getName(Class cls);
// nullptr for a root class.
Class class_getSuperclass(Class cls);

// Interns `name`: the same string always gives the same SEL.
SEL sel_registerName(const char* name);
const char* sel_getName(SEL sel);

// Adds a method to `cls`. Returns false and changes nothing when `cls` itself already implements
// `name`; when it only inherits it, the new method overrides it for `cls` and its subclasses.
// `types` is copied (digits, as in "v24@0:8", are ignored).
bool class_addMethod(Class cls, SEL name, IMP imp, const char* types);
// Searches `cls` and then its superclasses; nullptr when none implements `name`.
Method class_getInstanceMethod(Class cls, SEL name);
// nullptr when no class in the chain implements `name`.
IMP class_getMethodImplementation(Class cls, SEL name);
bool class_respondsToSelector(Class cls, SEL sel);

SEL method_getName(Method m);
IMP method_getImplementation(Method m);
// Installs `imp` and returns the implementation it replaced.
IMP method_setImplementation(Method m, IMP imp);
const char* method_getTypeEncoding(Method m);

// nullptr for a nil object.
Class object_getClass(id obj);

// Associates `value` with `object` under `key` (any fixed address). Retaining policies retain
// the value (copying ones store value->copy()); the value is released when it is replaced or
// removed (nil value) and when `object` is freed. ASSIGN keeps a plain pointer.
void objc_setAssociatedObject(id object, const void* key, id value, objc_AssociationPolicy policy);
// The value under `key`, or nullptr. Not retained for the caller.
id objc_getAssociatedObject(id object, const void* key);
void objc_removeAssociatedObjects(id object);

// Makes a new instance of `cls` through its registered factory; the caller owns the one
// reference it returns. nullptr for a class without a factory.
id class_createInstance(Class cls, size_t extraBytes);

// Registers a class implemented in C++. Returns the existing class when `name` is already
// registered (with the same superclass), so registration may run more than once.
// `factory` returns a new instance with one reference owned by the caller; it may be null for
// classes that cannot be created by name.
Class objc_registerClass(const char* name, Class superclass, id (*factory)());

// Interned type string for `types` with offsets removed: equal encodings give equal pointers.
const char* objc_internTypes(const char* types);

} // extern "C"
