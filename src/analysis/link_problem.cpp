// The analysis's criteria in double precision: the pairs of a run, the problem
// built from them, the evaluation of a criterion as terms in u = (theta - K)/A
// per point, and their combination into value, gradient and Hessian in (A, K).
#include "analysis/link_problem.h"

#include "analysis/item_curves.h"

#include <algorithm>
#include <cmath>

#include "criterion/criterion_sum.h"
#include "criterion/model_formulas.h"
#include "criterion/to_side.h"

namespace {

// Sets the terms of point i (Out) of the dichotomous and graded run criterion
// from the TO score r and the FROM anchors' score t with its derivatives in u.
void SetScoreTerms(double r, double t, double t1, double t2, std::int32_t i, PointTerms& terms) {
    // (R - T)^2 with T the FROM anchors' expected score: f1 = -2(R - T)T',
    // f2 = 2(T'^2 - (R - T)T''), w = 2T'^2.
    const double d = r - t;
    terms.f[i] = 0.0;
    AddSquaredDifference(r, t, terms.f[i]);
    terms.f1[i] = -2.0 * d * t1;
    terms.f2[i] = 2.0 * (t1 * t1 - d * t2);
    terms.w[i] = 2.0 * t1 * t1;
}

}  // namespace

std::vector<AnchorPairing> EnumeratePairs(const RunState& state) {
    const bool nominal = state.spec.responseModel == 'N';
    const std::int32_t fromBound = std::clamp(state.spec.fromItemCount, std::int32_t{0}, MAX_ITEMS);
    const std::int32_t toBound = std::clamp(state.spec.toItemCount, std::int32_t{0}, MAX_ITEMS);
    std::vector<std::int32_t> toAnchors;
    for (std::int32_t j = 0; j < toBound; ++j) {
        if (state.toAnchors.isAnchor[j] != 0) toAnchors.push_back(j + 1);
    }
    std::vector<AnchorPairing> pairings;
    std::size_t rank = 0;
    for (std::int32_t j = 0; j < fromBound; ++j) {
        if (state.fromAnchors.isAnchor[j] == 0) continue;
        AnchorPairing pairing;
        pairing.fromItem = j + 1;
        if (nominal) {
            const std::int32_t paired = state.fromAnchors.pairedToItem[j];
            pairing.paired = true;
            pairing.toItem = paired >= 1 && paired <= toBound ? paired : 0;
        } else if (rank < toAnchors.size()) {
            pairing.paired = true;
            pairing.toItem = toAnchors[rank++];
        }
        pairings.push_back(pairing);
    }
    return pairings;
}

