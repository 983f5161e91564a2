/*
 * Searches a JSON view tree by class name, recursing through "subviews" in preorder: a node comes
 * before its children, and children in array order.
 */
#include <testing/ViewTree.h>

namespace testsupport {

using nlohmann::json;

namespace {

bool isOfClass(const json& node, std::string_view cls) {
    if (!node.is_object()) return false;
    auto it = node.find("class");
    return it != node.end() && it->is_string() && it->get_ref<const std::string&>() == cls;
}

// A missing or non-array "subviews" gives nullptr, so malformed nodes count as leaves rather than
// throwing.
const json* subviewsOf(const json& node) {
    if (!node.is_object()) return nullptr;
    auto it = node.find("subviews");
    return it != node.end() && it->is_array() ? &*it : nullptr;
}

void collect(const json& node, std::string_view cls, std::vector<json>& out) {
    if (isOfClass(node, cls)) out.push_back(node);
    if (const json* subviews = subviewsOf(node))
        for (const json& child : *subviews)
            collect(child, cls, out);
}

} // namespace

std::vector<json> nodesOf(const json& tree, std::string_view cls) {
    std::vector<json> out;
    collect(tree, cls, out);
    return out;
}

// Stops at the first match and copies nothing, so the result is valid only while `tree` lives
// unchanged.
const json* findClass(const json& tree, std::string_view cls) {
    if (isOfClass(tree, cls)) return &tree;
    if (const json* subviews = subviewsOf(tree))
        for (const json& child : *subviews)
            if (const json* found = findClass(child, cls)) return found;
    return nullptr;
}

} // namespace testsupport
