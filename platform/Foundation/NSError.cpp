/*
 * Both factories end in the same initializer. The sentence for people is either the one stored at
 * creation or one composed on demand from the domain and code, and description() embeds whichever
 * applies.
 */
#include <Foundation/NSError.h>

OBJC_IMPLEMENT(NSError)

Ref<NSError> NSError::errorWithDomain_code_userInfo(const std::string& domain, int64_t code,
                                                    id userInfo) {
    return NSError::alloc()->initWithDomain_code_userInfo(domain, code, userInfo);
}

Ref<NSError> NSError::errorWithDomain_code_localizedDescription(const std::string& domain,
                                                                int64_t code,
                                                                const std::string& description) {
    Ref<NSError> error = errorWithDomain_code_userInfo(domain, code, nullptr);
    error->_localizedDescription = description;
    return error;
}

NSError* NSError::initWithDomain_code_userInfo(const std::string& domain, int64_t code,
                                               id userInfo) {
    if (!NSObject::init()) return nullptr;
    _domain = domain;
    _code = code;
    _userInfo = userInfo;
    return this;
}

std::string NSError::localizedDescription() const {
    // An empty stored sentence counts as none given. Domain "D" with code 4 and no sentence gives
    // "The operation couldn’t be completed. (D error 4.)", and passing an empty description gives
    // the same.
    if (!_localizedDescription.empty()) return _localizedDescription;
    return "The operation couldn’t be completed. (" + _domain + " error " + std::to_string(_code) +
           ".)";
}

std::string NSError::description() const {
    return "Error Domain=" + _domain + " Code=" + std::to_string(_code) + " \"" +
           localizedDescription() + "\"";
}
