// The equated scores' standard errors from the item estimates against a plain
// reference that does the whole thing again with each parameter moved (the
// link minimised again, both equatings made again, central differences),
// for mixed formats, both directions and tests with or without covariances;
// and against the equating differenced whole in each item parameter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "equating/equating.h"
#include "equating/equating_errors.h"
#include "linking/estimation_errors.h"
#include "linking/mixed_link.h"
#include "models/ability_weights.h"

namespace {

// D is 1.7 for each item here. The lower asymptote keeps its default of 0 unless one is passed, so
// the 2PL, GRM, GPCM and PCM items have none.
MixedItem Item(const char* id, ItemModel model, double a, std::vector<double> b, double c = 0.0) {
    MixedItem item;
    item.id = id;
    item.model = model;
    item.D = 1.7;
    item.a = a;
    item.b = std::move(b);
    item.c = c;
    return item;
}

// Every parameter of every item, with variances of variance * (1 + 0.1 k) and
// a covariance of 0.3 variance between neighbours on one item.
AnchorCovariance EveryParameter(const std::vector<MixedItem>& items, double variance) {
    // Rows go item by item: slope, then the locations in order, then the asymptote. The neighbour
    // test below counts on one item's rows lying together.
    AnchorCovariance covariance;
    covariance.given = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto add = [&](ItemParameter which, std::int32_t index) {
            covariance.parameters.push_back({static_cast<std::int32_t>(i), which, index});
        };
        // A slope row is made only where the model leaves the slope free. The PCM item X2
        // therefore gives two rows, its two steps, while a 3PL item gives three.
        if (items[i].model != ItemModel::OnePL && items[i].model != ItemModel::PCM) add(ItemParameter::Slope, 0);
        for (std::size_t k = 0; k < items[i].b.size(); ++k) add(ItemParameter::Location, static_cast<std::int32_t>(k));
        if (items[i].model == ItemModel::ThreePL) add(ItemParameter::Asymptote, 0);
    }
    const std::size_t n = covariance.parameters.size();
    covariance.matrix.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        // The diagonal cycles with the row: at a variance of 0.003, row 7 has 7 % 5 = 2 and gets
        // 0.003 * 1.2 = 0.0036. Unequal variances make a result that takes the wrong row visible.
        covariance.matrix[i * n + i] = variance * (1.0 + 0.1 * static_cast<double>(i % 5));
        // Only adjacent rows of the same item covary, and both triangles are filled. The
        // off-diagonal entries of a row sum to at most 0.6 variance against a diagonal of at least
        // 1.0 variance, so the matrix stays positive definite and a variance computed from it
        // cannot be truly negative.
        if (i + 1 < n && covariance.parameters[i].pair == covariance.parameters[i + 1].pair) {
            covariance.matrix[i * n + i + 1] = covariance.matrix[(i + 1) * n + i] = 0.3 * variance;
        }
    }
    return covariance;
}

// The two index lists run in parallel: entry k of fromIndex and entry k of toIndex are the same
// anchor. A change to the order of the items, or an item added before an anchor, must be followed
// in the lists.
struct Tests {
    std::vector<MixedItem> from, to;
    std::vector<std::int32_t> fromIndex, toIndex;   // the anchors' places
};

// X1 and X2 are on the FROM test alone and Y1 on the TO test alone, so some parameters act on the
// equating directly but not through the link. The maxima differ too: 1 + 1 + 3 + 2 + 1 + 2 + 1 =
// 11 for FROM and 1 + 3 + 1 + 2 + 1 + 1 = 9 for TO.
Tests MixedTests() {
    Tests tests;
    tests.from = {Item("X1", ItemModel::ThreePL, 1.3, {-0.4}, 0.2), Item("A1", ItemModel::ThreePL, 1.15, {-1.3}, 0.13),
                  Item("A2", ItemModel::GRM, 1.5, {-1.0, 0.06, 1.05}), Item("A3", ItemModel::GPCM, 1.2, {0.4, -0.07}),
                  Item("A4", ItemModel::TwoPL, 1.25, {-0.7}), Item("X2", ItemModel::PCM, 1.0, {-0.3, 0.8}),
                  Item("A5", ItemModel::ThreePL, 0.96, {0.27}, 0.21)};
    tests.to = {Item("A1", ItemModel::ThreePL, 1.05, {-1.8}, 0.12), Item("A2", ItemModel::GRM, 1.2, {-1.5, -0.3, 0.9}),
                Item("Y1", ItemModel::TwoPL, 1.0, {0.5}), Item("A3", ItemModel::GPCM, 1.1, {0.1, -0.4}),
                Item("A4", ItemModel::TwoPL, 1.1, {-1.2}), Item("A5", ItemModel::ThreePL, 0.85, {-0.1}, 0.22)};
    tests.fromIndex = {1, 2, 3, 4, 6};
    tests.toIndex = {0, 1, 3, 4, 5};
    return tests;
}

