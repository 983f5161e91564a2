// NSIndexPath: the two-index path (section, row) of a table row or collection item. Row and item
// are the same index. Immutable; any thread.
#pragma once

#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <cstdint>
#include <string>

class NSIndexPath : public NSObject {
    OBJC_CLASS(NSIndexPath, NSObject)

    static Ref<NSIndexPath> indexPathForRow_inSection(int64_t row, int64_t section);
    static Ref<NSIndexPath> indexPathForItem_inSection(int64_t item, int64_t section);

    int64_t section() const { return _section; }
    int64_t row() const { return _row; }
    int64_t item() const { return _row; }
    // Always 2: section, then row.
    int64_t length() const { return 2; }

    // True for another index path with the same section and row; false for nil or any other
    // object.
    bool isEqual(const NSObject* other) const;
    // -1, 0 or 1, ordering by section and then row.
    int compare(const NSIndexPath* other) const;
    // "<NSIndexPath: 0x...> {length = 2, path = 1 - 3}"
    std::string description() const override;

private:
    int64_t _section = 0;
    int64_t _row = 0;
};
