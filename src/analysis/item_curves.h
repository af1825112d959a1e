// The curves of the analysis's anchors along the ability points, in double
// precision: each anchor as the criterion uses it, carried onto the TO metric,
// its boundary curves, categories and expected score with their first two
// derivatives in u = (theta - K)/A, the exponentials along evenly spaced points,
// and the anchors' scores summed. Only the analysis's own files include this.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/link_problem.h"

// The model of a run's response model letter.
LinkModel ModelOf(char responseModel);

// Anchor `item` (1-based) of a test table as the criterion uses it.
FromAnchor AnchorOf(const ItemParameterTable& table, std::int32_t item);

// Whether the parameters the model uses of an anchor are finite numbers.
bool AnchorFinite(const FromAnchor& anchor, LinkModel model);

// The curves of one item at one point in u: the logistic boundary curves (or
// the keyed response) and the nominal categories, each with its first two
// derivatives in u. slopeOnTo and locationOnTo are the item on the TO metric
// (the TO item itself: A = 1, K = 0), so that the values are the run's formulas.
struct ItemCurves {
    double p[MAX_CATEGORIES];
    double p1[MAX_CATEGORIES];
    double p2[MAX_CATEGORIES];
};
// The third and fourth derivatives in u of a nominal item's categories at one point.
struct HigherCurves {
    double p3[MAX_CATEGORIES];
    double p4[MAX_CATEGORIES];
};

// The count of boundary curves of a dichotomous or graded item: max(m - 1, 1).
std::int32_t BoundaryCount(const FromAnchor& anchor);

// One item on the TO metric under (A, K).
struct ItemOnTo {
    double slope = 0.0;
    double location[MAX_CATEGORIES] = {};
    double nominalSlope[MAX_CATEGORIES] = {};
    double intercept[MAX_CATEGORIES] = {};
};

// anchor carried onto the TO metric with (A, K) (Out: onTo): a* = a/A,
// b* = A b + K, nominal s = a_h/A and c_h - s K.
void CarryOnto(const FromAnchor& anchor, double A, double K, ItemOnTo& onTo);

// Scratch space of the curves along the points.
struct CurveScratch {
    std::vector<ItemCurves> curves;
    std::vector<HigherCurves> higher;
    std::vector<double> values;
};

// The exponentials e^(z_h) of every category of a nominal item on the TO
// metric at every point, z_h = s_h theta + c_h clamped to the exponent limit,
// along the progression where the points allow, else point by point (Out:
// table[i * MAX_CATEGORIES + h], table resized to hold them). Returns the count of categories.
std::int32_t NominalExponentialTable(const FromAnchor& anchor, const ItemOnTo& onTo, const std::vector<double>& theta,
                                     const PointProgression& points, std::vector<double>& table);

// The curves of one item at every point (curves[i]): its boundary curves
// (boundariesOnly, dichotomous and graded) or its curves in the criterion's
// form (keyed response, graded or nominal categories), as the model's formulas
// give them at each point, with their derivatives in u where asked for (else
// left as they were; higher, when not null: a nominal item's third and fourth
// derivatives too). scratch holds MAX_CATEGORIES values per point. Returns
// the count of curves.
std::int32_t CurvesAlong(LinkModel model, std::int32_t iccParameterCount, const FromAnchor& anchor,
                         const ItemOnTo& onTo, const std::vector<double>& theta, const PointProgression& points,
                         bool boundariesOnly, bool derivatives, std::vector<ItemCurves>& curves,
                         std::vector<double>& scratch, std::vector<HigherCurves>* higher = nullptr);

// The expected category number, categories scored 1 to m, of one nominal item
// on the TO metric added to score (In/Out) at every point: the sum of h e^(z_h)
// over the sum of the e^(z_h), one division a point. scratch holds the
// exponentials.
void AddExpectedCategoryAlong(const FromAnchor& anchor, const ItemOnTo& onTo, const std::vector<double>& theta,
                              const PointProgression& points, double* score, std::vector<double>& scratch);

// Adds the expected scores of `anchors` under (A, K) and their first two
// derivatives in u at every point to t, t1, t2 (In/Out, one value a point),
// leaving out pair excludedPair; without t1 (null) the scores only. pairTerms
// (when not null) receives each paired anchor's own score and derivatives.
void AddScoresAlong(LinkModel model, std::int32_t iccParameterCount, const std::vector<FromAnchor>& anchors, double A,
                    double K, const std::vector<double>& theta, const PointProgression& points,
                    std::int32_t excludedPair, double* t, double* t1, double* t2, PairTerms* pairTerms,
                    CurveScratch& scratch);
