#include "CassowaryBefore/Solver.h"

#include "CassowaryBefore/detail/Row.h"
#include "CassowaryBefore/detail/Symbol.h"
#include "CassowaryBefore/detail/Tableau.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cassowary::before {

using detail::Row;
using detail::Symbol;
using detail::SymbolKind;
using detail::Tableau;

namespace {

// The symbols a constraint added to the tableau. `marker` identifies its row (a slack, a dummy,
// or the first error of a non-required equality); `other` is its second error symbol, if any.
struct Tag {
    Symbol marker;
    Symbol other;
    double priority = Strength::kRequiredPriority;
    // Made by addEditVariable and hidden from the constraint calls.
    bool edit = false;
};

struct EditInfo {
    Constraint constraint;
    double value;
};

struct VariableEntry {
    Symbol symbol;
    int uses = 0;
};

// What building a row touched, so that a refused constraint can be taken back out.
struct RowBuild {
    Row row;
    Tag tag;
    std::vector<Variable> used;
    // The symbols of variables the solver did not know before.
    std::vector<Symbol> newVariables;
};

bool isNewVariable(const RowBuild& build, Symbol symbol) {
    return std::find(build.newVariables.begin(), build.newVariables.end(), symbol) !=
           build.newVariables.end();
}

} // namespace

struct Solver::State {
    Tableau tableau;
    std::unordered_map<Constraint, Tag> constraints;
    std::unordered_map<Variable, EditInfo> edits;
    std::unordered_map<Variable, VariableEntry> variables;

    Symbol use(const Variable& variable, RowBuild& build) {
        auto [it, inserted] = variables.try_emplace(variable);
        if (inserted) {
            it->second.symbol = tableau.newSymbol(SymbolKind::External);
            build.newVariables.push_back(it->second.symbol);
        }
        ++it->second.uses;
        build.used.push_back(variable);
        return it->second.symbol;
    }

    void release(const Variable& variable) {
        auto it = variables.find(variable);
        if (it == variables.end() || --it->second.uses > 0) return;
        // A variable no constraint mentions is in no row; keep it only if rounding left it basic.
        if (!tableau.isBasic(it->second.symbol)) variables.erase(it);
    }

    void releaseAll(const std::vector<Variable>& used) {
        for (const Variable& variable : used)
            release(variable);
    }

    // The constraint as `0 = row`, in parametric terms, with its slack, error or dummy symbols,
    // the errors entered into the objective, and the constant made non-negative.
    RowBuild buildRow(const Constraint& constraint) {
        RowBuild build;
        const Expression& expression = constraint.expression();
        build.row = Row(expression.constant());
        for (const Term& term : expression.terms()) {
            Symbol symbol = use(term.variable(), build);
            tableau.insertExpanded(build.row, symbol, term.coefficient());
        }

        Strength strength = constraint.strength();
        build.tag.priority = strength.priority();
        auto fresh = [&](SymbolKind kind) { return tableau.newSymbol(kind); };
        if (constraint.relation() == Relation::Equal) {
            if (strength.isRequired()) {
                build.tag.marker = fresh(SymbolKind::Dummy);
                build.row.insert(build.tag.marker, 1.0);
            } else {
                // expression = plus - minus, both >= 0 and both costed.
                build.tag.marker = fresh(SymbolKind::Error);
                build.tag.other = fresh(SymbolKind::Error);
                build.row.insert(build.tag.marker, -1.0);
                build.row.insert(build.tag.other, 1.0);
                tableau.objective().add(strength.priority(), build.tag.marker, 1.0);
                tableau.objective().add(strength.priority(), build.tag.other, 1.0);
            }
        } else {
            // expression <= 0 becomes expression + slack = 0; >= 0 becomes expression - slack.
            double sign = constraint.relation() == Relation::LessOrEqual ? 1.0 : -1.0;
            build.tag.marker = fresh(SymbolKind::Slack);
            build.row.insert(build.tag.marker, sign);
            if (!strength.isRequired()) {
                build.tag.other = fresh(SymbolKind::Error);
                build.row.insert(build.tag.other, -sign);
                tableau.objective().add(strength.priority(), build.tag.other, 1.0);
            }
        }
        if (build.row.constant() < 0.0) build.row.reverseSign();
        return build;
    }

    // A symbol that can become basic for the row at once without breaking feasibility: an
    // external one (a new variable's appears in no other row, which saves substitutions), else
    // one of the constraint's own new restricted symbols with a negative coefficient (it then
    // starts at constant / -coefficient and appears nowhere else).
    static Symbol chooseSubject(const RowBuild& build) {
        Symbol external;
        for (const Row::Cell& cell : build.row.cells()) {
            if (cell.symbol.kind != SymbolKind::External) continue;
            if (isNewVariable(build, cell.symbol)) return cell.symbol;
            if (!external.valid()) external = cell.symbol;
        }
        if (external.valid()) return external;
        for (Symbol candidate : {build.tag.marker, build.tag.other}) {
            if (candidate.valid() && candidate.pivotable() &&
                build.row.coefficientFor(candidate) < 0.0) {
                return candidate;
            }
        }
        return Symbol{};
    }

    static bool onlyDummies(const Row& row) {
        for (const Row::Cell& cell : row.cells()) {
            if (!cell.symbol.isDummy()) return false;
        }
        return true;
    }