void BuildLinkProblem(const RunState& state, bool withCategories, LinkProblem& problem) {
    problem = LinkProblem{};
    problem.model = ModelOf(state.spec.responseModel);
    problem.iccParameterCount = state.spec.iccParameterCount;
    problem.holdA = problem.model == LinkModel::Dichotomous && state.spec.iccParameterCount == 1;
    problem.heldA = state.outcome.A;
    const std::int32_t n = std::clamp(state.spec.pointCount, std::int32_t{0}, POINT_TABLE_SIZE);
    problem.pointCount = n;
    problem.divisor = state.spec.pointDivisor;
    problem.finite = std::isfinite(problem.divisor) && problem.divisor > 0.0 && n > 0;
    for (std::int32_t i = 0; i < n; ++i) {
        problem.theta.push_back(state.grid.point[i]);
        problem.finite = problem.finite && std::isfinite(problem.theta.back());
    }
    problem.points = ProgressionOf(problem.theta);

    const std::int32_t toBound = std::clamp(state.spec.toItemCount, std::int32_t{0}, MAX_ITEMS);
    std::vector<FromAnchor> pairTo;
    for (const AnchorPairing& pairing : EnumeratePairs(state)) {
        FromAnchor anchor = AnchorOf(state.fromItems, pairing.fromItem);
        problem.finite = problem.finite && AnchorFinite(anchor, problem.model);
        if (pairing.paired) {
            anchor.pair = static_cast<std::int32_t>(pairTo.size());
            FromAnchor to;
            if (pairing.toItem != 0) to = AnchorOf(state.toItems, pairing.toItem);
            to.item = pairing.toItem;
            pairTo.push_back(to);
        }
        problem.fromAnchors.push_back(anchor);
    }
    for (std::int32_t j = 0; j < toBound; ++j) {
        if (state.toAnchors.isAnchor[j] != 0) {
            problem.finite = problem.finite && AnchorFinite(AnchorOf(state.toItems, j + 1), problem.model);
        }
    }
    problem.pairCount = static_cast<std::int32_t>(pairTo.size());
    for (std::int32_t a = 0; a < static_cast<std::int32_t>(problem.fromAnchors.size()); ++a) {
        if (problem.fromAnchors[a].pair >= 0) problem.pairFrom.push_back(a);
    }

    // The TO side, as the run's criterion forms it (criterion/to_side.h), in
    // double: the anchors' expected score, each pair's TO item's score and its
    // category probabilities, with the TO items as stored.
    const bool categories = withCategories || problem.model == LinkModel::Nominal;
    const bool graded = problem.model == LinkModel::Graded;
    problem.toScore.assign(n, 0.0);
    problem.pairToScore.assign(static_cast<std::size_t>(problem.pairCount) * n, 0.0);
    if (categories) {
        problem.pairToCategory.assign(static_cast<std::size_t>(problem.pairCount) * n * MAX_CATEGORIES, 0.0);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const double theta = problem.theta[i];
        if (problem.model != LinkModel::Nominal) problem.toScore[i] = ToAnchorScore(state, theta);
        for (std::int32_t p = 0; p < problem.pairCount; ++p) {
            const std::int32_t j = pairTo[p].item - 1;
            if (j < 0 || j >= toBound) continue;   // paired with nothing: every probability 0
            const std::size_t at = static_cast<std::size_t>(p) * n + i;
            if (problem.model == LinkModel::Nominal) {
                StoredCategoryProbabilities(state.toItems, j, theta, &problem.pairToCategory[at * MAX_CATEGORIES]);
                continue;
            }
            AddStoredScore(state.toItems, j, theta, problem.iccParameterCount, graded, problem.pairToScore[at]);
        }
    }
    if (!categories || problem.model == LinkModel::Nominal) return;
    // Haebara's TO curves: the keyed response, or every graded category.
    CurveScratch scratch;
    for (std::int32_t p = 0; p < problem.pairCount; ++p) {
        ItemOnTo onTo;
        CarryOnto(pairTo[p], 1.0, 0.0, onTo);
        const std::int32_t count = CurvesAlong(problem.model, problem.iccParameterCount, pairTo[p], onTo, problem.theta,
                                               problem.points, false, false, scratch.curves, scratch.values);
        for (std::int32_t i = 0; i < n; ++i) {
            double* row = &problem.pairToCategory[(static_cast<std::size_t>(p) * n + i) * MAX_CATEGORIES];
            for (std::int32_t h = 0; h < count; ++h) row[h] = scratch.curves[i].p[h];
        }
    }
}

