// The mixed-format link's engine: its criteria against a plain evaluation of
// their definitions written here on its own, the analytic gradient against
// differences of that evaluation, an exactly transformed mixed case recovered
// by every method, symmetry and weight kind, the quadrature's moments, and the
// marking of pairs.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "linkfile/link_file.h"
#include "mixed/ability_weights.h"
#include "mixed/mixed_link.h"

namespace {

// ---------------------------------------------------------------------------
// The reference: each definition written out directly, sharing nothing with
// the program but the item record.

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

std::vector<double> ReferenceProbabilities(const MixedItem& item, double theta) {
    std::vector<double> p;
    if (item.model == ItemModel::OnePL || item.model == ItemModel::TwoPL || item.model == ItemModel::ThreePL) {
        const double right = item.c + (1.0 - item.c) / (1.0 + std::exp(-item.D * item.a * (theta - item.b[0])));
        return {1.0 - right, right};
    }
    if (item.model == ItemModel::GRM) {
        std::vector<double> star = {1.0};
        for (double boundary : item.b) star.push_back(1.0 / (1.0 + std::exp(-item.D * item.a * (theta - boundary))));
        star.push_back(0.0);
        for (std::size_t h = 0; h + 1 < star.size(); ++h) p.push_back(star[h] - star[h + 1]);
        return p;
    }
    std::vector<double> numerator;
    if (item.model == ItemModel::NRM) {
        for (std::size_t h = 0; h < item.slopes.size(); ++h) {
            numerator.push_back(std::exp(item.slopes[h] * theta + item.intercepts[h]));
        }
    } else {
        double sum = 0.0;
        numerator.push_back(1.0);
        for (double step : item.b) {
            sum += item.D * item.a * (theta - step);
            numerator.push_back(std::exp(sum));
        }
    }
    double total = 0.0;
    for (double n : numerator) total += n;
    for (double n : numerator) p.push_back(n / total);
    return p;
}

MixedItem ReferenceOntoTo(MixedItem item, double A, double K) {
    item.a = item.a / A;
    for (double& b : item.b) b = A * b + K;
    for (std::size_t h = 0; h < item.slopes.size(); ++h) {
        item.intercepts[h] = item.intercepts[h] - item.slopes[h] * K / A;
        item.slopes[h] = item.slopes[h] / A;
    }
    return item;
}

MixedItem ReferenceOntoFrom(MixedItem item, double A, double K) {
    item.a = item.a * A;
    for (double& b : item.b) b = (b - K) / A;
    for (std::size_t h = 0; h < item.slopes.size(); ++h) {
        item.intercepts[h] = item.intercepts[h] + item.slopes[h] * K;
        item.slopes[h] = item.slopes[h] * A;
    }
    return item;
}

// One direction: the fixed items against the carried ones on grid.
double ReferenceDirection(bool haebara, const std::vector<MixedItem>& fixed, const std::vector<MixedItem>& carried,
                          const LinkGrid& grid) {
    double sum = 0.0, weights = 0.0, categories = 0.0;
    for (const MixedItem& item : fixed) categories += static_cast<double>(ReferenceProbabilities(item, 0.0).size());
    for (std::size_t i = 0; i < grid.theta.size(); ++i) {
        weights += grid.weight[i];
        double scoreFixed = 0.0, scoreCarried = 0.0, squares = 0.0;
        for (std::size_t j = 0; j < fixed.size(); ++j) {
            const std::vector<double> p = ReferenceProbabilities(fixed[j], grid.theta[i]);
            const std::vector<double> q = ReferenceProbabilities(carried[j], grid.theta[i]);
            for (std::size_t h = 0; h < p.size(); ++h) {
                scoreFixed += static_cast<double>(h) * p[h];
                scoreCarried += static_cast<double>(h) * q[h];
                squares += (p[h] - q[h]) * (p[h] - q[h]);
            }
        }
        sum += grid.weight[i] * (haebara ? squares : (scoreFixed - scoreCarried) * (scoreFixed - scoreCarried));
    }
    return haebara ? sum / (weights * categories) : sum / weights;
}

double ReferenceCriterion(bool haebara, const MixedLinkProblem& problem, double A, double K) {
    std::vector<MixedItem> fromOnTo, toOnFrom;
    for (const MixedItem& item : problem.fromAnchors) fromOnTo.push_back(ReferenceOntoTo(item, A, K));
    for (const MixedItem& item : problem.toAnchors) toOnFrom.push_back(ReferenceOntoFrom(item, A, K));
    double value = ReferenceDirection(haebara, problem.toAnchors, fromOnTo, problem.toGrid);
    if (problem.symmetric) value += ReferenceDirection(haebara, problem.fromAnchors, toOnFrom, problem.fromGrid);
    return value;
}

// ---------------------------------------------------------------------------

LinkGrid Grid(WeightsKind kind, std::int32_t points, double mean = 0.0, double sd = 1.0) {
    GridSection section;
    section.kind = kind;
    section.points = points;
    section.mean = mean;
    section.sd = sd;
    LinkGrid grid;
    MakeLinkGrid(section, "link.toml", grid);
    return grid;
}

// A grid of uneven points with uneven weights, as a weights file may give.
LinkGrid GivenGrid() {
    return LinkGrid{{-3.1, -2.0, -1.2, -0.3, 0.0, 0.4, 1.1, 1.9, 2.5, 3.3}, {0.2, 0.5, 1.0, 2.0, 2.2, 2.1, 1.4, 0.8, 0.3, 0.1}};
}

// FROM anchors of every model with different scaling constants.
std::vector<MixedItem> MixedFromAnchors() {
    return {Item(ItemModel::ThreePL, 1.7, 1.1, {-0.6}, 0.2),
            Item(ItemModel::ThreePL, 1.7, 0.8, {0.9}, 0.15),
            Item(ItemModel::TwoPL, 1.0, 1.3, {0.2}),
            Item(ItemModel::OnePL, 1.7, 1.0, {-1.1}),
            Item(ItemModel::GRM, 1.702, 1.2, {-1.4, -0.2, 0.7, 1.6}),
            Item(ItemModel::GPCM, 1.7, 0.9, {-0.5, 0.8, 0.1}),
            Item(ItemModel::PCM, 1.0, 1.0, {-0.9, 0.3}),
            Nominal({-1.1, 0.2, 0.9}, {0.3, 0.5, -0.8})};
}

MixedLinkProblem ExactProblem(double A, double K, bool symmetric, LinkGrid grid) {
    MixedLinkProblem problem;
    problem.fromAnchors = MixedFromAnchors();
    for (const MixedItem& item : problem.fromAnchors) problem.toAnchors.push_back(CarriedOnto(item, A, K));
    problem.symmetric = symmetric;
    problem.toGrid = grid;
    problem.fromGrid = grid;
    return problem;
}

}  // namespace

