/*
 * Maps solver results to string literals, so callers may keep the pointer and must not free it.
 */
#include "Cassowary/Result.h"

namespace cassowary {

const char* describe(Result result) {
    // Without a default case, compilers can warn about an enumerator left out; the final return
    // catches values outside the enumerators.
    switch (result) {
    case Result::Ok:
        return "ok";
    case Result::DuplicateConstraint:
        return "duplicate constraint";
    case Result::UnknownConstraint:
        return "unknown constraint";
    case Result::UnsatisfiableConstraint:
        return "unsatisfiable required constraint";
    case Result::DuplicateEditVariable:
        return "duplicate edit variable";
    case Result::UnknownEditVariable:
        return "unknown edit variable";
    case Result::BadStrength:
        return "bad strength";
    case Result::NonFiniteValue:
        return "non-finite value";
    }
    return "unknown result";
}

} // namespace cassowary