// Copies the anchors out of the tests as they now stand, so a problem built from tests with a
// moved parameter carries that move into the link. The covariances are left unset; the tests that
// need them fill them in through AnchorPart.
MixedLinkProblem ProblemOf(const Tests& tests, bool symmetric) {
    MixedLinkProblem problem;
    for (std::int32_t i : tests.fromIndex) problem.fromAnchors.push_back(tests.from[static_cast<std::size_t>(i)]);
    for (std::int32_t i : tests.toIndex) problem.toAnchors.push_back(tests.to[static_cast<std::size_t>(i)]);
    const AbilityWeights grid = QuadratureAbilityWeights(21, 0.0, 1.0);
    problem.toGrid = {grid.theta, grid.weight};
    problem.fromGrid = problem.toGrid;
    problem.symmetric = symmetric;
    return problem;
}

// The two populations differ in grid and in distribution, so exchanging them would change the
// observed-score results.
EquatingRequest Request(EquatingDirection direction) {
    EquatingRequest request;
    request.direction = direction;
    request.toPopulation.weights = NormalAbilityWeights(31, -4.0, 4.0, 0.0, 1.0);
    request.fromPopulation.weights = QuadratureAbilityWeights(21, 0.2, 1.1);
    return request;
}

// The link's A and K for tests, minimised from (A, K).
void Link(const Tests& tests, bool symmetric, double& A, double& K) {
    PreparedLink link;
    PrepareLink(ProblemOf(tests, symmetric), link);
    // A and K are the starting point on entry and the minimum on return.
    const MixedMinimum minimum = MinimiseMixed(link, CurveCriterion::StockingLord, -1, A, K);
    // ASSERT_TRUE leaves only this function, which is why it returns void and hands back its
    // results by reference. After a failure the caller goes on with the starting A and K, and the
    // test is already marked as failed.
    ASSERT_TRUE(minimum.converged);
    A = minimum.A;
    K = minimum.K;
}

// True-score equivalents come first, then observed-score ones. The standard errors are joined in
// the same order wherever they are compared with these, so that index s means the same score in
// both.
std::vector<double> Equivalents(const EquatingResult& result) {
    std::vector<double> values = result.trueScore;
    values.insert(values.end(), result.observedScore.begin(), result.observedScore.end());
    return values;
}

