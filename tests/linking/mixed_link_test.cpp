// The mixed-format link's engine: its criteria against a plain evaluation of
// their definitions written here on its own, the analytic gradient against
// differences of that evaluation, an exactly transformed mixed case recovered
// by every method, symmetry and weight kind, the quadrature's moments, and the
// marking of pairs.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "linkfile/link_file.h"
#include "linking/link_policy.h"
#include "linking/link_record.h"
#include "linking/mixed_link.h"
#include "linking/pair_marking.h"
#include "models/ability_weights.h"

namespace {

// ---------------------------------------------------------------------------
// The reference: each definition written out directly, sharing nothing with
// the program but the item record.

MixedItem Item(ItemModel model, double D, double a, std::vector<double> b, double c = 0.0) {
    // The slopes and intercepts stay empty, which is what makes the nominal loops in
    // ReferenceOntoTo and ReferenceOntoFrom pass over such an item. The length of b sets the
    // number of categories: one location gives two, and n boundaries or steps give n + 1.
    MixedItem item;
    item.model = model;
    item.D = D;
    item.a = a;
    item.b = std::move(b);
    item.c = c;
    return item;
}

// Both vectors must have the same length, one entry per category, since the reference reads them
// with one index. Here b stays empty, so the moves of locations leave a nominal item alone and the
// nominal parameters carry the whole transformation.
MixedItem Nominal(std::vector<double> slopes, std::vector<double> intercepts) {
    MixedItem item;
    item.model = ItemModel::NRM;
    item.slopes = std::move(slopes);
    item.intercepts = std::move(intercepts);
    return item;
}

// Returns one probability per category, and the position in the vector is the score the callers
// give that category. The three dichotomous models share one formula, the graded model takes
// differences of cumulative curves, and the rest divide exponentials by their sum.
std::vector<double> ReferenceProbabilities(const MixedItem& item, double theta) {
    std::vector<double> p;
    if (item.model == ItemModel::OnePL || item.model == ItemModel::TwoPL || item.model == ItemModel::ThreePL) {
        // With c = 0 the three-parameter curve becomes the two-parameter one, so no separate
        // branch is needed. At theta = b the exponential is 1: for c = 0.2 the right answer has
        // probability 0.2 + 0.8 / 2 = 0.6.
        const double right = item.c + (1.0 - item.c) / (1.0 + std::exp(-item.D * item.a * (theta - item.b[0])));
        return {1.0 - right, right};
    }
    if (item.model == ItemModel::GRM) {
        // The cumulative curves get a 1 in front and a 0 behind, so that each category, the first
        // and last included, is a difference of two neighbours. Four boundaries make six entries
        // and five categories. The boundaries must ascend, or a difference would turn negative.
        std::vector<double> star = {1.0};
        for (double boundary : item.b) star.push_back(1.0 / (1.0 + std::exp(-item.D * item.a * (theta - boundary))));
        star.push_back(0.0);
        for (std::size_t h = 0; h + 1 < star.size(); ++h) p.push_back(star[h] - star[h + 1]);
        return p;
    }
    std::vector<double> numerator;
    if (item.model == ItemModel::NRM) {
        // The exponentials are taken as they come, without first subtracting the largest exponent.
        // That keeps the reference plain, but an exponent must stay below about 709, where a
        // double overflows and the quotient becomes NaN.
        for (std::size_t h = 0; h < item.slopes.size(); ++h) {
            numerator.push_back(std::exp(item.slopes[h] * theta + item.intercepts[h]));
        }
    } else {
        // The lowest category has the empty sum, hence the numerator 1, and each step adds its
        // term to a running sum. For steps -0.9 and 0.3 with D a = 1 at theta = 0, the sums are
        // 0.9 and 0.6, the numerators 1, 2.460 and 1.822, and the probabilities about 0.189, 0.466
        // and 0.345. Steps need not be in order.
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

// Puts an item on the scale theta' = A theta + K so that its curves stay the same at matching
// points: a (theta - b) is unchanged when a is divided by A and b becomes A b + K. The item comes
// by value, so the caller's stays as it was. A must not be 0.
MixedItem ReferenceOntoTo(MixedItem item, double A, double K) {
    item.a = item.a / A;
    for (double& b : item.b) b = A * b + K;
    for (std::size_t h = 0; h < item.slopes.size(); ++h) {
        // The intercept needs the slope from before the division, so it has to be set first. With
        // slope 0.9, intercept -0.8 and (A, K) = (1.25, -0.4), the results are -0.512 and 0.72;
        // theta = 1 moves to 0.85, and both lines give 0.1 there.
        item.intercepts[h] = item.intercepts[h] - item.slopes[h] * K / A;
        item.slopes[h] = item.slopes[h] / A;
    }
    return item;
}

// The inverse of ReferenceOntoTo, used for the second direction of a symmetric link: carrying an
// item there and back with the same (A, K) returns it up to rounding.
MixedItem ReferenceOntoFrom(MixedItem item, double A, double K) {
    item.a = item.a * A;
    for (double& b : item.b) b = (b - K) / A;
    for (std::size_t h = 0; h < item.slopes.size(); ++h) {
        // Here too the old slope is used before it is scaled. The pair (0.72, -0.512) with A =
        // 1.25 and K = -0.4 goes back to intercept -0.512 - 0.288 = -0.8 and slope 0.9.
        item.intercepts[h] = item.intercepts[h] + item.slopes[h] * K;
        item.slopes[h] = item.slopes[h] * A;
    }
    return item;
}

// One direction: the fixed items against the carried ones on grid.
double ReferenceDirection(bool haebara, const std::vector<MixedItem>& fixed, const std::vector<MixedItem>& carried,
                          const LinkGrid& grid) {
    double sum = 0.0, weights = 0.0, categories = 0.0;
    // Only the number of categories is wanted, which does not depend on theta, so any point would
    // do. The count enters the Haebara divisor alone.
    for (const MixedItem& item : fixed) categories += static_cast<double>(ReferenceProbabilities(item, 0.0).size());
    for (std::size_t i = 0; i < grid.theta.size(); ++i) {
        weights += grid.weight[i];
        double scoreFixed = 0.0, scoreCarried = 0.0, squares = 0.0;
        // The two lists are matched by position, and q is read with the length of p, so fixed[j]
        // and carried[j] must be the same anchor with the same number of categories.
        for (std::size_t j = 0; j < fixed.size(); ++j) {
            const std::vector<double> p = ReferenceProbabilities(fixed[j], grid.theta[i]);
            const std::vector<double> q = ReferenceProbabilities(carried[j], grid.theta[i]);
            for (std::size_t h = 0; h < p.size(); ++h) {
                // Category h scores h, so the first category adds nothing to the expected score.
                // The sums run over all items before anything is squared, while the Haebara
                // squares are added category by category.
                scoreFixed += static_cast<double>(h) * p[h];
                scoreCarried += static_cast<double>(h) * q[h];
                squares += (p[h] - q[h]) * (p[h] - q[h]);
            }
        }
        // Under Stocking-Lord the difference of the total scores is squared, so items that err in
        // opposite directions cancel; under Haebara each category's error counts and nothing
        // cancels.
        sum += grid.weight[i] * (haebara ? squares : (scoreFixed - scoreCarried) * (scoreFixed - scoreCarried));
    }
    // Dividing by the sum of the weights makes the value independent of their scale, so a grid's
    // weights need not add up to 1. Haebara is divided by the number of categories as well, which
    // makes it a mean squared difference per category.
    return haebara ? sum / (weights * categories) : sum / weights;
}

// The FROM anchors carried by (A, K) are compared with the TO anchors on the TO grid; a symmetric
// problem adds the TO anchors carried back, compared with the FROM anchors on the FROM grid. Only
// paired anchors are read, so a problem with unpaired ones cannot be checked against this value.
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
    // The points and weights come from the program's MakeLinkGrid, so the engine and the reference
    // are given the same grid. What the reference does on its own is the curves and the sums over
    // that grid; the quadrature's points have a test of their own below.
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
    // The weights add up to 10.6, so a criterion that left out the division by their sum would be
    // far from the reference.
    return LinkGrid{{-3.1, -2.0, -1.2, -0.3, 0.0, 0.4, 1.1, 1.9, 2.5, 3.3}, {0.2, 0.5, 1.0, 2.0, 2.2, 2.1, 1.4, 0.8, 0.3, 0.1}};
}

// FROM anchors of every model with different scaling constants.
std::vector<MixedItem> MixedFromAnchors() {
    // The order matters: tests reach into this list by position, for instance 0 for a 3PL, 4 for
    // the GRM and 7 for the nominal item. The categories number 2 + 2 + 2 + 2 + 5 + 4 + 3 + 3 =
    // 23.
    return {Item(ItemModel::ThreePL, 1.7, 1.1, {-0.6}, 0.2),
            Item(ItemModel::ThreePL, 1.7, 0.8, {0.9}, 0.15),
            Item(ItemModel::TwoPL, 1.0, 1.3, {0.2}),
            Item(ItemModel::OnePL, 1.7, 1.0, {-1.1}),
            Item(ItemModel::GRM, 1.702, 1.2, {-1.4, -0.2, 0.7, 1.6}),
            Item(ItemModel::GPCM, 1.7, 0.9, {-0.5, 0.8, 0.1}),
            Item(ItemModel::PCM, 1.0, 1.0, {-0.9, 0.3}),
            Nominal({-1.1, 0.2, 0.9}, {0.3, 0.5, -0.8})};
}

// The TO anchors are the FROM anchors put through the program's own CarriedOnto, so at (A, K) the
// curves of each pair coincide and either criterion is zero up to rounding. Both directions start
// with the same grid; a test that wants them to differ replaces fromGrid afterwards.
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
    // One location, one graded slope and one nominal intercept are moved, so that no single (A, K)
    // brings all the pairs together and the residuals stay in play in the second derivatives.
    problem.toAnchors[0].b[0] += 0.25;
    problem.toAnchors[4].a *= 0.8;
    problem.toAnchors[7].intercepts[1] += 0.4;
    const LinkGrid grids[] = {Grid(WeightsKind::Uniform, 41), Grid(WeightsKind::Quadrature, 21, 0.3, 1.2), GivenGrid()};
    for (const bool symmetric : {false, true}) {
        for (const LinkGrid& grid : grids) {
            problem.symmetric = symmetric;
            problem.toGrid = grid;
            // The FROM grid differs from each of the TO grids, so a symmetric evaluation that took
            // the wrong grid for a direction would not match the reference.
            problem.fromGrid = Grid(WeightsKind::Normal, 31, -0.2, 0.9);
            PreparedLink link;
            // The link is prepared again for each grid and symmetry, since those belong to the
            // problem it is built from. The criterion, the constants and the pair left out are
            // arguments of the evaluation, so one prepared link serves all the loops below.
            PrepareLink(problem, link);
            for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
                const bool haebara = method == CurveCriterion::Haebara;
                for (const auto& [A, K] : {std::pair{1.0, 0.0}, std::pair{0.7, 0.6}, std::pair{1.45, -0.9}}) {
                    double gradient[2];
                    const double value = MixedCriterion<double>(link, method, A, K, -1, gradient, nullptr);
                    const double reference = ReferenceCriterion(haebara, problem, A, K);
                    // The tolerance is relative to the reference and therefore needs it well above
                    // zero. That holds here because the problem has no exact fit.
                    EXPECT_NEAR(value, reference, 1e-12 * reference) << symmetric << haebara << A;
                    // The analytic gradient against central differences of the reference.
                    const double h = 1e-6;
                    // A central difference with h = 1e-6 errs by about h squared from truncation
                    // and by about 1e-16 / 1e-6 = 1e-10 from rounding, for a criterion of size 1.
                    // The tolerance of 1e-7 leaves room for both.
                    const double dA = (ReferenceCriterion(haebara, problem, A + h, K) -
                                       ReferenceCriterion(haebara, problem, A - h, K)) / (2 * h);
                    const double dK = (ReferenceCriterion(haebara, problem, A, K + h) -
                                       ReferenceCriterion(haebara, problem, A, K - h)) / (2 * h);
                    EXPECT_NEAR(gradient[0], dA, 1e-7 * (1.0 + std::fabs(dA))) << symmetric << haebara << A;
                    EXPECT_NEAR(gradient[1], dK, 1e-7 * (1.0 + std::fabs(dK))) << symmetric << haebara << A;
                    // The analytic Hessian against second differences of the reference.
                    const auto F = [&](double a, double k) { return ReferenceCriterion(haebara, problem, a, k); };
                    // Second differences divide the rounding by the step squared, so they need a
                    // wider step than the gradient: 1e-4 leaves about 1e-16 / 1e-8 = 1e-8, where
                    // 1e-6 would leave 1e-4, far more than the tolerance allows.
                    const double s = 1e-4;
                    const double AA = (F(A + s, K) - 2 * reference + F(A - s, K)) / (s * s);
                    const double KK = (F(A, K + s) - 2 * reference + F(A, K - s)) / (s * s);
                    const double AK = (F(A + s, K + s) - F(A + s, K - s) - F(A - s, K + s) + F(A - s, K - s)) / (4 * s * s);
                    const LinkCriterionAt<double> at = EvaluateLinkCriterion(link, method, A, K, -1);
                    const double scale = 1.0 + std::fabs(AA) + std::fabs(KK);
                    // The Hessian is symmetric and held as three numbers, in the order AA, AK, KK.
                    // One scale from the two diagonal entries serves all three, because the mixed
                    // entry can be close to zero.
                    EXPECT_NEAR(at.hessian[0], AA, 1e-6 * scale) << symmetric << haebara << A;
                    EXPECT_NEAR(at.hessian[1], AK, 1e-6 * scale) << symmetric << haebara << A;
                    EXPECT_NEAR(at.hessian[2], KK, 1e-6 * scale) << symmetric << haebara << A;
                }
            }
        }
    }
}

