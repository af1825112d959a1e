// The network's errors from the item estimates against independent
// calculations: the derivatives of a form's coefficients in a form's item
// parameters against central differences of the whole network (every link
// made again with the parameter moved in each link it enters), and the
// chi-squared tail against its closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "linking/anchor_covariance.h"
#include "network/network_build.h"
#include "support/process_run.h"

namespace {

const std::filesystem::path EXAMPLES = CCLINK_EXAMPLES;

// Moves the form's parameter at row of its covariance by step in every link
// whose anchors hold it.
void MoveParameter(NetworkInputs& inputs, std::int32_t form, std::size_t row, double step) {
    for (std::size_t l = 0; l < inputs.skeleton.links.size(); ++l) {
        const NetworkLink& link = inputs.skeleton.links[l];
        LinkInputs& linkInputs = inputs.linkInputs[l];
        const struct {
            std::int32_t form;
            const AnchorCovariance* part;
            const std::vector<std::size_t>* rows;
            std::vector<MixedItem>* anchors;
        } sides[2] = {{link.from, &linkInputs.problem.fromCovariance, &linkInputs.fromAnchorRows,
                       &linkInputs.problem.fromAnchors},
                      {link.to, &linkInputs.problem.toCovariance, &linkInputs.toAnchorRows,
                       &linkInputs.problem.toAnchors}};
        for (const auto& side : sides) {
            if (side.form != form) continue;
            for (std::size_t k = 0; k < side.rows->size(); ++k) {
                if ((*side.rows)[k] != row) continue;
                const AnchorParameter& parameter = side.part->parameters[k];
                ParameterValue((*side.anchors)[static_cast<std::size_t>(parameter.pair)], parameter) += step;
            }
        }
    }
}

}  // namespace

// F4 reaches F1 by F4 -> F3 -> F1, so F3's anchors enter both links: its
// parameters move both, and their derivatives add.
TEST(NetworkEstimation, DerivativesInTheItemParametersAreThoseOfTheWholeNetwork) {
    testsupport::ScratchDirectory dir;
    for (const char* f : {"1", "2", "3", "4"}) {
        for (const std::string& name : {std::string("form") + f + ".csv", std::string("form") + f + "_cov.csv"}) {
            std::filesystem::copy(EXAMPLES / "network" / name, dir / name);
        }
    }
    std::string text = "base = \"F1\"\n";
    for (const char* f : {"1", "2", "3", "4"}) {
        text += std::string("[[forms]]\nid = \"F") + f + "\"\nitems = \"form" + f + ".csv\"\ncovariance = \"form" + f +
                "_cov.csv\"\nD = 1.7\n";
    }
    dir.Write("network.toml", text + "[link]\nweights = \"quadrature\"\n");
    NetworkFile network;
    ReadNetworkFile((dir / "network.toml").string(), network);
    NetworkInputs inputs;
    ReadNetworkInputs(network, inputs);
    NetworkRecord record;
    std::string whyNot;
    ASSERT_TRUE(AnalyseNetwork(network, inputs, record, whyNot)) << whyNot;
    constexpr std::int32_t F3 = 2, F4 = 3;
    ASSERT_EQ(record.paths[record.forms[F4].paths.front()].forms, (std::vector<std::int32_t>{3, 2, 0}));
    std::vector<double> dA, dK;
    EstimationGradient(record, record.forms[F4].coefficients, F3, dA, dK);
    // Every row of F3 that an anchor of F4 -> F3 or of F3 -> F1 holds.
    std::int32_t checked = 0;
    const double h = 1e-5;
    for (std::size_t row = 0; row < dA.size(); ++row) {
        if (dA[row] == 0.0 && dK[row] == 0.0) continue;
        SCOPED_TRACE("row " + std::to_string(row));
        NetworkRecord up, down;
        NetworkInputs moved = inputs;
        MoveParameter(moved, F3, row, h);
        ASSERT_TRUE(AnalyseNetwork(network, moved, up, whyNot)) << whyNot;
        moved = inputs;
        MoveParameter(moved, F3, row, -h);
        ASSERT_TRUE(AnalyseNetwork(network, moved, down, whyNot)) << whyNot;
        const NetworkCoefficients& plus = up.forms[F4].coefficients;
        const NetworkCoefficients& minus = down.forms[F4].coefficients;
        EXPECT_NEAR(dA[row], (plus.A - minus.A) / (2 * h), 1e-6);
        EXPECT_NEAR(dK[row], (plus.K - minus.K) / (2 * h), 1e-6);
        if (++checked == 8) break;
    }
    EXPECT_EQ(checked, 8);
    // The variance is G Sigma G' over the forms, F3's covariance once.
    double var = 0.0;
    for (std::int32_t form = 0; form < 4; ++form) {
        std::vector<double> gA, gK;
        EstimationGradient(record, record.forms[F4].coefficients, form, gA, gK);
        const std::vector<double>& matrix = record.covariances[form].matrix;
        for (std::size_t i = 0; i < gA.size(); ++i) {
            for (std::size_t j = 0; j < gA.size(); ++j) var += gA[i] * matrix[i * gA.size() + j] * gA[j];
        }
    }
    EXPECT_NEAR(record.forms[F4].coefficients.estimationVarA, var, 1e-15);
}

TEST(NetworkEstimation, ChiSquaredTailOfEvenDegreesOfFreedom) {
    const struct {
        double x;
        std::int32_t df;
        double tail;
    } cases[] = {
        {0.0, 2, 1.0},
        {5.991464547107979, 2, 0.05},               // the 0.95 quantile of chi-squared(2)
        {9.487729036781154, 4, 0.05},               // of chi-squared(4)
        {3.0, 4, std::exp(-1.5) * (1.0 + 1.5)},
        {2.0, 6, std::exp(-1.0) * (1.0 + 1.0 + 0.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.df);
        EXPECT_NEAR(ChiSquaredTail(c.x, c.df), c.tail, 1e-12);
    }
}
