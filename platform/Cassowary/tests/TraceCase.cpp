/*
 * Reads the text of a recorded solver run into typed steps and plays them back on a solver.
 * parse() goes through the text once, line by line, moving from a skipped header to the constraint
 * listing and then to the trace. Steps refer to constraints by name and to variables by index, and
 * both are checked or created during parsing so that replay() can look them up directly. replay()
 * also keeps the names of the constraints in force and the current edits, which finalSystem()
 * turns back into a list of constraints, so replay() has to run first.
 */
#include "TraceCase.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cassowary::testing {

namespace {

// Being noreturn lets strengthNamed() end in a call to it without a return value.
[[noreturn]] void fail(const std::string& why, const std::string& line) {
    throw std::runtime_error(why + ": " + line);
}

// The forms with a comma come from edit lines: tokens are split at white space only, so "[strong],
// suggest" leaves the comma on the strength.
Strength strengthNamed(const std::string& token, const std::string& line) {
    if (token == "[required]" || token == "[required],") return Strength::required();
    if (token == "[strong]" || token == "[strong],") return Strength::strong();
    if (token == "[medium]" || token == "[medium],") return Strength::medium();
    if (token == "[weak]" || token == "[weak],") return Strength::weak();
    fail("unknown strength " + token, line);
}

double number(const std::string& token, const std::string& line) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(token, &used);
    } catch (const std::exception&) {
        fail("not a number: " + token, line);
    }
    // std::stod stops quietly at the first character it cannot use: "12abc" gives 12 with used ==
    // 3, and only the comparison with the token's size of 6 refuses it.
    if (used != token.size()) fail("not a number: " + token, line);
    return value;
}

int variableIndex(const std::string& token, const std::string& line) {
    if (token.size() < 2 || token[0] != 'v') fail("not a variable: " + token, line);
    return static_cast<int>(number(token.substr(1), line));
}

} // namespace

TraceCase TraceCase::load(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

TraceCase TraceCase::parse(const std::string& text) {
    TraceCase result;
    // Creates every variable up to the index, so that a variable's place in the vector is its
    // number: a first mention of v3 makes v0 to v3. The reference lasts only until the vector next
    // grows, so it is used at once and not kept.
    auto variable = [&](int index) -> const Variable& {
        while (static_cast<int>(result._variables.size()) <= index)
            result._variables.emplace_back("v" + std::to_string(result._variables.size()));
        return result._variables[index];
    };

    std::istringstream lines(text);
    std::string line;
    enum { Header, Listing, Trace } section = Header;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::vector<std::string> tokens;
        for (std::string token; in >> token;)
            tokens.push_back(token);
        // Blank lines are dropped here, before anything reads tokens[0].
        if (tokens.empty()) continue;
        // The headings are matched at the very start of the raw line, so an indented entry is
        // never taken for one.
        if (line.rfind("constraints", 0) == 0) {
            section = Listing;
            continue;
        }
        if (line.rfind("trace:", 0) == 0) {
            section = Trace;
            continue;
        }
        if (section == Header) continue;

        if (section == Listing) {
            // cN [strength] term (+|- term)... (<=|>=|==) 0
            if (tokens.size() < 5 || tokens[0][0] != 'c') fail("not a constraint", line);
            const Strength strength = strengthNamed(tokens[1], line);
            std::vector<Term> terms;
            double constant = 0;
            double sign = 1;
            std::size_t i = 2;
            // Collects the left side up to the relation. "c0 [weak] v1 - 2*v2 + -3 <= 0" gives the
            // terms 1*v1 and -2*v2 and the constant -3, and leaves i at "<=".
            for (; i < tokens.size(); ++i) {
                const std::string& t = tokens[i];
                if (t == "<=" || t == ">=" || t == "==") break;
                if (t == "+" || t == "-") {
                    sign = t == "-" ? -1 : 1;
                    continue;
                }
                std::string body = t;
                double s = sign;
                // An operator governs only the term that follows it; the next one starts from plus
                // again.
                sign = 1;
                // A minus attached to the term combines with the operator before it, so "- -2*v1"
                // has the coefficient +2.
                if (body[0] == '-') {
                    s = -s;
                    body = body.substr(1);
                }
                const std::size_t star = body.find('*');
                if (star != std::string::npos) {
                    terms.emplace_back(variable(variableIndex(body.substr(star + 1), line)),
                                       s * number(body.substr(0, star), line));
                } else if (body[0] == 'v') {
                    terms.emplace_back(variable(variableIndex(body, line)), s);
                } else {
                    constant += s * number(body, line);
                }
            }
            // Exactly the relation and a single "0" must remain. When the loop ran off the end, or
            // the relation is the last token, the size test fails first and tokens[i + 1] is not
            // read.
            if (i + 2 != tokens.size() || tokens[i + 1] != "0") fail("no relation", line);
            // The loop stops only at one of three relations, so what is neither "==" nor "<=" here
            // is ">=".
            const Relation relation = tokens[i] == "=="   ? Relation::Equal
                                      : tokens[i] == "<=" ? Relation::LessOrEqual
                                                          : Relation::GreaterOrEqual;
            // emplace does not overwrite, so a name listed twice keeps its first constraint.
            result._listing.emplace(tokens[0],
                                    Constraint(Expression(terms, constant), relation, strength));
            continue;
        }

        Step step;
        step.line = line;
        const std::string& op = tokens[0];
        if (op == "add") {
            step.kind = Step::Kind::Add;
            step.constraint = tokens.at(1);
            step.refusedThen = line.find("-> project REFUSED") != std::string::npos;
        } else if (op == "remove") {
            step.kind = Step::Kind::Remove;
            step.constraint = tokens.at(1);
        } else if (op == "edit") {
            // edit vN [strength], suggest X
            if (tokens.size() != 5 || tokens[3] != "suggest") fail("not an edit", line);
            // For example "edit v2 [strong], suggest 40" is five tokens and gives variable 2,
            // strong and 40.
            step.kind = Step::Kind::Edit;
            step.variable = variableIndex(tokens[1], line);
            step.strength = strengthNamed(tokens[2], line);
            step.value = number(tokens[4], line);
        } else if (op == "suggest") {
            // suggest vN = X
            if (tokens.size() != 4 || tokens[2] != "=") fail("not a suggestion", line);
            step.kind = Step::Kind::Suggest;
            step.variable = variableIndex(tokens[1], line);
            step.value = number(tokens[3], line);
        } else if (op == "exact") {
            // exact optimum (GLPK glp_exact): feasible strong/medium/weak A/B/C; ...
            const std::string key = "feasible strong/medium/weak ";
            const std::size_t at = line.find(key);
            if (at == std::string::npos) fail("no optimum", line);
            std::istringstream values(line.substr(at + key.size()));
            std::string part;
            // The keys run in the order strong, medium, weak. The first two values end at a slash
            // and the last at the semicolon: "0/1.5/2; ..." stores 0 under 750, 1.5 under 500 and
            // 2 under 250.
            for (double priority : {750.0, 500.0, 250.0}) {
                if (!std::getline(values, part, priority == 250.0 ? ';' : '/')) {
                    fail("short optimum", line);
                }
                result._exact[priority] = number(part, line);
            }
            continue;
        } else {
            // Timings, the comparison's own findings and variable listings.
            continue;
        }
        // An add or remove must name a listed constraint, so the listing has to precede the trace;
        // replay() relies on this when it calls _listing.at().
        if ((step.kind == Step::Kind::Add || step.kind == Step::Kind::Remove) &&
            result._listing.count(step.constraint) == 0) {
            fail("unknown constraint", line);
        }
        // Adds and removes keep the index -1. For the others the variable may appear in no
        // constraint, so it is made here for replay() to index.
        if (step.variable >= 0) variable(step.variable);
        result._steps.push_back(step);
    }
    if (result._steps.empty() || result._exact.empty()) {
        throw std::runtime_error("no trace or no exact optimum");
    }
    return result;
}

