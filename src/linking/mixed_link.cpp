// The criteria of a mixed-format link made ready for evaluation, and the
// moment methods and pairs' shares around the chosen method's minimum.
#include "linking/mixed_link.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "linking/link_policy.h"
#include "mathlib/jet.h"
#include "models/category_slopes.h"

namespace {

// Category h scores h, so category 0 adds nothing and the sum starts at 1: probabilities 0.2, 0.5,
// 0.3 give 0.5 + 2 x 0.3 = 1.1. Real may be a derivative-carrying jet as well as a double.
template <class Real>
Real ExpectedScore(const Real* p, std::int32_t m) {
    Real score = Real(0);
    for (std::int32_t h = 1; h < m; ++h) score += static_cast<Real>(h) * p[h];
    return score;
}

// The expected score of an unpaired anchor in the criterion's scoring: 0 to
// m - 1, or 1 to m for a polytomous item where the link scores so.
double ScoringOffset(const MixedItem& item, bool scoredFromOne) {
    return scoredFromOne && !IsDichotomous(item.model) ? 1.0 : 0.0;
}

// Pair p's fixed item's category probabilities and expected score at every
// point of direction (Out: its part of probabilities and, when not null,
// scores, laid out as fixedProbability and fixedScore): as many of its
// categories as the moving item's are compared, those it lacks with 0.
template <class Real, class Item>
void FixedPairValues(const PreparedLink& link, const Item& fixed, std::int32_t p, const LinkDirection& direction,
                     Real* probabilities, Real* scores) {
    const std::int32_t points = static_cast<std::int32_t>(direction.theta.size());
    const std::int32_t m = link.categories[p];
    // A fixed item may have more or fewer categories than its moving partner. With m = 3, a fixed
    // item of 5 categories is cut to its first 3, and one of 2 gets 0 for the third. The buffer
    // own must still hold all 5, since the probabilities are computed for the whole item before
    // the cut.
    const std::int32_t compared = std::min(m, CategoryCount(fixed));
    std::vector<Real> own(static_cast<std::size_t>(std::max(link.largestCategoryCount, CategoryCount(fixed))));
    for (std::int32_t i = 0; i < points; ++i) {
        // The layout is pair, then point, then category. With 10 points and pairs of 2 and 3
        // categories, pair 1 starts at 2 x 10 = 20 and its point 4 at 20 + 4 x 3 = 32. Code that
        // reads these arrays must use the same formula.
        Real* probability =
            &probabilities[static_cast<std::size_t>(link.offset[p]) * points + static_cast<std::size_t>(i) * m];
        if (compared > 0) CategoryProbabilities(fixed, static_cast<Real>(direction.theta[i]), own.data());
        for (std::int32_t h = 0; h < m; ++h) probability[h] = h < compared ? own[h] : Real(0);
        if (scores != nullptr) scores[static_cast<std::size_t>(p) * points + i] = ExpectedScore(probability, m);
    }
}

void PrepareDirectionPair(const PreparedLink& link, const MixedItem& fixed, std::int32_t p, LinkDirection& direction) {
    FixedPairValues(link, fixed, p, direction, direction.fixedProbability.data(), direction.fixedScore.data());
}

void PrepareDirection(const PreparedLink& link, const std::vector<MixedItem>& fixed,
                      const std::vector<MixedItem>& fixedUnpaired, const std::vector<MixedItem>& movingUnpaired,
                      bool scoredFromOne, const LinkGrid& grid, bool ontoFrom, LinkDirection& direction) {
    direction.ontoFrom = ontoFrom;
    direction.theta = grid.theta;
    direction.weight = grid.weight;
    direction.progression = ProgressionOf(grid.theta);
    direction.weightSum = 0.0;
    for (double w : grid.weight) direction.weightSum += w;
    const std::int32_t points = static_cast<std::int32_t>(grid.theta.size());
    direction.fixedScore.assign(static_cast<std::size_t>(link.pairCount) * points, 0.0);
    direction.fixedProbability.assign(static_cast<std::size_t>(link.categoryTotal) * points, 0.0);
    for (std::int32_t p = 0; p < link.pairCount; ++p) PrepareDirectionPair(link, fixed[p], p, direction);
    // The address is kept, not a copy, so the vector must stay in place as long as the direction
    // is used.
    direction.movingUnpaired = &movingUnpaired;
    double offset = 0.0;
    // Scoring 1 to m is scoring 0 to m - 1 plus 1, so only the surplus of such items matters:
    // three on the fixed side and one on the moving side put 2 into the score difference at every
    // point.
    for (const MixedItem& item : fixedUnpaired) offset += ScoringOffset(item, scoredFromOne);
    for (const MixedItem& item : movingUnpaired) offset -= ScoringOffset(item, scoredFromOne);
    direction.fixedUnpaired.assign(static_cast<std::size_t>(points), offset);
    std::vector<double> own(static_cast<std::size_t>(link.largestCategoryCount));
    for (const MixedItem& item : fixedUnpaired) {
        const std::int32_t m = CategoryCount(item);
        for (std::int32_t i = 0; i < points; ++i) {
            CategoryProbabilities(item, grid.theta[i], own.data());
            direction.fixedUnpaired[static_cast<std::size_t>(i)] += ExpectedScore(own.data(), m);
        }
    }
}

double Mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

double PopulationSd(const std::vector<double>& values, double mean) {
    double sum = 0.0;
    for (double v : values) sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size()));
}

}  // namespace