// The engine leaves a pair out by its index in a link that was prepared whole; the reference
// evaluates a problem from which the pair was really removed. The two must agree for a 3PL, a GRM
// and a nominal pair, in both criteria and with both directions summed.
TEST(MixedLink, LeavingOutAPairIsTheCriterionWithoutIt) {
    MixedLinkProblem problem = ExactProblem(1.2, -0.3, true, Grid(WeightsKind::Uniform, 21));
    problem.toAnchors[2].b[0] += 0.3;
    PreparedLink link;
    PrepareLink(problem, link);
    for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
        for (std::size_t p : {std::size_t{0}, std::size_t{4}, std::size_t{7}}) {
            MixedLinkProblem without = problem;
            // The same position is erased from both lists, or every later FROM anchor would be
            // paired with the wrong TO anchor.
            without.fromAnchors.erase(without.fromAnchors.begin() + p);
            without.toAnchors.erase(without.toAnchors.begin() + p);
            // Removing a pair changes the Haebara divisor as well as the sum. Without the GRM at
            // position 4, the divisor counts 18 categories rather than 23, and the engine's value
            // has to reflect that.
            const double expected = ReferenceCriterion(method == CurveCriterion::Haebara, without, 0.9, 0.2);
            const double value =
                MixedCriterion<double>(link, method, 0.9, 0.2, static_cast<std::int32_t>(p), nullptr, nullptr);
            EXPECT_NEAR(value, expected, 1e-12 * expected);
        }
    }
}