TEST(MixedLink, CriteriaAgreeWithTheirDefinitionsWrittenOut) {
    // A mixed case that is not exactly transformed, on three grids and at
    // points away from the minimum.
    MixedLinkProblem problem = ExactProblem(1.2, -0.3, false, Grid(WeightsKind::Uniform, 41));
    problem.toAnchors[0].b[0] += 0.25;
    problem.toAnchors[4].a *= 0.8;
    problem.toAnchors[7].intercepts[1] += 0.4;
    const LinkGrid grids[] = {Grid(WeightsKind::Uniform, 41), Grid(WeightsKind::Quadrature, 21, 0.3, 1.2), GivenGrid()};
    for (const bool symmetric : {false, true}) {
        for (const LinkGrid& grid : grids) {
            problem.symmetric = symmetric;
            problem.toGrid = grid;
            problem.fromGrid = Grid(WeightsKind::Normal, 31, -0.2, 0.9);
            PreparedLink link;
            PrepareLink(problem, link);
            for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
                const bool haebara = method == CurveCriterion::Haebara;
                for (const auto& [A, K] : {std::pair{1.0, 0.0}, std::pair{0.7, 0.6}, std::pair{1.45, -0.9}}) {
                    double gradient[2];
                    const double value = MixedCriterion<double>(link, method, A, K, -1, gradient, nullptr);
                    const double reference = ReferenceCriterion(haebara, problem, A, K);
                    EXPECT_NEAR(value, reference, 1e-12 * reference) << symmetric << haebara << A;
                    // The analytic gradient against central differences of the reference.
                    const double h = 1e-6;
                    const double dA = (ReferenceCriterion(haebara, problem, A + h, K) -
                                       ReferenceCriterion(haebara, problem, A - h, K)) / (2 * h);
                    const double dK = (ReferenceCriterion(haebara, problem, A, K + h) -
                                       ReferenceCriterion(haebara, problem, A, K - h)) / (2 * h);
                    EXPECT_NEAR(gradient[0], dA, 1e-7 * (1.0 + std::fabs(dA))) << symmetric << haebara << A;
                    EXPECT_NEAR(gradient[1], dK, 1e-7 * (1.0 + std::fabs(dK))) << symmetric << haebara << A;
                }
            }
        }
    }
}