// A divisor above 0 given with the problem replaces the sum of the weights. Per-category Haebara
// then also divides by the category count: a weight sum of 1 and 40 categories give 40, while
// Stocking-Lord stays at 1.
double CriterionDivisor(const PreparedLink& link, const LinkDirection& direction, CurveCriterion method,
                        std::int32_t categories) {
    const double points = link.divisor > 0.0 ? link.divisor : direction.weightSum;
    if (method == CurveCriterion::Haebara && link.haebaraPerCategory) return points * categories;
    return points;
}

// Adds to score, slope and curvature without clearing them, so the caller sets their starting
// values. p, dp and d2p are scratch space, overwritten by each item, and need room for the largest
// category count.
template <class Real>
void AddUnpairedScores(const LinkDirection& direction, Real arg, Real* p, Real* dp, Real* d2p, Real& score,
                       Real& slope, Real& curvature) {
    for (const MixedItem& item : *direction.movingUnpaired) {
        CategoryCurvatures(item, arg, p, dp, d2p);
        const std::int32_t m = CategoryCount(item);
        for (std::int32_t h = 1; h < m; ++h) {
            score += static_cast<Real>(h) * p[h];
            slope += static_cast<Real>(h) * dp[h];
            curvature += static_cast<Real>(h) * d2p[h];
        }
    }
}

template void AddUnpairedScores<double>(const LinkDirection&, double, double*, double*, double*, double&, double&,
                                        double&);

void PrepareLink(const MixedLinkProblem& problem, PreparedLink& prepared) {
    // Clearing first matters because the lists below grow by push_back: a reused object would
    // otherwise keep its old pairs.
    prepared = PreparedLink{};
    prepared.fromAnchors = problem.fromAnchors;
    prepared.toAnchors = problem.toAnchors;
    prepared.unpairedFrom = problem.unpairedFrom;
    prepared.unpairedTo = problem.unpairedTo;
    prepared.fixA = problem.fixA;
    prepared.heldA = problem.fixA ? problem.heldA : 1.0;
    prepared.divisor = problem.divisor;
    prepared.haebaraPerCategory = problem.haebaraPerCategory;
    prepared.pairCount = static_cast<std::int32_t>(problem.fromAnchors.size());
    for (const auto* items : {&problem.toAnchors, &problem.unpairedFrom, &problem.unpairedTo}) {
        for (const MixedItem& item : *items) {
            prepared.largestCategoryCount = std::max(prepared.largestCategoryCount, CategoryCount(item));
        }
    }
    for (std::int32_t p = 0; p < prepared.pairCount; ++p) {
        // The FROM anchor's count rules the pair in both directions, also where the TO anchor
        // moves. Counts 2, 4, 3 give offsets 0, 2, 6 and a total of 9. The directions are prepared
        // after this loop because they index by these offsets.
        const std::int32_t m = CategoryCount(problem.fromAnchors[p]);
        prepared.largestCategoryCount = std::max(prepared.largestCategoryCount, m);
        prepared.categories.push_back(m);
        prepared.offset.push_back(prepared.categoryTotal);
        prepared.categoryTotal += m;
    }
    for (std::int32_t p = 0; p < prepared.pairCount; ++p) {
        prepared.dichotomous.push_back(IsDichotomous(problem.fromAnchors[p].model));
        // Side 0 is FROM and side 1 is TO. An item that is not dichotomous gets difficulty 0 as a
        // filler, so that index p means the same pair in each array; b[0] is not read for it.
        for (std::int32_t side = 0; side < 2; ++side) {
            const MixedItem& item = side == 0 ? prepared.fromAnchors[p] : prepared.toAnchors[p];
            const bool dichotomous = IsDichotomous(item.model);
            prepared.movingSlope[side].push_back(item.D * item.a);
            prepared.movingDifficulty[side].push_back(dichotomous ? item.b[0] : 0.0);
            prepared.movingAsymptote[side].push_back(item.c);
        }
    }
    prepared.directions.resize(problem.symmetric ? 2 : 1);
    prepared.directions[0].moving = &prepared.fromAnchors;
    PrepareDirection(prepared, prepared.toAnchors, prepared.unpairedTo, prepared.unpairedFrom, problem.scoredFromOne,
                     problem.toGrid, false, prepared.directions[0]);
    if (problem.symmetric) {
        prepared.directions[1].moving = &prepared.toAnchors;
        PrepareDirection(prepared, prepared.fromAnchors, prepared.unpairedFrom, prepared.unpairedTo,
                         problem.scoredFromOne, problem.fromGrid, true, prepared.directions[1]);
    }
}

