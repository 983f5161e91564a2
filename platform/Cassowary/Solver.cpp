#include "Cassowary/Solver.h"

#include "Cassowary/detail/Row.h"
#include "Cassowary/detail/Symbol.h"
#include "Cassowary/detail/Tableau.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cassowary {

using detail::Symbol;
using detail::SymbolKind;

namespace {

// A required constraint's residual above this, relative to the largest of its terms (and 1),
// means the tableau has drifted from the constraints and must be rebuilt.
constexpr double kResidualTolerance = 1.0e-12;

// The symbols a constraint added to the tableau. `marker` identifies its row (a slack, a dummy,
// or the first error of a non-required equality); `other` is its second error symbol, if any.
struct Tag {
    Symbol marker;
    Symbol other;
    double priority = Strength::kRequiredPriority;
    // Made by addEditVariable and hidden from the constraint calls.
    bool edit = false;
    // When it was added: a rebuild adds the constraints again in this order.
    std::uint64_t order = 0;
    // A required constraint's entry in the residual checks.
    std::uint32_t check = 0;
};

struct EditInfo {
    Constraint constraint;
    double value;
};

struct VariableEntry {
    Symbol symbol;
    int uses = 0;
};

// A term of a required constraint, on the tableau's dense variable values, and the check it
// belongs to.
struct CheckTerm {
    std::uint32_t slot;
    std::uint32_t check;
    double coefficient;
};

// A required constraint: its terms are [first, first + count) of one array that all checks share,
// so that a full pass reads memory in order.
struct Check {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    double constant = 0;
    // The relation as two signs whose larger product with the residual measures the breach:
    // (1, -1) for an equation, (1, 1) for <= 0, (-1, -1) for >= 0.
    double sign = 1;
    double otherSign = -1;
    bool live = false;
    std::uint64_t stamp = 0;
};

// One constraint to add again when the tableau is rebuilt.
struct Entry {
    std::uint64_t order;
    Constraint constraint;
    // An edit's variable and target; the constraint is then rebuilt at the current target.
    bool edit = false;
    Variable variable;
    double value = 0;
};

// The incremental solver on one tableau, in double or, once that has been found wanting, long
// double arithmetic.
template <class Scalar>
class Core {
public:
    using Tableau = detail::Tableau<Scalar>;
    using Row = typename Tableau::Row;

    // What building a row touched, so that a refused constraint can be taken back out.
    struct RowBuild {
        Row row;
        Tag tag;
        std::vector<Variable> used;
        // The slot of each term's variable.
        std::vector<std::uint32_t> slots;
        // The symbols of variables the solver did not know before.
        std::vector<Symbol> newVariables;
    };

    Tableau tableau;
    std::unordered_map<Constraint, Tag> constraints;
    std::unordered_map<Variable, EditInfo> edits;
    std::unordered_map<Variable, VariableEntry> variables;
    // Set when a simplex run ran out of pivots: the answer is then not to be trusted.
    bool exhausted = false;

    Result add(const Constraint& constraint, bool edit, std::uint64_t order) {
        const std::uint64_t firstId = tableau.nextSymbolId();
        RowBuild build = buildRow(constraint);
        build.tag.edit = edit;
        build.tag.order = order;
        Symbol subject = chooseSubject(build);
        if (!subject.valid() && onlyDummies(build.row)) {
            // Only required equations left: the constraint is implied by them or contradicts
            // them. Its dummy becomes basic at 0 so that removal finds the row.
            if (!tableau.isNegligible(build.row.constant())) {
                refuse(build, firstId);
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
                refuse(build, firstId);
                return Result::UnsatisfiableConstraint;
            }
            tableau.commit();
        }
        if (constraint.strength().isRequired()) build.tag.check = addCheck(constraint, build.slots);
        constraints.emplace(constraint, build.tag);
        if (!tableau.optimize()) exhausted = true;
        return Result::Ok;
    }