bool TraceCase::hasRecordedRefusal() const {
    for (const Step& step : _steps) {
        if (step.refusedThen) return true;
    }
    return false;
}

std::string TraceCase::replay(Solver& solver, bool asRecorded) {
    // Starting from empty records lets one case be replayed several times, each time on a fresh
    // solver.
    _live.clear();
    _edits.clear();
    for (const Step& step : _steps) {
        // A skipped add does not enter _live either, so finalSystem() describes the system without
        // it.
        if (asRecorded && step.refusedThen) continue;
        Result result = Result::Ok;
        switch (step.kind) {
        case Step::Kind::Add:
            result = solver.addConstraint(_listing.at(step.constraint));
            if (result == Result::Ok) _live.push_back(step.constraint);
            break;
        case Step::Kind::Remove:
            result = solver.removeConstraint(_listing.at(step.constraint));
            std::erase(_live, step.constraint);
            break;
        case Step::Kind::Edit:
            result = solver.addEditVariable(_variables[step.variable], step.strength);
            if (result == Result::Ok) {
                result = solver.suggestValue(_variables[step.variable], step.value);
            }
            // A later edit of the same variable replaces both its strength and its value.
            _edits.insert_or_assign(step.variable, std::make_pair(step.strength, step.value));
            break;
        case Step::Kind::Suggest:
            result = solver.suggestValue(_variables[step.variable], step.value);
            // A suggestion changes only the value and keeps the strength of the edit, which must
            // have come earlier in the trace: at() throws when there is none.
            _edits.at(step.variable).second = step.value;
            break;
        }
        // The first refusal ends the replay before updateVariables(), so the variables are not
        // brought up to date then.
        if (result != Result::Ok) return step.line + " -> " + describe(result);
    }
    solver.updateVariables();
    return "";
}

std::vector<Constraint> TraceCase::finalSystem() const {
    std::vector<Constraint> system;
    for (const std::string& name : _live)
        system.push_back(_listing.at(name));
    // An edit is expressed as an ordinary equality at its own strength: v2 edited to 40 becomes v2
    // - 40 == 0. Its error is then the distance from the suggested value.
    for (const auto& [index, edit] : _edits)
        system.push_back(
            Constraint(Expression(_variables[index]) - edit.second, Relation::Equal, edit.first));
    return system;
}

} // namespace cassowary::testing