// Replaces one item without laying out the link again. The categories, offset, dichotomous and
// largestCategoryCount entries stay as they are, so the new item must have the category count and
// kind of the one it replaces.
void PreparePairItem(PreparedLink& link, std::int32_t side, std::int32_t pair, const MixedItem& item) {
    (side == 0 ? link.fromAnchors : link.toAnchors)[static_cast<std::size_t>(pair)] = item;
    link.movingSlope[side][static_cast<std::size_t>(pair)] = item.D * item.a;
    link.movingDifficulty[side][static_cast<std::size_t>(pair)] = IsDichotomous(item.model) ? item.b[0] : 0.0;
    link.movingAsymptote[side][static_cast<std::size_t>(pair)] = item.c;
    // The TO anchors are fixed onto the TO scale, the FROM anchors onto the FROM scale.
    for (LinkDirection& direction : link.directions) {
        // A direction onto the FROM scale holds FROM items fixed, so side 0 matches ontoFrom true
        // and side 1 matches false. In a one-way link a new FROM item therefore recomputes no
        // fixed curves; it is reached through the moving pointer.
        if ((side == 0) == direction.ontoFrom) PrepareDirectionPair(link, item, pair, direction);
    }
}

// Must run before PutPairValues, which writes into these arrays by index and does not size them.
template <class Real>
void PreparePairValues(const PreparedLink& link, PairValuesOn<Real>& values) {
    const std::size_t directions = link.directions.size();
    values.fixedProbability.resize(directions);
    values.fixedScore.resize(directions);
    values.movingProbability.resize(directions);
    for (std::size_t d = 0; d < directions; ++d) {
        const std::size_t points = link.directions[d].theta.size();
        values.fixedProbability[d].assign(static_cast<std::size_t>(link.categoryTotal) * points, Real(0));
        values.fixedScore[d].assign(static_cast<std::size_t>(link.pairCount) * points, Real(0));
        values.movingProbability[d].assign(static_cast<std::size_t>(link.categoryTotal) * points, Real(0));
    }
}

// Fills one pair's block in one direction and leaves the others alone, so pairs can be put in one
// at a time. The null for the scores is cast because a bare nullptr would stop the compiler from
// deducing Real.
template <class Real, class Item>
void PutPairValues(const PreparedLink& link, std::size_t direction, std::int32_t pair, const Item& fixed,
                   const Item& moving, PairValuesOn<Real>& values) {
    const LinkDirection& on = link.directions[direction];
    FixedPairValues(link, fixed, pair, on, values.fixedProbability[direction].data(), values.fixedScore[direction].data());
    // The moving item's own categories, at the same points.
    FixedPairValues(link, moving, pair, on, values.movingProbability[direction].data(), static_cast<Real*>(nullptr));
}