// With an exact transformation all methods share one answer, so the moment methods and the curve
// methods can be held to the same constants, whatever the grid, the symmetry or the criterion that
// carries the analysis.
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
                LinkAnalysis result;
                MixedLinkProblem problem = ExactProblem(A, K, symmetric, grid);
                problem.criterion = method;
                ASSERT_TRUE(AnalyseMixedLink(problem, result)) << result.summary.whyNot;
                // The loop runs over all the results, not just the chosen criterion's, and asks
                // that each be defined. A later estimate that is undefined would carry no
                // meaningful A and K, hence the ASSERT before the comparisons.
                for (const MethodResult& m : result.methods) {
                    ASSERT_TRUE(m.defined) << kind;
                    EXPECT_NEAR(m.estimate.A, A, 1e-9) << kind << symmetric;
                    EXPECT_NEAR(m.estimate.K, K, 1e-9) << kind << symmetric;
                }
                // The criterion is a squared score difference, so a value under 1e-20 means a
                // weighted root mean square difference under 1e-10 on the score scale.
                EXPECT_LT(Method(result, LinkMethod::StockingLord).estimate.criterion, 1e-20);
                // Every leave-one-out minimum is the same exact one, and no anchor drifts.
                for (const AnchorPair& pair : result.pairs) {
                    EXPECT_NEAR(pair.leaveOutA, A, 1e-9);
                    EXPECT_NEAR(pair.leaveOutK, K, 1e-9);
                }
                ASSERT_EQ(result.drift.rounds.size(), 1u);
                EXPECT_TRUE(result.drift.rounds[0].flagged.empty());
                EXPECT_TRUE(result.stability.runIsLowest);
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
    // A is held while the given start has A = 2. The checks below ask for exactly 1, so the start
    // must not leak into a held slope; the start for K is well off too, at -1 against 0.35.
    problem.fixA = true;
    problem.criterion = CurveCriterion::Haebara;
    problem.startGiven = true;
    problem.startA = 2.0;
    problem.startK = -1.0;
    LinkAnalysis result;
    ASSERT_TRUE(AnalyseMixedLink(problem, result)) << result.summary.whyNot;
    // Mean/sigma with A held would be mean/mean.
    EXPECT_FALSE(Method(result, LinkMethod::MeanSigma).defined);
    for (const MethodResult& m : result.methods) {
        if (!m.defined) continue;
        // Exact equality is right here because A is held rather than estimated, so no rounding
        // from a minimisation can enter it. K is estimated and gets a tolerance.
        EXPECT_EQ(m.estimate.A, 1.0);
        EXPECT_NEAR(m.estimate.K, 0.35, 1e-10);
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
    // The expected numbers come from the item parameters alone; the grid is there because a
    // problem is prepared with one.
    problem.toGrid = Grid(WeightsKind::Uniform, 5);
    PreparedLink link;
    PrepareLink(problem, link);
    MethodResult meanMean, meanSigma;
    MomentMethods(link, meanMean, meanSigma);
    EXPECT_NEAR(meanMean.estimate.A, 2.0, 1e-15);
    EXPECT_NEAR(meanMean.estimate.K, 4.0 / 3.0, 1e-15);
    EXPECT_NEAR(meanSigma.estimate.A, std::sqrt(7.0 / 3.0), 1e-15);
    EXPECT_NEAR(meanSigma.estimate.K, 4.0 / 3.0, 1e-15);
    // Taking away the first two pairs leaves only the nominal one, which offers neither a slope D
    // a nor a location to average. Both methods then have nothing to work from and must say so.
    problem.fromAnchors.erase(problem.fromAnchors.begin(), problem.fromAnchors.begin() + 2);
    problem.toAnchors.erase(problem.toAnchors.begin(), problem.toAnchors.begin() + 2);
    // The link and the two results are used a second time and still hold the earlier case, so
    // PrepareLink and MomentMethods have to replace what they find there, the defined flags
    // included.
    PrepareLink(problem, link);
    MomentMethods(link, meanMean, meanSigma);
    EXPECT_FALSE(meanMean.defined);
    EXPECT_FALSE(meanSigma.defined);
}