TEST(MixedLink, LeavingOutAPairIsTheCriterionWithoutIt) {
    MixedLinkProblem problem = ExactProblem(1.2, -0.3, true, Grid(WeightsKind::Uniform, 21));
    problem.toAnchors[2].b[0] += 0.3;
    PreparedLink link;
    PrepareLink(problem, link);
    for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
        for (std::size_t p : {std::size_t{0}, std::size_t{4}, std::size_t{7}}) {
            MixedLinkProblem without = problem;
            without.fromAnchors.erase(without.fromAnchors.begin() + p);
            without.toAnchors.erase(without.toAnchors.begin() + p);
            const double expected = ReferenceCriterion(method == CurveCriterion::Haebara, without, 0.9, 0.2);
            const double value =
                MixedCriterion<double>(link, method, 0.9, 0.2, static_cast<std::int32_t>(p), nullptr, nullptr);
            EXPECT_NEAR(value, expected, 1e-12 * expected);
        }
    }
}

TEST(MixedLink, ExactlyTransformedMixedCaseGivesItsConstantsInEveryMethod) {
    constexpr double A = 1.25;
    constexpr double K = -0.4;
    const std::pair<const char*, LinkGrid> grids[] = {{"uniform", Grid(WeightsKind::Uniform, 41)},
                                                      {"normal", Grid(WeightsKind::Normal, 41, 0.5, 1.3)},
                                                      {"quadrature", Grid(WeightsKind::Quadrature, 15, -0.3, 0.8)},
                                                      {"file", GivenGrid()}};
    for (const bool symmetric : {false, true}) {
        for (const auto& [kind, grid] : grids) {
            for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
                MixedLinkResult result;
                std::string whyNot;
                ASSERT_TRUE(AnalyseMixedLink(ExactProblem(A, K, symmetric, grid), method, false, 1.0, 0.0, result,
                                             whyNot))
                    << whyNot;
                for (const MixedMethod* m : {&result.meanMean, &result.meanSigma, &result.haebara, &result.stockingLord}) {
                    ASSERT_TRUE(m->defined) << kind;
                    EXPECT_NEAR(m->A, A, 1e-9) << kind << symmetric;
                    EXPECT_NEAR(m->K, K, 1e-9) << kind << symmetric;
                }
                EXPECT_LT(result.stockingLord.criterion, 1e-20);
                // Every leave-one-out minimum is the same exact one: no pair marked.
                for (const MixedPairOutcome& pair : result.pairs) {
                    EXPECT_NEAR(pair.leaveOutA, A, 1e-9);
                    EXPECT_NEAR(pair.leaveOutK, K, 1e-9);
                    EXPECT_FALSE(pair.marked);
                }
                EXPECT_TRUE(result.stability.chosenIsLowest);
            }
        }
    }
}

TEST(MixedLink, HeldSlopeMovesOnlyK) {
    // Partial-credit and one-parameter anchors shifted by K alone.
    MixedLinkProblem problem;
    problem.fromAnchors = {Item(ItemModel::PCM, 1.0, 1.0, {-0.9, 0.3, 1.2}), Item(ItemModel::OnePL, 1.7, 1.0, {0.4}),
                           Item(ItemModel::OnePL, 1.7, 1.0, {-1.3})};
    for (const MixedItem& item : problem.fromAnchors) problem.toAnchors.push_back(CarriedOnto(item, 1.0, 0.35));
    problem.toGrid = Grid(WeightsKind::Quadrature, 21);
    problem.fixA = true;
    MixedLinkResult result;
    std::string whyNot;
    ASSERT_TRUE(AnalyseMixedLink(problem, CurveCriterion::Haebara, true, 2.0, -1.0, result, whyNot));
    for (const MixedMethod* m : {&result.meanMean, &result.meanSigma, &result.haebara, &result.stockingLord}) {
        EXPECT_EQ(m->A, 1.0);
        EXPECT_NEAR(m->K, 0.35, 1e-10);
    }
}