// The joint criterion of many forms takes its exact derivatives in every
// form's coefficients on jets of the first and second order, and those of its
// gradient in item parameters on jets of coefficients and 8 parameters: of 2,
// 4, 6 or 8 coefficients (their sums in linking/link_criterion.cpp).
template <std::int32_t N>
using GradientJet = Jet<N, false>;
// These aliases take one argument each, so they pass whole through the macro below; the comma in
// Jet<N, false> would split its argument.
template <std::int32_t N>
using ParameterJet = CrossJet<N, 8>;
// The template bodies are in this source file, so a jet size used elsewhere needs its own line
// here to link.
#define CCLINK_JET_VALUES(JET)                                                                    \
    template void PreparePairValues<JET>(const PreparedLink&, PairValuesOn<JET>&);               \
    template void PutPairValues<JET, ItemOf<JET>>(const PreparedLink&, std::size_t, std::int32_t, \
                                                  const ItemOf<JET>&, const ItemOf<JET>&, PairValuesOn<JET>&);
CCLINK_JET_VALUES(Jet<2>)
CCLINK_JET_VALUES(Jet<4>)
CCLINK_JET_VALUES(Jet<6>)
CCLINK_JET_VALUES(Jet<8>)
CCLINK_JET_VALUES(GradientJet<2>)
CCLINK_JET_VALUES(GradientJet<4>)
CCLINK_JET_VALUES(GradientJet<6>)
CCLINK_JET_VALUES(GradientJet<8>)
CCLINK_JET_VALUES(ParameterJet<2>)
CCLINK_JET_VALUES(ParameterJet<4>)
CCLINK_JET_VALUES(ParameterJet<6>)
CCLINK_JET_VALUES(ParameterJet<8>)
#undef CCLINK_JET_VALUES

template <class Real>
Real MixedCriterion(const PreparedLink& link, CurveCriterion method, Real A, Real K, std::int32_t excludedPair,
                    Real* gradient, Real* gaussNewton) {
    const LinkCriterionAt<Real> at = EvaluateLinkCriterion(link, method, A, K, excludedPair);
    if (gradient != nullptr) {
        gradient[0] = at.gradient[0];
        gradient[1] = at.gradient[1];
    }
    if (gaussNewton != nullptr) {
        // The three entries belong to A with A, A with K and K with K. Holding A empties the first
        // two, leaving the curvature in K alone.
        for (std::int32_t k = 0; k < 3; ++k) gaussNewton[k] = at.gaussNewton[k];
        if (link.fixA) gaussNewton[0] = gaussNewton[1] = Real(0);
    }
    return at.value;
}

template double MixedCriterion<double>(const PreparedLink&, CurveCriterion, double, double, std::int32_t, double*,
                                       double*);

void MomentMethods(const PreparedLink& link, MethodResult& meanMean, MethodResult& meanSigma) {
    meanMean = MethodResult{};
    meanSigma = MethodResult{};
    std::vector<double> fromSlopes, toSlopes, fromLocations, toLocations;
    for (std::int32_t p = 0; p < link.pairCount; ++p) {
        const MixedItem& from = link.fromAnchors[p];
        const MixedItem& to = link.toAnchors[p];
        if (from.model == ItemModel::NRM) continue;
        fromSlopes.push_back(from.D * from.a);
        toSlopes.push_back(to.D * to.a);
        // An item gives all its b values, so one with three weighs three times as much in the
        // location means as one with a single b.
        fromLocations.insert(fromLocations.end(), from.b.begin(), from.b.end());
        toLocations.insert(toLocations.end(), to.b.begin(), to.b.end());
    }
    if (fromSlopes.empty()) {
        meanMean.whyNot = meanSigma.whyNot = "nominal items have no single slope and no ordered locations";
        return;
    }
    const double fromMean = Mean(fromLocations);
    const double toMean = Mean(toLocations);
    // Since a* = a / A, A is the FROM mean over the TO mean: slopes 1.2 and 1.0 give A = 1.2.
    // Locations of mean 0.5 and 0.8 then give K = 0.8 - 1.2 x 0.5 = 0.2.
    meanMean.estimate.A = link.fixA ? link.heldA : Mean(fromSlopes) / Mean(toSlopes);
    meanMean.estimate.K = toMean - meanMean.estimate.A * fromMean;
    meanMean.defined = std::isfinite(meanMean.estimate.A) && std::isfinite(meanMean.estimate.K) && meanMean.estimate.A > 0.0;
    if (!meanMean.defined) meanMean.whyNot = "the mean slopes give no positive A";
    const double fromSd = PopulationSd(fromLocations, fromMean);
    if (link.fixA) {
        meanSigma.whyNot = "A is held, so mean/sigma would be mean/mean";
        return;
    }
    if (fromSd > 0.0) {
        // FROM locations -1 and 1 beside TO locations -1.5 and 2.5 have spreads 1 and 2, so A = 2
        // and K = 0.5 - 2 x 0 = 0.5. TO locations that are all equal give A = 0, which the test
        // below rejects.
        meanSigma.estimate.A = PopulationSd(toLocations, toMean) / fromSd;
    }
    meanSigma.estimate.K = toMean - meanSigma.estimate.A * fromMean;
    meanSigma.defined = std::isfinite(meanSigma.estimate.A) && std::isfinite(meanSigma.estimate.K) && meanSigma.estimate.A > 0.0;
    if (!meanSigma.defined) meanSigma.whyNot = "the anchors' locations do not vary on both tests";
}