// The moments about the mean of a normal distribution are 1, 0, sd^2 and 3 sd^4 for the powers 0,
// 1, 2 and 4; sd = 1.5 gives 2.25 and 15.1875. Five points already have to reach them to rounding,
// as a Gauss rule with n points does for polynomials up to degree 2n - 1, here 9.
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
            // The points must ascend strictly, with no two equal, even with 200 of them. The first
            // has no predecessor, so the check starts at the second.
            if (i > 0) {
                EXPECT_LT(grid.theta[i - 1], grid.theta[i]);
            }
        }
        EXPECT_NEAR(m0, 1.0, 1e-13) << points;
        EXPECT_NEAR(m1, 0.0, 1e-13) << points;
        EXPECT_NEAR(m2, sd * sd, 1e-12) << points;
        // The tolerance widens with the power, because the outer points, where z is large, magnify
        // the rounding of their weights.
        EXPECT_NEAR(m4, 3 * sd * sd * sd * sd, 1e-11) << points;
    }
}

TEST(MixedLink, PairInfluenceIsTheChangeAgainstTheOthersSpread) {
    // Changes 0, 0.01, -0.01, 0.30, 0: the fourth against the others (mean 0,
    // SD sqrt(0.0002 / 4)) and the first against the others (mean 0.075, SD
    // sqrt(0.0677 / 4)); the influence marks nothing.
    std::vector<AnchorPair> pairs(5);
    const double changes[] = {0.0, 0.01, -0.01, 0.30, 0.0};
    for (std::size_t p = 0; p < 5; ++p) pairs[p].changeA = changes[p];
    InfluenceOfAnchorPairs(pairs, true);
    EXPECT_NEAR(pairs[3].statisticA, 0.30 / std::sqrt(0.0002 / 4.0), 1e-9);
    // The first change lies below the mean of the others, 0 - 0.075, yet the expected statistic is
    // positive: it measures distance without a sign. The spread divides by the number of the other
    // pairs, 4, not by 3.
    EXPECT_NEAR(pairs[0].statisticA, 0.075 / std::sqrt(0.0677 / 4.0), 1e-9);
    // The changes of K were not filled in above, and their statistic comes out as NaN rather than
    // as a number that could be taken for a small influence.
    EXPECT_TRUE(std::isnan(pairs[0].statisticK));
    // Every change the same: 0; the others the same and this one not: infinite.
    EXPECT_EQ(PairInfluence({0.25, 0.25, 0.25, 0.25}, 1), 0.0);
    // The value 0.25 is exact in binary, so the other three have a spread of exactly zero and the
    // division by it gives infinity, not just a very large number.
    EXPECT_EQ(PairInfluence({0.25, 0.25, 0.25, 0.5}, 3), INFINITY);
}

namespace {

// A problem of five anchors that no (A, K) fits exactly: TO is FROM carried
// by (1.25, -0.4) with two items moved.
MixedLinkProblem InexactProblem(bool symmetric) {
    MixedLinkProblem problem;
    problem.fromAnchors = {Item(ItemModel::ThreePL, 1.7, 1.1, {-0.6}, 0.2), Item(ItemModel::TwoPL, 1.0, 1.3, {0.2}),
                           Item(ItemModel::GRM, 1.702, 1.2, {-1.4, -0.2, 0.7}),
                           Item(ItemModel::GPCM, 1.7, 0.9, {-0.5, 0.8}), Item(ItemModel::TwoPL, 1.7, 0.8, {1.1})};
    for (const MixedItem& item : problem.fromAnchors) problem.toAnchors.push_back(CarriedOnto(item, 1.25, -0.4));
    // A location is moved in one item and a slope in another. A shift by 0.35 in a single location
    // cannot be undone by K without spoiling the other four pairs, so the minimum stays above zero
    // and leaving out a pair moves it.
    problem.toAnchors[1].b[0] += 0.35;
    problem.toAnchors[3].a *= 0.85;
    problem.symmetric = symmetric;
    problem.toGrid = Grid(WeightsKind::Quadrature, 21);
    problem.fromGrid = Grid(WeightsKind::Normal, 15, 0.2, 1.1);
    return problem;
}

// The reference minimum: Newton steps on central differences of the
// reference criterion, from (A, K).
std::pair<double, double> ReferenceMinimum(bool haebara, const MixedLinkProblem& problem, double A, double K) {
    // The iteration runs a fixed 30 steps with no damping and no test of convergence, so it relies
    // on a start close to the minimum. The callers pass (1.2, -0.3), near the (1.25, -0.4) the
    // anchors were carried by.
    const auto F = [&](double a, double k) { return ReferenceCriterion(haebara, problem, a, k); };
    for (int step = 0; step < 30; ++step) {
        // The gradient and the curvature have separate steps for the sake of rounding. Where the
        // iteration settles depends on the gradient's differences alone; an error in the curvature
        // only changes how fast it gets there.
        const double h = 1e-5, s = 1e-4;
        const double gA = (F(A + h, K) - F(A - h, K)) / (2 * h);
        const double gK = (F(A, K + h) - F(A, K - h)) / (2 * h);
        const double f = F(A, K);
        const double AA = (F(A + s, K) - 2 * f + F(A - s, K)) / (s * s);
        const double KK = (F(A, K + s) - 2 * f + F(A, K - s)) / (s * s);
        const double AK = (F(A + s, K + s) - F(A + s, K - s) - F(A - s, K + s) + F(A - s, K - s)) / (4 * s * s);
        const double det = AA * KK - AK * AK;
        // The 2 by 2 Newton system is solved by its determinant. A is overwritten first, which
        // does not disturb K, because both gradient entries and all the curvatures were computed
        // before either was changed.
        A -= (KK * gA - AK * gK) / det;
        K -= (AA * gK - AK * gA) / det;
    }
    return {A, K};
}

// Works on its own copy and removes the pair from both lists, so the partners of the remaining
// anchors stay matched. Later pairs move down by one, which matters when calls are nested: the
// higher index has to go first.
MixedLinkProblem Without(MixedLinkProblem problem, std::size_t p) {
    problem.fromAnchors.erase(problem.fromAnchors.begin() + static_cast<std::ptrdiff_t>(p));
    problem.toAnchors.erase(problem.toAnchors.begin() + static_cast<std::ptrdiff_t>(p));
    return problem;
}

}  // namespace

