// PaneSessionTest: a device of three pages installed in a fresh root and booted by
// `lumiora-sim boot`, driven only through its control channel, as the pane's end-to-end tests
// drive it. A fixture writes what the device should hold before it boots in prepareRoot().
#pragma once

#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

class PaneSessionTest : public ::testing::Test {
protected:
    // `rootPrefix` starts the root's directory name.
    explicit PaneSessionTest(const std::string& rootPrefix) : root(rootPrefix) {}

    void SetUp() override;
    virtual void prepareRoot() {}

    // Sends `command` and expects an "ok" answer within 30 s; an empty object when none came.
    nlohmann::json ask(const nlohmann::json& command);
    nlohmann::json settle();
    // The view tree of the "dump" command.
    nlohmann::json tree();

    testsupport::TemporaryDirectory root;
    std::unique_ptr<testsupport::SimProcess> session;
};

// Every node of a dumped tree, `node` itself first, depth first.
void collect(const nlohmann::json& node, std::vector<const nlohmann::json*>& out);
// The device path of the image a node shows, "" when it shows none.
std::string imagePath(const nlohmann::json& node);