TEST(MixedLink, MomentMethodsLeaveNominalAnchorsOut) {
    // Slopes D a: FROM 1.7*1, 1*2; TO 1.7*0.5, 1*1: mean/mean A = 3.7/1.85 = 2.
    // Locations FROM -1, 0, 1 (2PL, then GRM), TO 0, 1, 3: means 0 and 4/3;
    // mean/mean K = 4/3; sd FROM sqrt(2/3), TO sqrt(14/9): A = sqrt(7/3).
    MixedLinkProblem problem;
    problem.fromAnchors = {Item(ItemModel::TwoPL, 1.7, 1.0, {-1.0}), Item(ItemModel::GRM, 1.0, 2.0, {0.0, 1.0}),
                           Nominal({-1, 1}, {0, 0})};
    problem.toAnchors = {Item(ItemModel::TwoPL, 1.7, 0.5, {0.0}), Item(ItemModel::GRM, 1.0, 1.0, {1.0, 3.0}),
                         Nominal({-2, 2}, {1, 1})};
    problem.toGrid = Grid(WeightsKind::Uniform, 5);
    PreparedLink link;
    PrepareLink(problem, link);
    MixedMethod meanMean, meanSigma;
    MomentMethods(link, meanMean, meanSigma);
    EXPECT_NEAR(meanMean.A, 2.0, 1e-15);
    EXPECT_NEAR(meanMean.K, 4.0 / 3.0, 1e-15);
    EXPECT_NEAR(meanSigma.A, std::sqrt(7.0 / 3.0), 1e-15);
    EXPECT_NEAR(meanSigma.K, 4.0 / 3.0, 1e-15);
    problem.fromAnchors.erase(problem.fromAnchors.begin(), problem.fromAnchors.begin() + 2);
    problem.toAnchors.erase(problem.toAnchors.begin(), problem.toAnchors.begin() + 2);
    PrepareLink(problem, link);
    MomentMethods(link, meanMean, meanSigma);
    EXPECT_FALSE(meanMean.defined);
    EXPECT_FALSE(meanSigma.defined);
}

TEST(MixedLink, QuadratureIntegratesTheNormalsMoments) {
    for (const auto& [points, mean, sd] : {std::tuple{5, 0.0, 1.0}, std::tuple{41, 0.5, 1.5}, std::tuple{200, -1.0, 0.7}}) {
        const AbilityWeights grid = QuadratureAbilityWeights(points, mean, sd);
        double m0 = 0, m1 = 0, m2 = 0, m4 = 0;
        for (std::size_t i = 0; i < grid.theta.size(); ++i) {
            const double z = grid.theta[i] - mean;
            m0 += grid.weight[i];
            m1 += grid.weight[i] * z;
            m2 += grid.weight[i] * z * z;
            m4 += grid.weight[i] * z * z * z * z;
            if (i > 0) {
                EXPECT_LT(grid.theta[i - 1], grid.theta[i]);
            }
        }
        EXPECT_NEAR(m0, 1.0, 1e-13) << points;
        EXPECT_NEAR(m1, 0.0, 1e-13) << points;
        EXPECT_NEAR(m2, sd * sd, 1e-12) << points;
        EXPECT_NEAR(m4, 3 * sd * sd * sd * sd, 1e-11) << points;
    }
}

TEST(MixedLink, PairsAreMarkedBeyondThreeSdOfTheOthers) {
    struct Case {
        std::vector<double> A;
        std::vector<double> K;
        std::vector<bool> marked;
    };
    const Case cases[] = {
        // The fourth pair's A lies far from the others'; its K does not matter.
        {{1.00, 1.01, 0.99, 1.30, 1.00}, {0.1, 0.1, 0.11, 0.1, 0.09}, {false, false, false, true, false}},
        // In K only.
        {{1.0, 1.0, 1.0, 1.0}, {0.20, 0.21, 0.19, -0.40}, {false, false, false, true}},
        // Fewer than four pairs: none.
        {{1.0, 1.0, 1.9}, {0.0, 0.0, 0.0}, {false, false, false}},
        // Equal up to rounding: no change to mark.
        {{1.2, 1.2 + 1e-13, 1.2, 1.2 - 1e-12}, {-0.4, -0.4, -0.4 + 1e-12, -0.4}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        std::vector<MixedPairOutcome> pairs;
        for (std::size_t p = 0; p < c.A.size(); ++p) pairs.push_back({c.A[p], c.K[p], false});
        MarkPairs(pairs, c.A[0], c.K[0]);
        for (std::size_t p = 0; p < pairs.size(); ++p) EXPECT_EQ(pairs[p].marked, c.marked[p]) << p;
    }
}