// Two separate demands on the minimiser: the analytic gradient vanishes where it stops, and that
// place is the one a minimiser built only on the reference finds from another start.
TEST(MixedLink, MinimumIsStationaryToRoundingAndAgreesWithAnIndependentMinimiser) {
    for (const bool symmetric : {false, true}) {
        for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
            const MixedLinkProblem problem = InexactProblem(symmetric);
            PreparedLink link;
            PrepareLink(problem, link);
            const MixedMinimum minimum = MinimiseMixed(link, method, -1, 1.0, 0.0);
            ASSERT_TRUE(minimum.converged) << minimum.whyNot;
            const LinkCriterionAt<double> at = EvaluateLinkCriterion(link, method, minimum.A, minimum.K, -1);
            // Each gradient entry is a sum of terms of the criterion's size over
            // the points: at the minimum it is that size times the rounding.
            EXPECT_LT(std::fabs(at.gradient[0]), 1e-13) << symmetric;
            EXPECT_LT(std::fabs(at.gradient[1]), 1e-13) << symmetric;
            // The reference gradient comes from differences with a step of 1e-5 and so errs by
            // something of the order of 1e-10. The two minima can therefore be asked to agree to
            // 1e-8 but not to the last digits.
            const auto [A, K] = ReferenceMinimum(method == CurveCriterion::Haebara, problem, 1.2, -0.3);
            EXPECT_NEAR(minimum.A, A, 1e-8) << symmetric;
            EXPECT_NEAR(minimum.K, K, 1e-8) << symmetric;
        }
    }
}

TEST(MixedLink, LeaveOutMinimaFromTheExpansionAreTheExactOnes) {
    // Every leave-one-out minimum the jackknife takes from its expansion of the
    // criterion against the exact minimisation without the pair: both
    // criteria, one way and symmetric, A free and held, with anchors in no
    // pair (in the expected scores only).
    for (const bool symmetric : {false, true}) {
        for (const bool fixA : {false, true}) {
            for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
                SCOPED_TRACE(std::to_string(symmetric) + std::to_string(fixA) + std::to_string(static_cast<int>(method)));
                // Ten pairs each a little off the link (A = 1.25, K = -0.4), so
                // that no pair moves the argument beyond the expansion's reach.
                MixedLinkProblem problem = InexactProblem(symmetric);
                // The five items are copied first because a vector's insert may not take its range
                // from the vector itself: growing it would invalidate the iterators being read.
                const std::vector<MixedItem> five = problem.fromAnchors;
                problem.fromAnchors.insert(problem.fromAnchors.end(), five.begin(), five.end());
                problem.toAnchors.clear();
                for (std::size_t j = 0; j < problem.fromAnchors.size(); ++j) {
                    MixedItem to = CarriedOnto(problem.fromAnchors[j], 1.25, -0.4);
                    // The offsets depend on j, so the two copies of an item are not moved alike.
                    // For j = 0 the location shifts by 0.01 sin(0.2), about 0.002, and the slope
                    // grows by 1 %; for j = 5 the shift is about 0.004 and the slope shrinks by
                    // about 0.9 %.
                    to.b[0] += 0.01 * std::sin(1.3 * static_cast<double>(j) + 0.2);
                    to.a *= 1.0 + 0.01 * std::cos(0.7 * static_cast<double>(j));
                    problem.toAnchors.push_back(to);
                }
                // The TO anchors are still carried with A = 1.25 when A is held, so the held case
                // fits less closely. That does no harm here: the comparison is between two ways to
                // the same leave-one-out minimum, not with the constants of the construction.
                problem.fixA = fixA;
                problem.unpairedFrom = {Item(ItemModel::GRM, 1.7, 0.9, {-0.3, 0.9})};
                problem.unpairedTo = {CarriedOnto(Item(ItemModel::GRM, 1.7, 0.95, {-0.2, 0.9}), 1.25, -0.4)};
                problem.scoredFromOne = true;
                PreparedLink link;
                PrepareLink(problem, link);
                // The order of the calls matters: the minimum of the whole criterion first, then
                // the Newton step for each pair taken at that point, then the leave-one-out
                // minima, which receive both the point and the steps belonging to it.
                const MixedMinimum best = MinimiseMixed(link, method, -1, 1.2, -0.3);
                ASSERT_TRUE(best.converged) << best.whyNot;
                std::vector<double> stepA, stepK;
                LeaveOutNewtonSteps(link, method, best.A, best.K, stepA, stepK);
                std::vector<MixedMinimum> minima;
                const std::int64_t evaluations = LeaveOutMinima(link, method, best.A, best.K, stepA, stepK, minima);
                EXPECT_EQ(evaluations, 3);   // the expansion alone: no pair minimised exactly
                for (std::int32_t p = 0; p < link.pairCount; ++p) {
                    // The exact run starts from the minimum of all pairs and minimises the
                    // criterion without pair p in full, so it owes nothing to the expansion it is
                    // compared with.
                    const MixedMinimum exact = MinimiseMixed(link, method, p, best.A, best.K);
                    ASSERT_TRUE(exact.converged && minima[p].converged) << p;
                    EXPECT_NEAR(minima[p].A, exact.A, 1e-9 * std::fabs(exact.A)) << p;
                    // The tolerance has 1 + |K| because K may lie near zero, where a purely
                    // relative bound would demand more than rounding allows. A stays well away
                    // from zero and needs no such floor.
                    EXPECT_NEAR(minima[p].K, exact.K, 1e-9 * (1.0 + std::fabs(exact.K))) << p;
                }
            }
        }
    }
}