    void remove(const Constraint& constraint, const Tag& tag) {
        // The errors leave the objective before any pivot, or the pivots would be chosen for a
        // constraint that is going away.
        removeErrorEffects(tag.marker, tag.priority);
        removeErrorEffects(tag.other, tag.priority);
        tableau.removeMarker(tag.marker);
        if (!tableau.optimize()) exhausted = true;
        if (constraint.strength().isRequired()) dropCheck(tag.check);
        for (const Term& term : constraint.expression().terms())
            release(term.variable());
    }

    Result addEdit(const Variable& variable, Strength strength, double value, std::uint64_t order) {
        Constraint constraint(Expression(variable) - value, Relation::Equal, strength);
        Result result = add(constraint, true, order);
        if (result == Result::Ok) edits.emplace(variable, EditInfo{constraint, value});
        return result;
    }

    void suggest(EditInfo& info, double value) {
        const double delta = value - info.value;
        info.value = value;
        const Tag& tag = constraints.at(info.constraint);
        tableau.shiftEquationConstant(tag.marker, tag.other, delta);
        if (!tableau.dualOptimize()) exhausted = true;
    }

    double valueOf(const Variable& variable) const {
        auto it = variables.find(variable);
        return it == variables.end() ? variable.value()
                                     : static_cast<double>(tableau.valueOf(it->second.symbol));
    }

    void updateVariables() {
        const Scalar* values = tableau.externalValues();
        for (auto& [variable, entry] : variables) {
            Variable target = variable;
            target.setValue(static_cast<double>(values[entry.symbol.slot]));
        }
    }

    // Whether every required constraint still holds and no simplex run was cut short: only the
    // constraints on the variables that moved since the last call are evaluated, unless `full`.
    bool sound(bool full) {
        std::vector<std::uint32_t>& touched = tableau.touchedSlots();
        bool ok = !exhausted;
        if (ok) ok = full || touched.size() * 4 >= _liveChecks ? allHold() : touchedHold(touched);
        touched.clear();
        return ok;
    }