// Splits the criterion at A and K among the pairs, so that defined shares sum to 1. pairs must
// already hold at least pairCount entries in the link's order, and A must not be 0.
void PairShares(const PreparedLink& link, CurveCriterion method, double A, double K, std::vector<AnchorPair>& pairs) {
    std::vector<double> parts(static_cast<std::size_t>(link.pairCount), 0.0);
    std::vector<double> p(static_cast<std::size_t>(link.largestCategoryCount));
    std::vector<double> dp(p.size());
    double total = 0.0;
    for (const LinkDirection& direction : link.directions) {
        const std::int32_t points = static_cast<std::int32_t>(direction.theta.size());
        std::vector<double> own(static_cast<std::size_t>(link.pairCount));
        for (std::int32_t i = 0; i < points; ++i) {
            // The moving items are evaluated on their own scale, so the point is carried back to
            // it. With A = 2 and K = 1, TO point 3 becomes (3 - 1) / 2 = 1, and FROM point 1
            // becomes 2 x 1 + 1 = 3.
            const double arg = direction.ontoFrom ? A * direction.theta[i] + K : (direction.theta[i] - K) / A;
            const double w = direction.weight[i] / direction.weightSum;
            // SL: the anchors in no pair are in the score difference too.
            double residual = 0.0;
            if (method == CurveCriterion::StockingLord && !direction.movingUnpaired->empty()) {
                std::vector<double> d2p(p.size());
                double score = 0.0, slope = 0.0, curvature = 0.0;
                AddUnpairedScores(direction, arg, p.data(), dp.data(), d2p.data(), score, slope, curvature);
                residual = direction.fixedUnpaired[static_cast<std::size_t>(i)] - score;
            } else if (method == CurveCriterion::StockingLord) {
                residual = direction.fixedUnpaired[static_cast<std::size_t>(i)];
            }
            for (std::int32_t j = 0; j < link.pairCount; ++j) {
                const std::int32_t m = link.categories[j];
                CategorySlopes((*direction.moving)[j], arg, p.data(), dp.data());
                const double* fixed = &direction.fixedProbability[static_cast<std::size_t>(link.offset[j]) * points +
                                                                  static_cast<std::size_t>(i) * m];
                own[j] = 0.0;
                for (std::int32_t h = 0; h < m; ++h) {
                    const double r = fixed[h] - p[h];
                    // Stocking-Lord keeps the sign, so differences can offset one another within a
                    // pair and between pairs; Haebara's squares cannot.
                    own[j] += method == CurveCriterion::StockingLord ? h * r : r * r;
                }
                residual += own[j];
            }
            // A second loop is needed because the residual is complete only after every pair is in
            // it. With Stocking-Lord at one point of weight 1 and no unpaired items, differences
            // 0.3 and -0.1 give residual 0.2 and parts 0.06 and -0.02, which sum to 0.04, the
            // square of 0.2. The shares are then 1.5 and -0.5, so a share can be negative or above
            // 1.
            for (std::int32_t j = 0; j < link.pairCount; ++j) {
                // SL: r^2 = sum over pairs of r r_j; HB: the pair's own squares.
                const double part = method == CurveCriterion::StockingLord ? w * residual * own[j] : w * own[j];
                parts[j] += part;
                total += part;
            }
        }
    }
    for (std::int32_t j = 0; j < link.pairCount; ++j) {
        // A total at or below the rounding level, as at a perfect fit, would make the quotient
        // noise, so the share is then not a number.
        pairs[j].share = total > ROUNDING_LEVEL ? parts[j] / total : MIXED_NOT_A_NUMBER;
    }
}

