// The view tree a host's "dump" answers with, as the tests search it: nodes with a "class" and
// their "subviews" (ViewDump).
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>
#include <vector>

namespace testsupport {

// The nodes of `tree`, itself included, whose class is `cls`, depth first; copies.
std::vector<nlohmann::json> nodesOf(const nlohmann::json& tree, std::string_view cls);
// The first of them, pointing into `tree`; nullptr when there is none.
const nlohmann::json* findClass(const nlohmann::json& tree, std::string_view cls);

} // namespace testsupport
