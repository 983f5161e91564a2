#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace cassowary {

// A variable of a linear system: a shared handle to a name and a value.
//
// Copies are cheap and refer to the same variable; two variables are the same when they share a
// handle, never because their names match. `==` between variables builds a Constraint (see
// Constraint.h), so identity is `isSameAs`, and std::hash / std::equal_to are specialised below
// for unordered containers.
//
// The value is what Solver::updateVariables last wrote (0 for a new variable); setValue only
// changes what value() reads and never feeds back into a solver. Not thread-safe: a variable is
// read and written on the thread that owns its solver.
class Variable {
public:
    Variable();
    explicit Variable(std::string name);

    const std::string& name() const { return _data->name; }
    double value() const { return _data->value; }
    void setValue(double value) { _data->value = value; }

    bool isSameAs(const Variable& other) const { return _data == other._data; }
    std::size_t hash() const { return std::hash<const void*>{}(_data.get()); }

private:
    struct Data {
        std::string name;
        double value = 0.0;
    };
    std::shared_ptr<Data> _data;
};

} // namespace cassowary

template <>
struct std::hash<cassowary::Variable> {
    std::size_t operator()(const cassowary::Variable& v) const noexcept { return v.hash(); }
};

template <>
struct std::equal_to<cassowary::Variable> {
    bool operator()(const cassowary::Variable& a, const cassowary::Variable& b) const noexcept {
        return a.isSameAs(b);
    }
};