TEST(MixedLink, JackknifeIsTheLeaveOneOutSpreadOfIndependentMinima) {
    // SE = sqrt((n - 1)/n * sum_p (theta_-p - mean)^2) over the leave-one-out
    // minima, each found here by the independent minimiser.
    for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
        const bool haebara = method == CurveCriterion::Haebara;
        MixedLinkProblem problem = InexactProblem(false);
        problem.criterion = method;
        LinkAnalysis result;
        ASSERT_TRUE(AnalyseMixedLink(problem, result)) << result.summary.whyNot;
        ASSERT_TRUE(result.jackknife.defined) << result.jackknife.whyNot;
        const std::size_t n = problem.fromAnchors.size();
        std::vector<double> As, Ks;
        for (std::size_t p = 0; p < n; ++p) {
            const auto [A, K] = ReferenceMinimum(haebara, Without(problem, p), 1.2, -0.3);
            EXPECT_NEAR(result.pairs[p].leaveOutA, A, 1e-8) << p;
            EXPECT_NEAR(result.pairs[p].leaveOutK, K, 1e-8) << p;
            As.push_back(A);
            Ks.push_back(K);
        }
        // The divisor is n, and the factor n - 1 enlarges the spread, since minima that share all
        // but one pair lie close together. With five pairs the sum of squares is multiplied by
        // 4/5.
        const auto se = [n](const std::vector<double>& v) {
            double mean = 0.0;
            for (double x : v) mean += x / static_cast<double>(n);
            double squares = 0.0;
            for (double x : v) squares += (x - mean) * (x - mean);
            return std::sqrt(static_cast<double>(n - 1) / static_cast<double>(n) * squares);
        };
        EXPECT_NEAR(result.jackknife.seA, se(As), 1e-6 * se(As)) << haebara;
        EXPECT_NEAR(result.jackknife.seK, se(Ks), 1e-6 * se(Ks)) << haebara;
    }
    // Two pairs give no jackknife; three a jackknife.
    MixedLinkProblem three = Without(Without(InexactProblem(false), 4), 3);
    LinkAnalysis result;
    ASSERT_TRUE(AnalyseMixedLink(three, result)) << result.summary.whyNot;
    EXPECT_TRUE(result.jackknife.defined);
    // Without the third pair the analysis must still succeed and only the jackknife be undefined.
    // The same result object is used again, so its defined flag from the three-pair case has to be
    // cleared.
    ASSERT_TRUE(AnalyseMixedLink(Without(three, 2), result)) << result.summary.whyNot;
    EXPECT_FALSE(result.jackknife.defined);
}

