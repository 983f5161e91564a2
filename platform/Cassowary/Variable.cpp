/*
 * Both constructors allocate fresh Data, so equal names still make distinct variables.
 */
#include "Cassowary/Variable.h"

#include <utility>

namespace cassowary {

Variable::Variable() : _data(std::make_shared<Data>()) {}

Variable::Variable(std::string name) : _data(std::make_shared<Data>()) {
    _data->name = std::move(name);
}

} // namespace cassowary