    Result add(const Constraint& constraint, bool edit) {
        const std::uint64_t firstId = tableau.nextSymbolId();
        RowBuild build = buildRow(constraint);
        build.tag.edit = edit;
        Symbol subject = chooseSubject(build);
        if (!subject.valid() && onlyDummies(build.row)) {
            // Only required equations left: the constraint is implied by them or contradicts
            // them. Its dummy becomes basic at 0 so that removal finds the row.
            if (!tableau.isNegligible(build.row.constant())) {
                releaseAll(build.used);
                tableau.rewindSymbolIds(firstId);
                return Result::UnsatisfiableConstraint;
            }
            subject = build.tag.marker;
        }
        if (subject.valid()) {
            tableau.addRow(subject, std::move(build.row));
        } else {
            // A required constraint that the current solution breaks (a non-required row always
            // has an error symbol with a negative coefficient, so it never comes here).
            tableau.beginTransaction();
            if (!tableau.addViolatedRow(build.tag.marker, std::move(build.row))) {
                tableau.rollback();
                releaseAll(build.used);
                tableau.rewindSymbolIds(firstId);
                return Result::UnsatisfiableConstraint;
            }
            tableau.commit();
        }
        constraints.emplace(constraint, build.tag);
        tableau.optimize();
        return Result::Ok;
    }

    void removeErrorEffects(Symbol error, double priority) {
        if (error.valid() && error.kind == SymbolKind::Error) {
            tableau.addToObjective(priority, error, -1.0);
        }
    }

    void remove(const Constraint& constraint, const Tag& tag) {
        // The errors leave the objective before any pivot, or the pivots would be chosen for a
        // constraint that is going away.
        removeErrorEffects(tag.marker, tag.priority);
        removeErrorEffects(tag.other, tag.priority);
        tableau.removeMarker(tag.marker);
        tableau.optimize();
        for (const Term& term : constraint.expression().terms())
            release(term.variable());
    }
};

Solver::Solver() : _state(std::make_unique<State>()) {}
Solver::~Solver() = default;
Solver::Solver(Solver&&) noexcept = default;
Solver& Solver::operator=(Solver&&) noexcept = default;

Result Solver::addConstraint(const Constraint& constraint) {
    if (_state->constraints.count(constraint) != 0) return Result::DuplicateConstraint;
    if (!constraint.strength().valid()) return Result::BadStrength;
    if (!constraint.expression().isFinite()) return Result::NonFiniteValue;
    return _state->add(constraint, false);
}

Result Solver::removeConstraint(const Constraint& constraint) {
    auto it = _state->constraints.find(constraint);
    if (it == _state->constraints.end() || it->second.edit) return Result::UnknownConstraint;
    Tag tag = it->second;
    _state->constraints.erase(it);
    _state->remove(constraint, tag);
    return Result::Ok;
}

bool Solver::hasConstraint(const Constraint& constraint) const {
    auto it = _state->constraints.find(constraint);
    return it != _state->constraints.end() && !it->second.edit;
}

Result Solver::addEditVariable(const Variable& variable, Strength strength) {
    if (_state->edits.count(variable) != 0) return Result::DuplicateEditVariable;
    if (!strength.valid() || strength.isRequired()) return Result::BadStrength;
    double value = variable.value();
    if (auto it = _state->variables.find(variable); it != _state->variables.end()) {
        value = _state->tableau.valueOf(it->second.symbol);
    }
    if (!std::isfinite(value)) return Result::NonFiniteValue;
    Constraint constraint(Expression(variable) - value, Relation::Equal, strength);
    Result result = _state->add(constraint, true);
    if (result != Result::Ok) return result;
    _state->edits.emplace(variable, EditInfo{constraint, value});
    return Result::Ok;
}

Result Solver::removeEditVariable(const Variable& variable) {
    auto it = _state->edits.find(variable);
    if (it == _state->edits.end()) return Result::UnknownEditVariable;
    Constraint constraint = it->second.constraint;
    _state->edits.erase(it);
    auto entry = _state->constraints.find(constraint);
    Tag tag = entry->second;
    _state->constraints.erase(entry);
    _state->remove(constraint, tag);
    return Result::Ok;
}

bool Solver::hasEditVariable(const Variable& variable) const {
    return _state->edits.count(variable) != 0;
}

Result Solver::suggestValue(const Variable& variable, double value) {
    auto it = _state->edits.find(variable);
    if (it == _state->edits.end()) return Result::UnknownEditVariable;
    if (!std::isfinite(value)) return Result::NonFiniteValue;
    double delta = value - it->second.value;
    it->second.value = value;
    const Tag& tag = _state->constraints.at(it->second.constraint);
    _state->tableau.shiftEquationConstant(tag.marker, tag.other, delta);
    _state->tableau.dualOptimize();
    return Result::Ok;
}

void Solver::updateVariables() {
    for (auto& [variable, entry] : _state->variables) {
        Variable target = variable;
        target.setValue(_state->tableau.valueOf(entry.symbol));
    }
}

void Solver::reset() {
    _state = std::make_unique<State>();
}

std::string Solver::dump() const {
    return _state->tableau.dump();
}

} // namespace cassowary::before
