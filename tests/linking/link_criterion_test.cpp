// The criterion's exponentials along evenly spaced points: the criterion, its
// gradient and Hessian equal those of the same link taken point by point to
// the last digits, on exact and single-precision grids, with anchors in no
// pair, and with items steep enough that stretches of the points go point by
// point; the value-only evaluation is the full evaluation's value, bit for bit.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "linking/mixed_link.h"

namespace {

MixedItem Item(ItemModel model, double D, double a, std::vector<double> b, double c = 0.0) {
    MixedItem item;
    item.model = model;
    item.D = D;
    item.a = a;
    item.b = std::move(b);
    item.c = c;
    return item;
}

MixedItem Nominal(std::vector<double> slopes, std::vector<double> intercepts) {
    MixedItem item;
    item.model = ItemModel::NRM;
    item.slopes = std::move(slopes);
    item.intercepts = std::move(intercepts);
    return item;
}

// Anchors of every model; with steep, two slopes 40 times larger (their lines
// reach too far: point by point) and an anchor so far off that its exponents
// pass the progression's reach in some stretches only.
MixedLinkProblem Problem(const LinkGrid& grid, bool symmetric, bool steep) {
    MixedLinkProblem problem;
    problem.fromAnchors = {Item(ItemModel::ThreePL, 1.7, 1.1, {-0.6}, 0.2), Item(ItemModel::TwoPL, 1.0, 1.3, {0.2}),
                           Item(ItemModel::GRM, 1.702, 1.2, {-1.4, -0.2, 0.7, 1.6}),
                           Item(ItemModel::GPCM, 1.7, 0.9, {-0.5, 0.8, 0.1}), Item(ItemModel::PCM, 1.0, 1.0, {-0.9, 0.3}),
                           Nominal({-1.1, 0.2, 0.9}, {0.3, 0.5, -0.8})};
    if (steep) {
        problem.fromAnchors[0].a *= 40.0;
        problem.fromAnchors[5].slopes = {-44.0, 8.0, 36.0};
        problem.fromAnchors.push_back(Item(ItemModel::TwoPL, 1.0, 1.7, {-350.6}));
    }
    for (const MixedItem& item : problem.fromAnchors) {
        MixedItem to = CarriedOnto(item, 1.15, 0.3);
        if (to.model == ItemModel::NRM) {
            to.intercepts[1] += 0.3;
        } else {
            to.b[0] += 0.2;
        }
        problem.toAnchors.push_back(to);
    }
    problem.unpairedFrom = {Item(ItemModel::GRM, 1.7, 0.8, {-0.3, 1.1})};
    problem.unpairedTo = {Item(ItemModel::ThreePL, 1.7, 1.4, {0.5}, 0.1)};
    problem.symmetric = symmetric;
    problem.toGrid = grid;
    problem.fromGrid = grid;
    return problem;
}

// n points from low to high, each rounded to single precision where asked
// (as the dialogue's points are), with weights that vary.
LinkGrid EvenGrid(std::int32_t n, double low, double high, bool single) {
    LinkGrid grid;
    for (std::int32_t i = 0; i < n; ++i) {
        const double theta = low + (high - low) * i / (n - 1);
        grid.theta.push_back(single ? static_cast<double>(static_cast<float>(theta)) : theta);
        grid.weight.push_back(1.0 + 0.5 * std::sin(i));
    }
    return grid;
}

bool SameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

}  // namespace

