/*
 * Installs and boots a simulated device, then sends it commands and checks each answer. A missing
 * or refused answer is recorded as a failure without ending the test, so callers carry on with
 * whatever JSON came back.
 */
#include "PaneSessionTest.h"

#include <chrono>
#include <optional>

using nlohmann::json;
using testsupport::SimProcess;

void PaneSessionTest::SetUp() {
    ASSERT_EQ(SimProcess::install(root.path(), {"--pages", "3"}).exitCode, 0);
    prepareRoot();
    // A failed ASSERT in prepareRoot() returns only from that function, so without this check a
    // half-prepared root would be booted.
    if (HasFatalFailure()) return;
    session = SimProcess::boot(root.path());
    ASSERT_TRUE(session);
}

json PaneSessionTest::ask(const json& command) {
    std::optional<json> answer = session->request(command, std::chrono::seconds(30));
    EXPECT_TRUE(answer) << command.dump() << "\n" << session->log();
    if (!answer) return json::object();
    EXPECT_EQ((*answer)["ok"], true) << command.dump() << " → " << answer->dump();
    return *answer;
}

json PaneSessionTest::settle() {
    return ask({{"cmd", "wait-idle"}});
}

json PaneSessionTest::tree() {
    return ask({{"cmd", "dump"}})["tree"];
}

// The collected pointers point into `node`, so the caller must keep that tree alive and unchanged
// while using them.
void collect(const json& node, std::vector<const json*>& out) {
    out.push_back(&node);
    if (auto subviews = node.find("subviews"); subviews != node.end())
        for (const json& child : *subviews)
            collect(child, out);
}

std::string imagePath(const json& node) {
    auto it = node.find("image");
    if (it == node.end() || !it->is_object()) return "";
    auto path = it->find("path");
    return path != it->end() && path->is_string() ? path->get<std::string>() : "";
}