    // The constraints in the order they came, for a rebuild.
    std::vector<Entry> entries() const {
        std::vector<Entry> out;
        out.reserve(constraints.size());
        for (const auto& [constraint, tag] : constraints) {
            if (!tag.edit) out.push_back(Entry{tag.order, constraint, false, Variable(), 0});
        }
        for (const auto& [variable, info] : edits) {
            out.push_back(Entry{constraints.at(info.constraint).order, info.constraint, true,
                                variable, info.value});
        }
        std::sort(out.begin(), out.end(),
                  [](const Entry& a, const Entry& b) { return a.order < b.order; });
        return out;
    }

private:
    Symbol use(const Variable& variable, RowBuild& build) {
        auto [it, inserted] = variables.try_emplace(variable);
        if (inserted) {
            it->second.symbol = tableau.newExternal(takeSlot());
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
        if (!tableau.isBasic(it->second.symbol)) {
            _freeSlots.push_back(it->second.symbol.slot);
            variables.erase(it);
        }
    }

    void refuse(const RowBuild& build, std::uint64_t firstId) {
        for (const Variable& variable : build.used)
            release(variable);
        tableau.rewindSymbolIds(firstId);
    }

    std::uint32_t takeSlot() {
        if (_freeSlots.empty()) return _nextSlot++;
        std::uint32_t slot = _freeSlots.back();
        _freeSlots.pop_back();
        return slot;
    }

    static bool isNewVariable(const RowBuild& build, Symbol symbol) {
        return std::find(build.newVariables.begin(), build.newVariables.end(), symbol) !=
               build.newVariables.end();
    }

    // The constraint as `0 = row`, in parametric terms, with its slack, error or dummy symbols,
    // the errors entered into the objective, and the constant made non-negative.
    RowBuild buildRow(const Constraint& constraint) {
        RowBuild build;
        const Expression& expression = constraint.expression();
        build.row = Row(expression.constant());
        for (const Term& term : expression.terms()) {
            Symbol symbol = use(term.variable(), build);
            build.slots.push_back(symbol.slot);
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
    // external one, else one of the constraint's own new restricted symbols with a negative
    // coefficient (it then starts at constant / -coefficient and appears nowhere else). Among
    // the external ones, a new variable's saves substitutions (it appears in no other row), but
    // not at the price of dividing by a coefficient far smaller than the row's largest: that
    // multiplies the rounding errors of every row it is substituted into.
    static Symbol chooseSubject(const RowBuild& build) {
        Symbol largest, newest;
        Scalar largestSize = 0, newestSize = 0;
        for (const auto& cell : build.row.cells()) {
            if (cell.symbol.kind != SymbolKind::External) continue;
            const Scalar size = std::abs(cell.coefficient);
            if (size > largestSize) {
                largest = cell.symbol;
                largestSize = size;
            }
            if (size > newestSize && isNewVariable(build, cell.symbol)) {
                newest = cell.symbol;
                newestSize = size;
            }
        }
        if (newest.valid() && newestSize * 16 >= largestSize) return newest;
        if (largest.valid()) return largest;
        for (Symbol candidate : {build.tag.marker, build.tag.other}) {
            if (candidate.valid() && candidate.pivotable() &&
                build.row.coefficientFor(candidate) < 0.0) {
                return candidate;
            }
        }
        return Symbol{};
    }

    static bool onlyDummies(const Row& row) {
        for (const auto& cell : row.cells()) {
            if (!cell.symbol.isDummy()) return false;
        }
        return true;
    }

    void removeErrorEffects(Symbol error, double priority) {
        if (error.valid() && error.kind == SymbolKind::Error) {
            tableau.addToObjective(priority, error, -1.0);
        }
    }

    // `slots` are those of the constraint's variables, term by term.
    std::uint32_t addCheck(const Constraint& constraint, const std::vector<std::uint32_t>& slots) {
        std::uint32_t index;
        if (_freeChecks.empty()) {
            index = static_cast<std::uint32_t>(_checks.size());
            _checks.emplace_back();
        } else {
            index = _freeChecks.back();
            _freeChecks.pop_back();
        }
        Check& check = _checks[index];
        check.first = static_cast<std::uint32_t>(_checkTerms.size());
        check.count = 0;
        const std::vector<Term>& terms = constraint.expression().terms();
        for (std::size_t i = 0; i < terms.size(); ++i) {
            _checkTerms.push_back(CheckTerm{slots[i], index, terms[i].coefficient()});
            chain(static_cast<std::uint32_t>(_checkTerms.size() - 1));
            ++check.count;
        }
        check.constant = constraint.expression().constant();
        check.sign = constraint.relation() == Relation::GreaterOrEqual ? -1 : 1;
        check.otherSign = constraint.relation() == Relation::LessOrEqual ? 1 : -1;
        check.live = true;
        ++_liveChecks;
        return index;
    }

    // Puts term `k` first on its slot's list.
    void chain(std::uint32_t k) {
        const std::uint32_t slot = _checkTerms[k].slot;
        if (slot >= _firstWithSlot.size()) _firstWithSlot.resize(slot + 1, kNoTerm);
        _nextWithSlot.resize(_checkTerms.size(), kNoTerm);
        _nextWithSlot[k] = _firstWithSlot[slot];
        _firstWithSlot[slot] = k;
    }

    // A dropped check's terms stay on their slots' lists, skipped, until the next compaction.
    bool termLive(std::uint32_t k) const {
        const Check& check = _checks[_checkTerms[k].check];
        return check.live && k >= check.first && k < check.first + check.count;
    }

    void dropCheck(std::uint32_t index) {
        Check& check = _checks[index];
        check.live = false;
        --_liveChecks;
        _freeChecks.push_back(index);
        _deadTerms += check.count;
        if (_deadTerms * 2 > _checkTerms.size()) compactCheckTerms();
    }

    // Drops the terms of the removed checks once they are half the array, and lists the slots'
    // terms again.
    void compactCheckTerms() {
        std::vector<CheckTerm> kept;
        kept.reserve(_checkTerms.size() - _deadTerms);
        for (Check& check : _checks) {
            if (!check.live) continue;
            const auto from = _checkTerms.begin() + check.first;
            check.first = static_cast<std::uint32_t>(kept.size());
            kept.insert(kept.end(), from, from + check.count);
        }
        _checkTerms = std::move(kept);
        _deadTerms = 0;
        _nextWithSlot.clear();
        std::fill(_firstWithSlot.begin(), _firstWithSlot.end(), kNoTerm);
        for (std::uint32_t k = 0; k < _checkTerms.size(); ++k)
            chain(k);
    }

    bool allHold() const {
        const Scalar* values = tableau.externalValues();
        for (const Check& check : _checks) {
            if (check.live && !holds(check, values)) return false;
        }
        return true;
    }

    bool touchedHold(const std::vector<std::uint32_t>& touched) {
        const Scalar* values = tableau.externalValues();
        const std::uint64_t stamp = ++_stamp;
        for (std::uint32_t slot : touched) {
            if (slot >= _firstWithSlot.size()) continue;
            for (std::uint32_t k = _firstWithSlot[slot]; k != kNoTerm; k = _nextWithSlot[k]) {
                if (!termLive(k)) continue;
                Check& check = _checks[_checkTerms[k].check];
                if (check.stamp == stamp) continue;
                check.stamp = stamp;
                if (!holds(check, values)) return false;
            }
        }
        return true;
    }

    // `values` are the tableau's external values by slot; a check's variables all have one.
    bool holds(const Check& check, const Scalar* values) const {
        Scalar sum = check.constant;
        Scalar scale = std::max<Scalar>(1, std::abs(sum));
        const CheckTerm* term = _checkTerms.data() + check.first;
        for (const CheckTerm* end = term + check.count; term != end; ++term) {
            const Scalar part = term->coefficient * values[term->slot];
            sum += part;
            scale = std::max(scale, std::abs(part));
        }
        // How far the constraint is broken: |sum| for an equation, sum for <= 0, -sum for >= 0.
        const Scalar broken = std::max(check.sign * sum, check.otherSign * sum);
        return broken <= kResidualTolerance * scale;
    }

    std::vector<Check> _checks;
    std::vector<CheckTerm> _checkTerms;
    std::size_t _deadTerms = 0;
    std::vector<std::uint32_t> _freeChecks;
    // Per slot, the terms on it: the first, and after each term the next (kNoTerm ends a list).
    static constexpr std::uint32_t kNoTerm = UINT32_MAX;
    std::vector<std::uint32_t> _firstWithSlot;
    std::vector<std::uint32_t> _nextWithSlot;
    std::size_t _liveChecks = 0;
    std::uint64_t _stamp = 0;
    std::vector<std::uint32_t> _freeSlots;
    std::uint32_t _nextSlot = 0;
};

// A fresh core with every entry added again, the required constraints first; nullptr when one
// of them is refused or the result fails its checks.
template <class Scalar>
std::unique_ptr<Core<Scalar>> solveFromScratch(const std::vector<Entry>& entries) {
    auto core = std::make_unique<Core<Scalar>>();
    for (bool required : {true, false}) {
        for (const Entry& entry : entries) {
            if (entry.constraint.strength().isRequired() != required) continue;
            const Result result = entry.edit
                                      ? core->addEdit(entry.variable, entry.constraint.strength(),
                                                      entry.value, entry.order)
                                      : core->add(entry.constraint, false, entry.order);
            if (result != Result::Ok) return nullptr;
        }
    }
    if (!core->sound(true)) return nullptr;
    return core;
}

} // namespace

// The solver runs on a double tableau and checks itself after every call. When a check fails,
// it solves again from scratch; when that fails too, it moves to a long double tableau, and
// stays there until reset().
struct Solver::State {
    std::unique_ptr<Core<double>> fast = std::make_unique<Core<double>>();
    std::unique_ptr<Core<long double>> precise;
    std::uint64_t nextOrder = 1;

    template <class F>
    decltype(auto) visit(F&& f) {
        return precise ? f(*precise) : f(*fast);
    }

    // After a change: the answer stands if it passes its checks, or is found again from scratch.
    void settle() {
        if (visit([](auto& core) { return core.sound(false); })) return;
        rebuild(visit([](auto& core) { return core.entries(); }));
    }

    // Solves `entries` from scratch, in double precision first unless that was already found
    // wanting; false, and nothing changed, when neither precision gives a sound answer.
    bool rebuild(const std::vector<Entry>& entries) {
        if (!precise) {
            if (auto core = solveFromScratch<double>(entries)) {
                fast = std::move(core);
                return true;
            }
        }
        if (auto core = solveFromScratch<long double>(entries)) {
            precise = std::move(core);
            fast.reset();
            return true;
        }
        return false;
    }

    Result add(const Constraint& constraint) {
        const std::uint64_t order = nextOrder++;
        Result result = visit([&](auto& core) { return core.add(constraint, false, order); });
        if (result == Result::Ok) {
            settle();
            return result;
        }
        // Refused: only if a solve from scratch agrees. The current tableau is as it was.
        std::vector<Entry> entries = visit([](auto& core) { return core.entries(); });
        entries.push_back(Entry{order, constraint, false, Variable(), 0});
        return rebuild(entries) ? Result::Ok : result;
    }

    Result addEdit(const Variable& variable, Strength strength, double value) {
        const std::uint64_t order = nextOrder++;
        Result result =
            visit([&](auto& core) { return core.addEdit(variable, strength, value, order); });
        if (result == Result::Ok) settle();
        return result;
    }
};

Solver::Solver() : _state(std::make_unique<State>()) {}
Solver::~Solver() = default;
Solver::Solver(Solver&&) noexcept = default;
Solver& Solver::operator=(Solver&&) noexcept = default;

Result Solver::addConstraint(const Constraint& constraint) {
    if (hasConstraint(constraint)) return Result::DuplicateConstraint;
    if (!constraint.strength().valid()) return Result::BadStrength;
    if (!constraint.expression().isFinite()) return Result::NonFiniteValue;
    return _state->add(constraint);
}

Result Solver::removeConstraint(const Constraint& constraint) {
    Result result = _state->visit([&](auto& core) {
        auto it = core.constraints.find(constraint);
        if (it == core.constraints.end() || it->second.edit) return Result::UnknownConstraint;
        Tag tag = it->second;
        core.constraints.erase(it);
        core.remove(constraint, tag);
        return Result::Ok;
    });
    if (result == Result::Ok) _state->settle();
    return result;
}

bool Solver::hasConstraint(const Constraint& constraint) const {
    return _state->visit([&](auto& core) {
        auto it = core.constraints.find(constraint);
        return it != core.constraints.end() && !it->second.edit;
    });
}

Result Solver::addEditVariable(const Variable& variable, Strength strength) {
    if (hasEditVariable(variable)) return Result::DuplicateEditVariable;
    if (!strength.valid() || strength.isRequired()) return Result::BadStrength;
    double value = _state->visit([&](auto& core) { return core.valueOf(variable); });
    if (!std::isfinite(value)) return Result::NonFiniteValue;
    return _state->addEdit(variable, strength, value);
}

Result Solver::removeEditVariable(const Variable& variable) {
    Result result = _state->visit([&](auto& core) {
        auto it = core.edits.find(variable);
        if (it == core.edits.end()) return Result::UnknownEditVariable;
        Constraint constraint = it->second.constraint;
        core.edits.erase(it);
        auto entry = core.constraints.find(constraint);
        Tag tag = entry->second;
        core.constraints.erase(entry);
        core.remove(constraint, tag);
        return Result::Ok;
    });
    if (result == Result::Ok) _state->settle();
    return result;
}

bool Solver::hasEditVariable(const Variable& variable) const {
    return _state->visit([&](auto& core) { return core.edits.count(variable) != 0; });
}

Result Solver::suggestValue(const Variable& variable, double value) {
    Result result = _state->visit([&](auto& core) {
        auto it = core.edits.find(variable);
        if (it == core.edits.end()) return Result::UnknownEditVariable;
        if (!std::isfinite(value)) return Result::NonFiniteValue;
        core.suggest(it->second, value);
        return Result::Ok;
    });
    if (result == Result::Ok) _state->settle();
    return result;
}

void Solver::updateVariables() {
    _state->visit([](auto& core) { core.updateVariables(); });
}

void Solver::reset() {
    _state = std::make_unique<State>();
}

std::string Solver::dump() const {
    return _state->visit([](auto& core) { return core.tableau.dump(); });
}

} // namespace cassowary