TEST(LinkCriterion, AlongTheProgressionEqualsPointByPointAndTheValueAloneIsTheSameNumber) {
    const struct {
        LinkGrid grid;
        bool steep;
    } cases[] = {
        {EvenGrid(41, -4.0, 4.0, false), false},   // exact points, two stretches and a part
        {EvenGrid(99, -4.0, 4.0, true), false},    // the dialogue's single-precision points
        {EvenGrid(33, -4.0, 4.0, true), true},     // steep items: some stretches point by point
        {EvenGrid(3, -1.0, 1.0, false), false},    // too few points for a progression
    };
    for (const auto& c : cases) {
        for (const bool symmetric : {false, true}) {
            PreparedLink along;
            PrepareLink(Problem(c.grid, symmetric, c.steep), along);
            PreparedLink pointwise = along;
            for (LinkDirection& direction : pointwise.directions) direction.progression.even = false;
            for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
                for (const auto& [A, K] : {std::pair{1.0, 0.0}, std::pair{1.15, 0.3}, std::pair{0.6, -0.8}}) {
                    for (const std::int32_t excluded : {-1, 2}) {
                        const LinkCriterionAt<double> x = EvaluateLinkCriterion(along, method, A, K, excluded);
                        const LinkCriterionAt<double> y = EvaluateLinkCriterion(pointwise, method, A, K, excluded);
                        const double scale = std::fabs(y.hessian[0]) + std::fabs(y.hessian[2]);
                        SCOPED_TRACE(testing::Message() << c.grid.theta.size() << " points, symmetric " << symmetric
                                                        << ", method " << static_cast<int>(method) << ", A " << A);
                        EXPECT_NEAR(x.value, y.value, 1e-13 * y.value);
                        for (std::int32_t k = 0; k < 2; ++k) EXPECT_NEAR(x.gradient[k], y.gradient[k], 1e-13 * scale);
                        for (std::int32_t k = 0; k < 3; ++k) {
                            EXPECT_NEAR(x.hessian[k], y.hessian[k], 1e-13 * scale);
                            EXPECT_NEAR(x.gaussNewton[k], y.gaussNewton[k], 1e-13 * scale);
                        }
                        EXPECT_TRUE(SameBits(LinkCriterionValue(along, method, A, K, excluded), x.value));
                        EXPECT_TRUE(SameBits(LinkCriterionValue(pointwise, method, A, K, excluded), y.value));
                    }
                }
            }
        }
    }
}

// A copy or a move of a prepared link evaluates its own anchors: the original
// changed (a pair's item replaced) or gone leaves the copy's criterion that of
// the problem it was prepared from, in both directions of a symmetric link.
TEST(LinkCriterion, ACopiedOrMovedLinkEvaluatesItsOwnAnchors) {
    const MixedLinkProblem problem = Problem(EvenGrid(21, -3.0, 3.0, false), true, false);
    PreparedLink fresh;
    PrepareLink(problem, fresh);
    const LinkCriterionAt<double> expected = EvaluateLinkCriterion(fresh, CurveCriterion::StockingLord, 1.1, 0.2, -1);
    MixedItem other = problem.fromAnchors[1];
    other.b[0] += 1.5;
    MixedItem otherTo = problem.toAnchors[0];
    otherTo.b[0] -= 1.0;

    PreparedLink original;
    PrepareLink(problem, original);
    const PreparedLink copy = original;
    PreparedLink assigned;
    assigned = original;
    PreparePairItem(original, 0, 1, other);
    PreparePairItem(original, 1, 0, otherTo);
    std::vector<PreparedLink> moved;
    {
        PreparedLink doomed;
        PrepareLink(problem, doomed);
        moved.push_back(std::move(doomed));
    }
    for (int i = 0; i < 8; ++i) moved.emplace_back();   // the vector's growth moves the first again
    const std::vector<const PreparedLink*> links = {&copy, &assigned, &moved.front()};
    for (const PreparedLink* link : links) {
        const LinkCriterionAt<double> x = EvaluateLinkCriterion(*link, CurveCriterion::StockingLord, 1.1, 0.2, -1);
        EXPECT_TRUE(SameBits(x.value, expected.value));
        for (std::int32_t k = 0; k < 2; ++k) EXPECT_TRUE(SameBits(x.gradient[k], expected.gradient[k]));
    }
    const double changed = EvaluateLinkCriterion(original, CurveCriterion::StockingLord, 1.1, 0.2, -1).value;
    EXPECT_NE(changed, expected.value);
}
