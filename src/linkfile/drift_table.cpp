// The link file's [drift] table: which test of the anchors follows the link,
// its family-wise rate, and purification; each key refused at its place when
// its value cannot be used or it would do nothing.
#include <toml++/toml.h>

#include <cmath>

#include "linkfile/drift_table.h"
#include "linkfile/link_file.h"
#include "linkfile/toml_checks.h"

namespace {

const std::vector<std::string> DRIFT_KEYS = {"test", "alpha", "purify", "min_anchors"};
const std::vector<std::string> DRIFT_TESTS = {"studentized", "wald", "none"};

DriftTest TestOf(const toml::node& node, const std::string& fileName, bool covariances) {
    if (!node.is_string()) RefuseAt(fileName, node.source(), "[drift] test must be a string in quotes: \"studentized\", \"wald\" or \"none\"");
    const std::string name = node.as_string()->get();
    if (name == "studentized") return DriftTest::Studentized;
    if (name == "none") return DriftTest::None;
    if (name == "wald") {
        if (covariances) return DriftTest::Wald;
        RefuseAt(fileName, node.source(),
                 "[drift] test = \"wald\" needs the covariances of both tests' item estimates ([from] covariance "
                 "and [to] covariance); without them the test is \"studentized\" (or \"none\")");
    }
    RefuseAt(fileName, node.source(),
             "unknown drift test '" + name + "'; did you mean '" + NearestKey(name, DRIFT_TESTS) +
                 "'? allowed: studentized, wald, none");
}

}  // namespace

void ReadDriftTable(const toml::table& root, const std::string& fileName, bool covariances, DriftRequest& request) {
    request = DriftRequest{};
    if (covariances) request.test = DriftTest::Wald;
    const toml::node* node = root.get("drift");
    if (node == nullptr) return;
    if (!node->is_table()) RefuseAt(fileName, node->source(), "drift must be a table ([drift])");
    const toml::table& table = *node->as_table();
    CheckTableKeys(table, DRIFT_KEYS, "[drift]", fileName);
    if (const toml::node* test = table.get("test")) request.test = TestOf(*test, fileName, covariances);
    const bool tested = request.test != DriftTest::None;
    auto refuseUntested = [&](const toml::node& value, const std::string& key) {
        if (!tested) RefuseAt(fileName, value.source(), "[drift] " + key + " does nothing with test = \"none\"");
    };
    if (const toml::node* alpha = table.get("alpha")) {
        refuseUntested(*alpha, "alpha");
        const std::optional<double> value = alpha->value<double>();
        if (!(alpha->is_number() && value && *value > 0.0 && *value < 1.0)) {
            RefuseAt(fileName, alpha->source(),
                     "[drift] alpha must be a number above 0 and below 1 (the family-wise false-alarm rate, 0.05 "
                     "as a rule)");
        }
        request.alpha = *value;
    }
    if (const toml::node* purify = table.get("purify")) {
        refuseUntested(*purify, "purify");
        if (!purify->is_boolean()) RefuseAt(fileName, purify->source(), "[drift] purify must be true or false");
        request.purify = purify->as_boolean()->get();
    }
    if (const toml::node* least = table.get("min_anchors")) {
        refuseUntested(*least, "min_anchors");
        if (!request.purify) {
            RefuseAt(fileName, least->source(), "[drift] min_anchors does nothing without purify = true");
        }
        if (!least->is_integer() || least->as_integer()->get() < LEAST_MIN_ANCHORS) {
            RefuseAt(fileName, least->source(),
                     "[drift] min_anchors must be a whole number of at least " + std::to_string(LEAST_MIN_ANCHORS) +
                         " (the anchors purification keeps at the least; " + std::to_string(DEFAULT_MIN_ANCHORS) +
                         " unless given)");
        }
        const std::int64_t count = least->as_integer()->get();
        request.minAnchors = count > 1000000 ? 1000000 : static_cast<std::int32_t>(count);
    }
}