void EvaluateTerms(const LinkProblem& problem, LinkCriterion criterion, double A, double K,
                   std::int32_t excludedPair, PointTerms& terms, PairTerms* pairTerms) {
    const std::int32_t n = problem.pointCount;
    terms.Resize(n);
    const std::size_t pairSize = static_cast<std::size_t>(problem.pairCount) * n;
    // Each pair's part as the criterion has it: the expected-score criterion
    // keeps v0 to v2 and the points' t0 to t2, the others v0 to v3, the nominal
    // run criterion also v4, v5 and the points' f3, f4.
    const bool scores = criterion == LinkCriterion::Run && problem.model != LinkModel::Nominal;
    const bool nominalRun = criterion == LinkCriterion::Run && problem.model == LinkModel::Nominal;
    if (pairTerms != nullptr) {
        pairTerms->v0.assign(pairSize, 0.0);
        pairTerms->v1.assign(pairSize, 0.0);
        pairTerms->v2.assign(pairSize, 0.0);
        pairTerms->v3.assign(scores ? 0 : pairSize, 0.0);
        pairTerms->v4.assign(nominalRun ? pairSize : 0, 0.0);
        pairTerms->v5.assign(nominalRun ? pairSize : 0, 0.0);
        pairTerms->f3.assign(nominalRun ? n : 0, 0.0);
        pairTerms->f4.assign(nominalRun ? n : 0, 0.0);
        pairTerms->t0.assign(scores ? n : 0, 0.0);
        pairTerms->t1.assign(scores ? n : 0, 0.0);
        pairTerms->t2.assign(scores ? n : 0, 0.0);
    }
    CurveScratch scratch;
    if (scores) {
        std::vector<double> t(n, 0.0), t1(n, 0.0), t2(n, 0.0);
        AddScoresAlong(problem.model, problem.iccParameterCount, problem.fromAnchors, A, K, problem.theta,
                       problem.points, excludedPair, t.data(), t1.data(), t2.data(), pairTerms, scratch);
        for (std::int32_t i = 0; i < n; ++i) {
            if (pairTerms != nullptr) {
                pairTerms->t0[i] = t[i];
                pairTerms->t1[i] = t1[i];
                pairTerms->t2[i] = t2[i];
            }
            double r = problem.toScore[i];
            if (excludedPair >= 0) r -= problem.pairToScore[static_cast<std::size_t>(excludedPair) * n + i];
            SetScoreTerms(r, t[i], t1[i], t2[i], i, terms);
        }
        return;
    }
    // Sum over pairs and categories of (P_TO - P)^2: with e = P_TO - P,
    // f1 = -2 e P', f2 = 2(P'^2 - e P''), w = 2 P'^2; with each pair's part
    // of the nominal run criterion also f3 = 2(3 P' P'' - e P''') and
    // f4 = 2(3 P''^2 + 4 P' P''' - e P''''), for the jackknife's model.
    const bool higher = pairTerms != nullptr && nominalRun;
    for (std::int32_t p = 0; p < problem.pairCount; ++p) {
        if (p == excludedPair) continue;
        const FromAnchor& anchor = problem.fromAnchors[problem.pairFrom[p]];
        ItemOnTo onTo;
        CarryOnto(anchor, A, K, onTo);
        const std::int32_t count = CurvesAlong(problem.model, problem.iccParameterCount, anchor, onTo, problem.theta,
                                               problem.points, false, true, scratch.curves, scratch.values,
                                               higher ? &scratch.higher : nullptr);
        for (std::int32_t i = 0; i < n; ++i) {
            const ItemCurves& curves = scratch.curves[i];
            const double* to = &problem.pairToCategory[(static_cast<std::size_t>(p) * n + i) * MAX_CATEGORIES];
            const HigherCurves* beyond = higher ? &scratch.higher[i] : nullptr;
            double f = 0.0, f1 = 0.0, f2 = 0.0, w = 0.0;
            for (std::int32_t h = 0; h < count; ++h) {
                const double e = to[h] - curves.p[h];
                AddSquaredDifference(to[h], curves.p[h], f);
                f1 += -2.0 * e * curves.p1[h];
                f2 += 2.0 * (curves.p1[h] * curves.p1[h] - e * curves.p2[h]);
                w += 2.0 * curves.p1[h] * curves.p1[h];
            }
            terms.f[i] += f;
            terms.f1[i] += f1;
            terms.f2[i] += f2;
            terms.w[i] += w;
            if (pairTerms != nullptr) {
                const std::size_t at = static_cast<std::size_t>(p) * n + i;
                pairTerms->v0[at] = f;
                pairTerms->v1[at] = f1;
                pairTerms->v2[at] = f2;
                pairTerms->v3[at] = w;
            }
            if (higher) {
                double f3 = 0.0, f4 = 0.0;
                for (std::int32_t h = 0; h < count; ++h) {
                    const double e = to[h] - curves.p[h];
                    f3 += 2.0 * (3.0 * curves.p1[h] * curves.p2[h] - e * beyond->p3[h]);
                    f4 += 2.0 * (3.0 * curves.p2[h] * curves.p2[h] + 4.0 * curves.p1[h] * beyond->p3[h] -
                                 e * beyond->p4[h]);
                }
                const std::size_t at = static_cast<std::size_t>(p) * n + i;
                pairTerms->v4[at] = f3;
                pairTerms->v5[at] = f4;
                pairTerms->f3[i] += f3;
                pairTerms->f4[i] += f4;
            }
        }
    }
}