TEST(EquatingErrors, AgreeWithDifferencesOfWholeLinksAndEquatings) {
    struct Case {
        const char* name;
        EquatingDirection direction;
        bool symmetric;
        bool toCovariance;
    };
    // The last case leaves the TO covariance empty. That side then has no parameters, and the
    // reference loop below adds nothing for it.
    const Case cases[] = {{"FROM scores, one way, both tests", EquatingDirection::FromTo, false, true},
                          {"TO scores, symmetric, both tests", EquatingDirection::ToFrom, true, true},
                          {"FROM scores, symmetric, the FROM test alone", EquatingDirection::FromTo, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tests tests = MixedTests();
        const EquatingRequest request = Request(c.direction);
        double A = 1.0, K = 0.0;
        Link(tests, c.symmetric, A, K);
        const AnchorCovariance fromCovariance = EveryParameter(tests.from, 0.003);
        const AnchorCovariance toCovariance = c.toCovariance ? EveryParameter(tests.to, 0.002) : AnchorCovariance{};
        MixedLinkProblem problem = ProblemOf(tests, c.symmetric);
        // These hold pointers to the covariances above, which must outlive them. The anchor rows
        // start empty and are filled by AnchorPart.
        EquatingCovariance from{&fromCovariance, {}}, to{&toCovariance, {}};
        // This has to come before the Jacobian is taken: AnchorPart gives the problem the anchors'
        // share of the covariance and records which row of the whole test's covariance each of its
        // parameters came from.
        AnchorPart(fromCovariance, tests.fromIndex, problem.fromCovariance, from.anchorRows);
        AnchorPart(toCovariance, tests.toIndex, problem.toCovariance, to.anchorRows);
        EquatingResult result = Equate(request, tests.from, tests.to, A, K);
        EquatingStandardErrors(request, tests.from, tests.to, A, K,
                               CurveMethodJacobian(problem, CurveCriterion::StockingLord, A, K), from, to, result);
        ASSERT_TRUE(result.errorsPresent);

        // The reference: each parameter moved, the link and the equating made again.
        const std::size_t scores = Equivalents(result).size();
        // Each side adds its own quadratic form g' C g to the same sum. There is no term between
        // the sides, so the estimates of the two tests count as independent.
        std::vector<double> variance(scores, 0.0);
        for (std::int32_t side = 0; side < 2; ++side) {
            const AnchorCovariance& covariance = side == 0 ? fromCovariance : toCovariance;
            const std::size_t n = covariance.parameters.size();
            std::vector<std::vector<double>> g(n);
            for (std::size_t r = 0; r < n; ++r) {
                const AnchorParameter& parameter = covariance.parameters[r];
                const double h = 1e-5;
                std::vector<double> at[2];
                for (std::int32_t sign = 0; sign < 2; ++sign) {
                    // A fresh copy for each step, so that exactly one parameter differs from the
                    // original. If it belongs to an anchor, it moves both the link and the
                    // equating; if not, only the equating.
                    Tests moved = tests;
                    ParameterValue((side == 0 ? moved.from : moved.to)[parameter.pair], parameter) +=
                        sign == 0 ? -h : h;
                    // The minimisation starts from the unmoved minimum, because a step of 1e-5
                    // leaves the new one close by.
                    double movedA = A, movedK = K;
                    Link(moved, c.symmetric, movedA, movedK);
                    at[sign] = Equivalents(Equate(request, moved.from, moved.to, movedA, movedK));
                }
                // at[0] is the equating at -h and at[1] the one at +h, so this is the total
                // derivative, with the link's response included.
                for (std::size_t s = 0; s < scores; ++s) g[r].push_back((at[1][s] - at[0][s]) / (2.0 * h));
            }
            for (std::size_t s = 0; s < scores; ++s) {
                for (std::size_t i = 0; i < n; ++i) {
                    for (std::size_t j = 0; j < n; ++j) variance[s] += g[i][s] * covariance.matrix[i * n + j] * g[j][s];
                }
            }
        }
        std::vector<double> se = result.seTrueScore;
        se.insert(se.end(), result.seObservedScore.begin(), result.seObservedScore.end());
        const std::vector<double> equivalents = Equivalents(result);
        for (std::size_t s = 0; s < scores; ++s) {
            SCOPED_TRACE(s < result.trueScore.size() ? "true score " + std::to_string(s)
                                                     : "observed score " + std::to_string(s - result.trueScore.size()));
            // A score that the curve never reaches has a NaN equivalent, and its standard error
            // must be NaN as well. The reference variance is also NaN there and could not be
            // compared.
            if (!std::isfinite(equivalents[s])) {
                EXPECT_TRUE(std::isnan(se[s]));
                continue;
            }
            // The tolerance is relative, about 2e-5 for a standard error of 0.2. The small
            // absolute term is for equivalents that do not move, such as a true score of 0 under
            // the linear rule, where the reference is 0.
            EXPECT_NEAR(se[s], std::sqrt(variance[s]), 1e-4 * std::sqrt(variance[s]) + 1e-12);
        }
        // The maximum score's true-score equivalent is the other maximum, exactly.
        EXPECT_EQ(result.seTrueScore.back(), 0.0);
    }
}

// The SEs with each item parameter's partial derivative taken from two whole
// equatings with the parameter moved (central differences, step
// 1e-5 max(1, |p|)), the link's part through A and K as the program takes it.
std::vector<double> WholeEquatingSes(const EquatingRequest& request, const Tests& tests, double A, double K,
                                     const LinkJacobian& jacobian, const EquatingCovariance (&sides)[2]) {
    // x is taken by value, so it stays at the centre even when the callable writes to the variable
    // it was read from. The step grows only beyond 1: 1e-5 for x = 0.2, 1.3e-5 for x = -1.3.
    const auto slope = [](double x, auto at) {
        const double h = 1e-5 * std::max(1.0, std::fabs(x));
        const std::vector<double> down = at(x - h), up = at(x + h);
        std::vector<double> d(down.size());
        for (std::size_t s = 0; s < d.size(); ++s) d[s] = (up[s] - down[s]) / (2.0 * h);
        return d;
    };
    // Derivatives by A and then by K with all items held fixed. They serve both sides, since each
    // side's anchors act through the same A and K.
    const std::vector<double> dA =
        slope(A, [&](double v) { return Equivalents(Equate(request, tests.from, tests.to, v, K)); });
    const std::vector<double> dK =
        slope(K, [&](double v) { return Equivalents(Equate(request, tests.from, tests.to, A, v)); });
    std::vector<double> variance(dA.size(), 0.0);
    for (std::int32_t side = 0; side < 2; ++side) {
        if (sides[side].covariance == nullptr || !sides[side].covariance->given) continue;
        const AnchorCovariance& covariance = *sides[side].covariance;
        const std::size_t n = covariance.parameters.size();
        std::vector<std::vector<double>> g(n);
        for (std::size_t r = 0; r < n; ++r) {
            Tests moved = tests;
            // A reference into this row's own copy of the tests. The lambda below overwrites it at
            // each evaluation, and it need not be restored because the copy is dropped after the
            // row.
            double& value = ParameterValue((side == 0 ? moved.from : moved.to)[covariance.parameters[r].pair],
                                           covariance.parameters[r]);
            g[r] = slope(value, [&](double v) {
                value = v;
                return Equivalents(Equate(request, moved.from, moved.to, A, K));
            });
        }
        // The chain rule's second part: row anchorRows[k] gains dE/dA * dA/dp + dE/dK * dK/dp,
        // with column k of the Jacobian belonging to that row. Rows of items outside the anchors
        // keep only their direct derivative, as A and K were held fixed above.
        for (std::size_t k = 0; k < sides[side].anchorRows.size(); ++k) {
            for (std::size_t s = 0; s < dA.size(); ++s) {
                g[sides[side].anchorRows[k]][s] += dA[s] * jacobian.dA[side][k] + dK[s] * jacobian.dK[side][k];
            }
        }
        for (std::size_t s = 0; s < dA.size(); ++s) {
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t j = 0; j < n; ++j) variance[s] += g[i][s] * covariance.matrix[i * n + j] * g[j][s];
            }
        }
    }
    std::vector<double> se(variance.size());
    // Rounding may leave a variance just below 0, which would make the root NaN. A NaN variance
    // also becomes 0 here, since std::max returns its first argument when the comparison fails;
    // the caller therefore looks for NaN in the program's standard errors and not in these.
    for (std::size_t s = 0; s < se.size(); ++s) se[s] = std::sqrt(std::max(0.0, variance[s]));
    return se;
}

