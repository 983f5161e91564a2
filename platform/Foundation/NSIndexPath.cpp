/*
 * Stores a section and a row and derives equality from the ordering, so isEqual and compare cannot
 * disagree. Items and rows share one field, which makes paths built by either factory
 * interchangeable.
 */
#include <Foundation/NSIndexPath.h>

#include <cstdio>

OBJC_IMPLEMENT(NSIndexPath)

Ref<NSIndexPath> NSIndexPath::indexPathForRow_inSection(int64_t row, int64_t section) {
    Ref<NSIndexPath> path = NSIndexPath::alloc()->init();
    path->_row = row;
    path->_section = section;
    return path;
}

Ref<NSIndexPath> NSIndexPath::indexPathForItem_inSection(int64_t item, int64_t section) {
    return indexPathForRow_inSection(item, section);
}

bool NSIndexPath::isEqual(const NSObject* other) const {
    // The class check must come before the cast, since compare reads the fields directly and does
    // not test for null.
    if (!other || !other->isKindOfClass(NSIndexPath::objcClass())) return false;
    return compare(static_cast<const NSIndexPath*>(other)) == 0;
}

int NSIndexPath::compare(const NSIndexPath* other) const {
    // The section decides first: (1, 9) sorts before (2, 0) whatever the rows.
    if (_section != other->_section) return _section < other->_section ? -1 : 1;
    if (_row != other->_row) return _row < other->_row ? -1 : 1;
    return 0;
}

std::string NSIndexPath::description() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "<NSIndexPath: %p> {length = 2, path = %lld - %lld}",
                  static_cast<const void*>(this), static_cast<long long>(_section),
                  static_cast<long long>(_row));
    return buf;
}
