// NSError: a domain, a code and a sentence for people, as Foundation's file operations report
// failures through their error out-parameters. Immutable; any thread.
#pragma once

#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <cstdint>
#include <string>

inline constexpr const char NSCocoaErrorDomain[] = "NSCocoaErrorDomain";
inline constexpr const char NSPOSIXErrorDomain[] = "NSPOSIXErrorDomain";

// The Cocoa codes the file operations use.
enum : int64_t {
    NSFileNoSuchFileError = 4,
    NSFileReadUnknownError = 256,
    NSFileReadNoPermissionError = 257,
    NSFileReadInvalidFileNameError = 258,
    NSFileReadNoSuchFileError = 260,
    NSFileWriteUnknownError = 512,
    NSFileWriteNoPermissionError = 513,
    NSFileWriteInvalidFileNameError = 514,
    NSFileWriteFileExistsError = 516,
    NSFileWriteOutOfSpaceError = 640,
};

class NSError : public NSObject {
    OBJC_CLASS(NSError, NSObject)

    // `userInfo` is retained (nil allowed).
    static Ref<NSError> errorWithDomain_code_userInfo(const std::string& domain, int64_t code,
                                                      id userInfo);
    // With the sentence localizedDescription() gives.
    static Ref<NSError> errorWithDomain_code_localizedDescription(const std::string& domain,
                                                                  int64_t code,
                                                                  const std::string& description);
    NSError* initWithDomain_code_userInfo(const std::string& domain, int64_t code, id userInfo);

    const std::string& domain() const { return _domain; }
    int64_t code() const { return _code; }
    id userInfo() const { return _userInfo.get(); }
    // The sentence given at creation, else "The operation couldn’t be completed. (<domain> error
    // <code>.)".
    std::string localizedDescription() const;
    std::string description() const override;

private:
    std::string _domain;
    int64_t _code = 0;
    Ref<NSObject> _userInfo;
    std::string _localizedDescription;
};