TEST(MixedLink, PairSharesAreEachPairsPartOfTheCriterionWrittenOut) {
    // SL: the squared score difference r^2 = r * sum_j r_j, so pair j's share is
    // sum_i w_i r_i r_ij / sum_i w_i r_i^2; HB: the pair's own squared
    // probability differences over all of them.
    const MixedLinkProblem problem = InexactProblem(false);
    PreparedLink link;
    PrepareLink(problem, link);
    // These constants are chosen freely and are not a minimum, so the shares are checked as a
    // property of the criterion at whatever point it is evaluated.
    const double A = 1.2, K = -0.35;
    for (const bool haebara : {false, true}) {
        std::vector<AnchorPair> pairs(problem.fromAnchors.size());
        PairShares(link, haebara ? CurveCriterion::Haebara : CurveCriterion::StockingLord, A, K, pairs);
        std::vector<double> parts(pairs.size(), 0.0);
        double total = 0.0;
        for (std::size_t i = 0; i < problem.toGrid.theta.size(); ++i) {
            std::vector<double> own;
            double residual = 0.0;
            for (std::size_t j = 0; j < pairs.size(); ++j) {
                const std::vector<double> p = ReferenceProbabilities(problem.toAnchors[j], problem.toGrid.theta[i]);
                const std::vector<double> q =
                    ReferenceProbabilities(ReferenceOntoTo(problem.fromAnchors[j], A, K), problem.toGrid.theta[i]);
                double part = 0.0;
                for (std::size_t h = 0; h < p.size(); ++h) {
                    // Under Stocking-Lord the part keeps its sign, because it is one item's
                    // contribution to the score difference; under Haebara it is a sum of squares
                    // and cannot be negative.
                    part += haebara ? (p[h] - q[h]) * (p[h] - q[h]) : static_cast<double>(h) * (p[h] - q[h]);
                }
                own.push_back(part);
                residual += part;
            }
            for (std::size_t j = 0; j < pairs.size(); ++j) {
                // The product with the whole residual can only be formed once all the items have
                // been added up, which is why their parts are kept in own. With two parts 0.3 and
                // -0.1 the residual is 0.2, the products are 0.06 and -0.02, and the shares 1.5
                // and -0.5: a share may be negative or exceed 1, but they add up to 1.
                const double part = problem.toGrid.weight[i] * (haebara ? own[j] : residual * own[j]);
                parts[j] += part;
                total += part;
            }
        }
        double sum = 0.0;
        for (std::size_t j = 0; j < pairs.size(); ++j) {
            // The divisors of the criterion, the sum of the weights and the number of categories,
            // cancel in the quotient and are left out on this side.
            EXPECT_NEAR(pairs[j].share, parts[j] / total, 1e-12) << haebara << j;
            sum += pairs[j].share;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

TEST(MixedLink, OtherMinimaAreSoughtFromTheStartsAroundTheMinimum) {
    // An exact case with the minimum at (1.25, -0.4): the link's start, the
    // moment methods' (the same point: one start), the identity, and A times
    // 0.7, 1, 1.4 with K - 1, K, K + 1 around it, the minimum itself left out.
    MixedLinkProblem problem = ExactProblem(1.25, -0.4, false, Grid(WeightsKind::Quadrature, 21));
    problem.startGiven = true;
    problem.startA = 1.1;
    problem.startK = 0.2;
    LinkAnalysis result;
    ASSERT_TRUE(AnalyseMixedLink(problem, result)) << result.summary.whyNot;
    // Three starts come first, then eight of the nine combinations around the minimum: A is 0.875,
    // 1.25 or 1.75 and K is -1.4, -0.4 or 0.6. The starts are compared by position, so their order
    // is part of what is checked.
    const std::vector<std::pair<double, double>> expected = {
        {1.1, 0.2},     {1.25, -0.4},  {1.0, 0.0},    {0.875, -1.4}, {0.875, -0.4}, {0.875, 0.6},
        {1.25, -1.4},   {1.25, 0.6},   {1.75, -1.4},  {1.75, -0.4},  {1.75, 0.6}};
    ASSERT_EQ(result.stability.starts.size(), expected.size());
    for (std::size_t s = 0; s < expected.size(); ++s) {
        // The combinations are built around the minimum that was found, which differs from (1.25,
        // -0.4) by a little rounding, so the starts are compared with a tolerance.
        EXPECT_NEAR(result.stability.starts[s].start.A, expected[s].first, 1e-8) << s;
        EXPECT_NEAR(result.stability.starts[s].start.K, expected[s].second, 1e-8) << s;
    }
    // Starts that end in the same place count as one minimum; this case has no second one.
    EXPECT_EQ(result.stability.minima.size(), 1u);
}

TEST(MixedLink, MethodsDisagreeBeyondThreeStandardErrorsAndTheFloor) {
    // (A, K) of another method against the carrier's (1.2, -0.3) with SEs
    // (0.01, 0.02): apart beyond 3 SE and beyond 1e-4 (1 + |carrier|).
    const struct {
        // The last field is the expected answer. A difference has to pass both limits to count,
        // and the final two rows separate them: both lie over 20 standard errors away, and the
        // floor alone decides.
        double A, K, seA, seK;
        bool holdA, apart;
    } cases[] = {
        {1.2 + 0.029, -0.3, 0.01, 0.02, false, false},   // 2.9 SE in A
        {1.2 + 0.031, -0.3, 0.01, 0.02, false, true},    // 3.1 SE in A
        {1.2, -0.3 - 0.059, 0.01, 0.02, false, false},   // 2.95 SE in K
        {1.2, -0.3 + 0.061, 0.01, 0.02, false, true},    // 3.05 SE in K
        {1.2 + 0.5, -0.3, 0.01, 0.02, true, false},      // A held: its difference says nothing
        {1.2 + 2.1e-4, -0.3, 1e-5, 0.02, false, false},  // 21 SE, below the floor 2.2e-4
        {1.2 + 2.3e-4, -0.3, 1e-5, 0.02, false, true},   // above it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MethodsDisagree(c.A, c.K, 1.2, -0.3, c.seA, c.seK, c.holdA), c.apart) << c.A << " " << c.K;
    }
    // The summary warns of it, naming the method.
    LinkAnalysis analysis;
    // The analysis is filled in by hand instead of being computed, so the distance between the two
    // methods is exactly what the test needs: 0.031 against a standard error of 0.01, or 3.1
    // standard errors.
    analysis.setting.weights.assign(5, 1.0);
    Method(analysis, LinkMethod::StockingLord).defined = true;
    Method(analysis, LinkMethod::StockingLord).estimate = {1.2, -0.3, 0.01};
    Method(analysis, LinkMethod::MeanSigma).defined = true;
    Method(analysis, LinkMethod::MeanSigma).estimate = {1.2 + 0.031, -0.3, NOT_A_NUMBER};
    // The standard errors come from the jackknife, so it must be marked as defined for the
    // comparison to have a yardstick.
    analysis.jackknife = {true, "", 5, 0.01, 0.02};
    SummariseLink(analysis);
    const auto warned = std::find_if(analysis.summary.warnings.begin(), analysis.summary.warnings.end(),
                                     [](const SummaryWarning& w) { return w.key == "methodsDisagree"; });
    // An ASSERT, because the next line reads through the iterator, which must not happen at the
    // end of the list.
    ASSERT_NE(warned, analysis.summary.warnings.end());
    EXPECT_NE(warned->text.find("mean/sigma lies more than 3 standard errors"), std::string::npos) << warned->text;
}

TEST(MixedLink, LeaveOutStepsAreTheNewtonStepsOfTheCriteriaWithoutEachPair) {
    for (const bool symmetric : {false, true}) {
        for (const bool fixA : {false, true}) {
            for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
                // Ten pairs each a little off the link (A = 1.25, K = -0.4), so
                // that no pair moves the argument beyond the expansion's reach.
                MixedLinkProblem problem = InexactProblem(symmetric);
                const std::vector<MixedItem> five = problem.fromAnchors;
                problem.fromAnchors.insert(problem.fromAnchors.end(), five.begin(), five.end());
                problem.toAnchors.clear();
                for (std::size_t j = 0; j < problem.fromAnchors.size(); ++j) {
                    MixedItem to = CarriedOnto(problem.fromAnchors[j], 1.25, -0.4);
                    to.b[0] += 0.01 * std::sin(1.3 * static_cast<double>(j) + 0.2);
                    to.a *= 1.0 + 0.01 * std::cos(0.7 * static_cast<double>(j));
                    problem.toAnchors.push_back(to);
                }
                problem.fixA = fixA;
                PreparedLink link;
                PrepareLink(problem, link);
                // The point is deliberately not the minimum, so the gradient of the whole
                // criterion is not zero there and the steps must account for it as well as for the
                // pair taken out. With A held, the point has A = 1, the value at which it is held.
                const double A = fixA ? 1.0 : 1.2, K = -0.35;
                std::vector<double> stepA, stepK;
                LeaveOutNewtonSteps(link, method, A, K, stepA, stepK);
                for (std::int32_t p = 0; p < link.pairCount; ++p) {
                    const LinkCriterionAt<double> at = EvaluateLinkCriterion(link, method, A, K, p);
                    const double* g = at.gradient;
                    const double* H = at.hessian;
                    // The expected step is minus the inverse Hessian times the gradient, both
                    // taken from the criterion evaluated without pair p. The entries of H are AA,
                    // AK and KK, so the determinant is H[0] H[2] - H[1]^2.
                    const double det = H[0] * H[2] - H[1] * H[1];
                    const double sA = fixA ? 0.0 : -(H[2] * g[0] - H[1] * g[1]) / det;
                    // With A held the system shrinks to the single equation for K, and its step is
                    // -g / H in K alone. Taking the K part of the full step would be wrong, since
                    // it assumes that A moves too.
                    const double sK = fixA ? -g[1] / H[2] : -(-H[1] * g[0] + H[0] * g[1]) / det;
                    EXPECT_NEAR(stepA[p], sA, 1e-12 * (1.0 + std::fabs(sA))) << symmetric << fixA << p;
                    EXPECT_NEAR(stepK[p], sK, 1e-12 * (1.0 + std::fabs(sK))) << symmetric << fixA << p;
                }
            }
        }
    }
}

TEST(MixedLink, ItemsOfManyCategoriesAreLinkedWhole) {
    // A 65-category GPCM anchor and a 100-category NRM anchor with two 2PL
    // anchors, TO = FROM carried by (1.25, 0.5): every category takes part, so
    // both criteria find (1.25, 0.5) and match the definitions written out.
    MixedLinkProblem problem;
    std::vector<double> steps, slopes, intercepts;
    // The 64 steps are evenly spaced inside (-3, 3), from about -2.91 to 2.91, and give 65
    // categories.
    for (int k = 1; k <= 64; ++k) steps.push_back(-3.0 + 6.0 * k / 65.0);
    // The slopes run evenly from -1.98 to 1.98 while the intercepts fall off with the square of
    // the distance from the middle. The most likely category at theta is then the one near 50.5 +
    // 8 theta, about 58 or 59 at theta = 1, so the high categories really carry probability at the
    // outer points and dropping them would show.
    for (int h = 1; h <= 100; ++h) {
        slopes.push_back((h - 50.5) / 25.0);
        intercepts.push_back(-((h - 50.5) * (h - 50.5)) / 400.0);
    }
    problem.fromAnchors = {Item(ItemModel::TwoPL, 1.0, 1.2, {-0.4}), Item(ItemModel::TwoPL, 1.0, 0.7, {0.9}),
                           Item(ItemModel::GPCM, 1.0, 0.8, steps), Nominal(slopes, intercepts)};
    for (const MixedItem& item : problem.fromAnchors) problem.toAnchors.push_back(CarriedOnto(item, 1.25, 0.5));
    problem.toGrid = Grid(WeightsKind::Quadrature, 21);
    PreparedLink link;
    PrepareLink(problem, link);
    for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
        const double value = MixedCriterion<double>(link, method, 1.1, 0.3, -1, nullptr, nullptr);
        const double reference = ReferenceCriterion(method == CurveCriterion::Haebara, problem, 1.1, 0.3);
        EXPECT_NEAR(value, reference, 1e-12 * reference);
        problem.criterion = method;
        LinkAnalysis result;
        ASSERT_TRUE(AnalyseMixedLink(problem, result)) << result.summary.whyNot;
        EXPECT_NEAR(result.summary.estimate.A, 1.25, 1e-9);
        EXPECT_NEAR(result.summary.estimate.K, 0.5, 1e-9);
        EXPECT_EQ(result.pairs[3].from.categoryCount, 100);
    }
}

TEST(MixedLink, EveryMinimisationOfManyPerturbedLinksEndsStationary) {
    // Links of every model, perturbed at random (fixed seed) away from an exact
    // transformation, one way and symmetric: each ends converged, its gradient
    // at rounding against the size of the criterion's terms, and as low as
    // every neighbour a little way off.
    std::uint32_t seed = 12345;
    // The multiplication wraps modulo 2^32, which is defined for unsigned numbers, and the upper
    // 24 bits divided by 2^24 give a fraction from 0 up to but not including 1. The seed is
    // captured by reference, so each call advances it, and one draw added or removed changes all
    // that follow.
    const auto uniform = [&seed](double low, double high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * (seed >> 8) / 16777216.0;
    };
    for (int trial = 0; trial < 40; ++trial) {
        // Odd trials are symmetric, and the number of points cycles from 15 to 21, so even and odd
        // grids both occur.
        MixedLinkProblem problem = ExactProblem(uniform(0.7, 1.5), uniform(-0.8, 0.8), trial % 2 == 1,
                                                Grid(WeightsKind::Quadrature, 15 + trial % 7));
        problem.fromGrid = Grid(WeightsKind::Normal, 21, 0.1, 1.1);
        for (MixedItem& item : problem.toAnchors) {
            item.a *= uniform(0.85, 1.15);
            for (double& b : item.b) b += uniform(-0.2, 0.2);
            for (double& c : item.intercepts) c += uniform(-0.2, 0.2);
        }
        for (std::size_t j = 0; j < problem.toAnchors.size(); ++j) {
            MixedItem& item = problem.toAnchors[j];
            // A graded item needs ascending boundaries for its category probabilities to be
            // differences of the right sign, and the random shifts act on each boundary
            // separately. The partial-credit steps may stand in any order and are left as drawn.
            if (item.model == ItemModel::GRM) std::sort(item.b.begin(), item.b.end());
        }
        PreparedLink link;
        PrepareLink(problem, link);
        for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
            const MixedMinimum minimum = MinimiseMixed(link, method, -1, uniform(0.8, 1.3), uniform(-0.5, 0.5));
            ASSERT_TRUE(minimum.converged) << trial << " " << minimum.whyNot;
            const LinkCriterionAt<double> at = EvaluateLinkCriterion(link, method, minimum.A, minimum.K, -1);
            EXPECT_LT(std::fabs(at.gradient[0]), 1e-12) << trial;
            EXPECT_LT(std::fabs(at.gradient[1]), 1e-12) << trial;
            // A vanishing gradient would also be found at a maximum or a saddle point. The
            // neighbours on both sides along A and along K tell these apart: at a minimum none of
            // the four may be lower.
            for (const auto& [dA, dK] : {std::pair{1e-4, 0.0}, std::pair{-1e-4, 0.0}, std::pair{0.0, 1e-4},
                                         std::pair{0.0, -1e-4}}) {
                EXPECT_LE(at.value, MixedCriterion<double>(link, method, minimum.A + dA, minimum.K + dK, -1, nullptr,
                                                           nullptr))
                    << trial;
            }
        }
    }
}