void CombineTerms(const LinkProblem& problem, double A, double K, const PointTerms& terms, CriterionLocal& local) {
    local = CriterionLocal{};
    // u = (theta - K)/A: u_A = -u/A, u_K = -1/A, u_AA = 2u/A^2, u_AK = 1/A^2.
    const double uK = -1.0 / A;
    const double uAK = uK * uK;
    for (std::int32_t i = 0; i < problem.pointCount; ++i) {
        const double u = (problem.theta[i] - K) * -uK;
        const double uA = u * uK;
        const double uAA = 2.0 * u * uAK;
        local.value += terms.f[i];
        local.gradient[0] += terms.f1[i] * uA;
        local.gradient[1] += terms.f1[i] * uK;
        local.hessian[0] += terms.f2[i] * uA * uA + terms.f1[i] * uAA;
        local.hessian[1] += terms.f2[i] * uA * uK + terms.f1[i] * uAK;
        local.hessian[2] += terms.f2[i] * uK * uK;
        local.gaussNewton[0] += terms.w[i] * uA * uA;
        local.gaussNewton[1] += terms.w[i] * uA * uK;
        local.gaussNewton[2] += terms.w[i] * uK * uK;
    }
    const double scale = 1.0 / problem.divisor;
    local.value *= scale;
    for (std::int32_t k = 0; k < 3; ++k) {
        local.hessian[k] *= scale;
        local.gaussNewton[k] *= scale;
    }
    local.gradient[0] *= scale;
    local.gradient[1] *= scale;
    if (problem.holdA) {
        local.gradient[0] = 0.0;
    }
}

double RunCriterionValue(const RunState& state, const LinkProblem& problem, double A, double K) {
    const std::int32_t n = problem.pointCount;
    double f;
    if (problem.model == LinkModel::Nominal) {
        // Each FROM anchor's pair by its item index.
        std::int32_t pairOf[MAX_ITEMS];
        std::fill(pairOf, pairOf + MAX_ITEMS, -1);
        for (const FromAnchor& anchor : problem.fromAnchors) pairOf[anchor.item - 1] = anchor.pair;
        f = NominalSquaredDifferences(state, A, K, [&](std::int32_t i, std::int32_t j) {
            return &problem.pairToCategory[(static_cast<std::size_t>(pairOf[j]) * n + i) * MAX_CATEGORIES];
        });
    } else {
        f = ScoreSquaredDifferences(state, A, K, [&](std::int32_t i) { return problem.toScore[i]; });
    }
    return f / problem.divisor;
}

bool BeyondRunCutOff(const LinkProblem& problem, double A, double K) {
    const double logistic = ModelLimits<float>::logisticExponent;
    const double nominal = ModelLimits<float>::nominalExponent;
    for (const FromAnchor& anchor : problem.fromAnchors) {
        ItemOnTo onTo;
        CarryOnto(anchor, A, K, onTo);
        for (double theta : problem.theta) {
            if (problem.model == LinkModel::Nominal) {
                for (std::int32_t h = 0; h < anchor.categoryCount; ++h) {
                    if (std::fabs(onTo.nominalSlope[h] * theta + onTo.intercept[h]) > nominal) return true;
                }
                continue;
            }
            for (std::int32_t k = 0; k < BoundaryCount(anchor); ++k) {
                if (std::fabs(LogisticExponent(theta, onTo.slope, onTo.location[k])) > logistic) return true;
            }
        }
    }
    return false;
}