// Each item's derivatives at that item alone give the SEs of the whole
// equating differenced per parameter; a zero covariance gives exactly 0, and
// a covariance s times as large SEs sqrt(s) times as large.
TEST(EquatingErrors, ItemAloneAgreesWithTheWholeEquatingPerParameter) {
    struct Case {
        const char* name;
        EquatingDirection direction;
        bool toCovariance;
        double asymptotes;   // every lower asymptote times this: scores 1 and 2 on Kolen's rule at 2.6
    };
    const Case cases[] = {{"FROM scores, both tests", EquatingDirection::FromTo, true, 1.0},
                          {"TO scores, both tests", EquatingDirection::ToFrom, true, 1.0},
                          {"TO scores, the FROM test alone", EquatingDirection::ToFrom, false, 1.0},
                          {"FROM scores, both tests, high asymptotes", EquatingDirection::FromTo, true, 2.6},
                          {"TO scores, both tests, high asymptotes", EquatingDirection::ToFrom, true, 2.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tests tests = MixedTests();
        // The asymptotes are scaled before the link is made, so A and K belong to the scaled
        // items. The FROM asymptotes sum to 0.2 + 0.13 + 0.21 = 0.54, which puts only score 0
        // below them; times 2.6 they sum to 1.404, and score 1 falls below as well.
        for (auto* items : {&tests.from, &tests.to}) {
            for (MixedItem& item : *items) item.c *= c.asymptotes;
        }
        const EquatingRequest request = Request(c.direction);
        double A = 1.0, K = 0.0;
        Link(tests, false, A, K);
        // Runs the whole calculation with both covariances multiplied by scale, while the items, A
        // and K stay the same. The costly reference is made only when a place for it is given.
        const auto errorsFor = [&](double scale, std::vector<double>* reference) {
            AnchorCovariance covariances[2] = {EveryParameter(tests.from, 0.003),
                                               c.toCovariance ? EveryParameter(tests.to, 0.002) : AnchorCovariance{}};
            // Scaling comes before AnchorPart, so the anchors' part is taken from the matrix
            // already scaled.
            for (AnchorCovariance& covariance : covariances) {
                for (double& value : covariance.matrix) value *= scale;
            }
            MixedLinkProblem problem = ProblemOf(tests, false);
            EquatingCovariance sides[2] = {{&covariances[0], {}}, {&covariances[1], {}}};
            AnchorPart(covariances[0], tests.fromIndex, problem.fromCovariance, sides[0].anchorRows);
            AnchorPart(covariances[1], tests.toIndex, problem.toCovariance, sides[1].anchorRows);
            const LinkJacobian jacobian = CurveMethodJacobian(problem, CurveCriterion::StockingLord, A, K);
            EquatingResult result = Equate(request, tests.from, tests.to, A, K);
            EquatingStandardErrors(request, tests.from, tests.to, A, K, jacobian, sides[0], sides[1], result);
            // The reference gets the same Jacobian and anchor rows as the program, so a
            // disagreement points to the derivatives of the equating and not to the link.
            if (reference != nullptr) *reference = WholeEquatingSes(request, tests, A, K, jacobian, sides);
            std::vector<double> se = result.seTrueScore;
            se.insert(se.end(), result.seObservedScore.begin(), result.seObservedScore.end());
            return se;
        };
        std::vector<double> reference;
        const std::vector<double> se = errorsFor(1.0, &reference);
        const std::vector<double> zero = errorsFor(0.0, nullptr);
        // 6.25 is 2.5 squared, so each standard error should come out 2.5 times as large.
        const std::vector<double> scaled = errorsFor(6.25, nullptr);
        ASSERT_EQ(se.size(), reference.size());
        for (std::size_t s = 0; s < se.size(); ++s) {
            SCOPED_TRACE("equivalent " + std::to_string(s));
            // An unreachable score stays NaN even with a covariance of zero; it must not turn into
            // a standard error of 0.
            if (std::isnan(se[s])) {
                EXPECT_TRUE(std::isnan(zero[s]));
                continue;
            }
            // Tighter than the 1e-4 of the test above, because no link is minimised again and its
            // convergence error does not enter.
            EXPECT_NEAR(se[s], reference[s], 1e-6 * reference[s] + 1e-13);
            EXPECT_EQ(zero[s], 0.0);
            // Purely relative: where the standard error is 0 the tolerance is 0 too, and the
            // scaled one must be exactly 0.
            EXPECT_NEAR(scaled[s], 2.5 * se[s], 1e-12 * 2.5 * se[s]);
        }
    }
}

}  // namespace
