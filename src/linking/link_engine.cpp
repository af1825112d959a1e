// The analysis of a mixed-format link around the chosen criterion's minimum,
// written into the analysis record: identification, the jackknife over anchor
// pairs, the check for other minima, the setting and anchors as the record
// shows them, the summary and the curves of the picture.
#include <algorithm>
#include <cmath>

#include "linking/drift_test.h"
#include "linking/estimation_errors.h"
#include "linking/link_policy.h"
#include "linking/mixed_link.h"
#include "linking/pair_marking.h"
#include "linking/wald_drift.h"

namespace {

// Identification at the start: the criterion must change by more than this
// fraction of itself when A or K moves by NEIGHBOURHOOD (relative to
// max(1, |A|), max(1, |K|)).
constexpr double NEIGHBOURHOOD = 1e-3;
constexpr double FLAT_CHANGE = 1e-14;

// The picture's curves: theta from -4 to 4 in steps of 0.05.
constexpr double PICTURE_LOW = -4.0;
constexpr double PICTURE_HIGH = 4.0;

// Why A and K are not identified by method's criterion before it is
// minimised, or "": fewer than IDENTIFYING_POINTS weighted ability points on
// every scale of the criterion, or a criterion that does not change (beyond
// its rounding) when A or K moves a little from the start.
std::string NotIdentifiedAtStart(const PreparedLink& link, CurveCriterion method, double A, double K) {
    std::int32_t points = 0;
    for (const LinkDirection& direction : link.directions) {
        std::int32_t weighted = 0;
        for (double w : direction.weight) weighted += w > 0.0 ? 1 : 0;
        points = std::max(points, weighted);
    }
    if (points < IDENTIFYING_POINTS) {
        return "A and K are not identified: fewer than three ability points with weight cannot tell them apart";
    }
    const double at = LinkCriterionValue(link, method, A, K, -1);
    const auto changes = [&](double dA, double dK) {
        for (const double sign : {-1.0, 1.0}) {
            const double moved = LinkCriterionValue(link, method, A + sign * dA, K + sign * dK, -1);
            if (!(std::fabs(moved - at) <= FLAT_CHANGE * std::fabs(at))) return true;
        }
        return false;
    };
    const double dA = NEIGHBOURHOOD * std::max(1.0, std::fabs(A));
    const double dK = NEIGHBOURHOOD * std::max(1.0, std::fabs(K));
    if (!link.fixA && !changes(std::min(dA, 0.5 * A), 0.0)) {
        return "A and K are not identified: the criterion does not change with A near the start";
    }
    if (!changes(0.0, dK)) return "A and K are not identified: the criterion does not change with K near the start";
    return "";
}

bool Finite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Why the problem poses no link that can be computed, or "": the way in's
// reason, no pairs, a parameter, point or weight that is not a finite number,
// or a start that is not one with A above 0.
std::string NotLinkable(const MixedLinkProblem& problem, const CoefficientEstimate& start) {
    if (!problem.unlinkable.empty()) return problem.unlinkable;
    if (problem.fromAnchors.empty()) return "there are no anchor pairs";
    bool finite = Finite(problem.toGrid.theta) && Finite(problem.toGrid.weight) &&
                  (!problem.symmetric || (Finite(problem.fromGrid.theta) && Finite(problem.fromGrid.weight))) &&
                  std::isfinite(problem.divisor) && !problem.toGrid.theta.empty();
    for (const auto* items : {&problem.fromAnchors, &problem.toAnchors, &problem.unpairedFrom, &problem.unpairedTo}) {
        for (const MixedItem& item : *items) {
            finite = finite && std::isfinite(item.D) && std::isfinite(item.a) && std::isfinite(item.c) &&
                     Finite(item.b) && Finite(item.slopes) && Finite(item.intercepts);
        }
    }
    if (!finite) return "an anchor parameter, an ability point or the number of points is not a finite number";
    if (!std::isfinite(start.A) || !std::isfinite(start.K) || !(start.A > 0.0)) {
        return problem.run ? "the run's A or K is not a finite number with A above 0"
                           : "the start is not a finite number with A above 0";
    }
    return "";
}

// True when the curvature h (AA, AK, KK) tells A and K apart (with A held,
// K alone).
bool Identifying(const double* h, bool holdA) {
    if (holdA) return h[2] > 0.0;
    return h[0] > 0.0 && h[2] > 0.0 && h[0] * h[2] - h[1] * h[1] > SINGULAR_DETERMINANT * h[0] * h[2];
}

MethodResult AsMethod(const MixedMinimum& minimum) {
    MethodResult method;
    method.defined = minimum.converged;
    method.whyNot = minimum.whyNot;
    method.estimate = {minimum.A, minimum.K, minimum.value};
    method.iterations = minimum.iterations;
    return method;
}

// The jackknife over anchor pairs (Out: record.jackknife and each pair's
// leave-one-out estimate, change and statistics): each leave-one-out minimum
// exactly, from the minimum with every pair moved by its criterion's Newton
// step.
void Jackknife(const PreparedLink& link, CurveCriterion chosen, const CoefficientEstimate& best, LinkAnalysis& record,
               std::int64_t& evaluations) {
    JackknifeResult& jackknife = record.jackknife;
    jackknife.n = link.pairCount;
    if (link.pairCount < JACKKNIFE_MINIMUM_PAIRS) {
        jackknife.whyNot = "it needs at least three anchor pairs, and there are " + std::to_string(link.pairCount);
        return;
    }
    // Each leave-one-out minimisation starts where the Newton step of its
    // criterion at the minimum with every pair points.
    std::vector<double> stepA, stepK;
    LeaveOutNewtonSteps(link, chosen, best.A, best.K, stepA, stepK);
    ++evaluations;
    std::vector<MixedMinimum> leftOut;
    evaluations += LeaveOutMinima(link, chosen, best.A, best.K, stepA, stepK, leftOut);
    std::vector<double> As, Ks;
    for (std::int32_t p = 0; p < link.pairCount; ++p) {
        const MixedMinimum& out = leftOut[static_cast<std::size_t>(p)];
        if (!out.converged && jackknife.whyNot.empty()) {
            jackknife.whyNot = "no stationary point without pair " + std::to_string(p + 1);
        }
        AnchorPair& pair = record.pairs[p];
        pair.leaveOutA = out.A;
        pair.leaveOutK = out.K;
        pair.changeA = out.A - best.A;
        pair.changeK = out.K - best.K;
        As.push_back(out.A);
        Ks.push_back(out.K);
    }
    if (!jackknife.whyNot.empty()) return;
    jackknife.defined = true;
    jackknife.seA = JackknifeStandardError(As);
    jackknife.seK = JackknifeStandardError(Ks);
    // With A held, its changes are all 0 and tell nothing.
    if (!link.fixA) InfluenceOfAnchorPairs(record.pairs, true);
    InfluenceOfAnchorPairs(record.pairs, false);
}

// True when some FROM anchor's exponent at some TO point passes the run's
// cut-offs (where the problem has them) at the estimate.
bool BeyondCutOff(const MixedLinkProblem& problem, const CoefficientEstimate& at) {
    if (!(problem.logisticCutOff > 0.0)) return false;
    for (const auto* items : {&problem.fromAnchors, &problem.unpairedFrom}) {
        for (const MixedItem& item : *items) {
            const MixedItem carried = CarriedOnto(item, at.A, at.K);
            for (const double theta : problem.toGrid.theta) {
                if (carried.model == ItemModel::NRM) {
                    for (std::size_t h = 0; h < carried.slopes.size(); ++h) {
                        const double z = carried.slopes[h] * theta + carried.intercepts[h];
                        if (std::fabs(z) > problem.nominalCutOff) return true;
                    }
                    continue;
                }
                for (const double b : carried.b) {
                    if (std::fabs(carried.D * carried.a * (theta - b)) > problem.logisticCutOff) return true;
                }
            }
        }
    }
    return false;
}

// A minimisation that ended at the known minimum `minimum`, the first.
MixedMinimum CapturedBy(const MethodResult& minimum) {
    MixedMinimum captured;
    captured.converged = true;
    captured.reachedMinimum = 0;
    captured.A = minimum.estimate.A;
    captured.K = minimum.estimate.K;
    captured.value = minimum.estimate.criterion;
    return captured;
}

// Other minima of the chosen criterion (Out: record.stability): from the
// link's start, the moment methods' constants, the identity and the spread
// around the minimum; the distinct minima found, lowest first.
void OtherMinima(const MixedLinkProblem& problem, const PreparedLink& link, CurveCriterion chosen,
                 const MethodResult& best,
                 const CoefficientEstimate& start, LinkAnalysis& record, std::int64_t& evaluations) {
    StabilityResult& stability = record.stability;
    stability.done = true;
    std::vector<StabilityStart> starts = {{"the link's start", start, {}, false, ""}};
    if (!problem.checkStartLabel.empty()) {
        starts.front() = {problem.checkStartLabel, {problem.checkStartA, problem.checkStartK, NOT_A_NUMBER}, {}, false, ""};
    }
    for (const LinkMethod method : {LinkMethod::MeanMean, LinkMethod::MeanSigma}) {
        const MethodResult& moment = Method(record, method);
        if (moment.defined) starts.push_back({LinkMethodName(method), moment.estimate, {}, false, ""});
    }
    starts.push_back({"the identity", {1.0, 0.0, NOT_A_NUMBER}, {}, false, ""});
    for (const double factor : SPREAD_A) {
        for (const double shift : SPREAD_K) {
            if (factor == 1.0 && shift == 0.0) continue;
            starts.push_back(
                {"around the solution", {best.estimate.A * factor, best.estimate.K + shift, NOT_A_NUMBER}, {}, false, ""});
        }
    }
    std::vector<MethodResult> minima = {best};
    const auto near = [](double A, double K, const CoefficientEstimate& other, double tolerance) {
        return WithinRelative(A, other.A, tolerance) && WithinRelative(K, other.K, tolerance);
    };
    for (StabilityStart& entry : starts) {
        if (link.fixA) entry.start.A = link.heldA;
        entry.start.criterion = NOT_A_NUMBER;
        const bool seen = std::any_of(stability.starts.begin(), stability.starts.end(), [&](const StabilityStart& other) {
            return near(entry.start.A, entry.start.K, other.start, SAME_START);
        });
        if (seen) continue;   // the same start adds nothing
        std::vector<CoefficientEstimate> known;
        for (const MethodResult& minimum : minima) known.push_back(minimum.estimate);
        // From the carrier's own start, with no other minimum known, the
        // minimisation takes the carrier's path, and the carrier's minimum
        // captures it on the way.
        const bool carriersStart = minima.size() == 1 && entry.start.A == start.A && entry.start.K == start.K;
        const MixedMinimum found = carriersStart ? CapturedBy(best)
                                                 : MinimiseMixed(link, chosen, -1, entry.start.A, entry.start.K, true, &known);
        evaluations += found.evaluations;
        entry.minimum = found.converged;
        entry.reached = {found.A, found.K, found.value};
        entry.whyNot = found.whyNot;
        stability.starts.push_back(entry);
        if (!found.converged || found.reachedMinimum >= 0) continue;
        const bool seenMinimum = std::any_of(minima.begin(), minima.end(), [&](const MethodResult& other) {
            return near(found.A, found.K, other.estimate, SAME_MINIMUM);
        });
        if (!seenMinimum) minima.push_back(AsMethod(found));
    }
    std::sort(minima.begin(), minima.end(), [](const MethodResult& x, const MethodResult& y) {
        return x.estimate.criterion < y.estimate.criterion;
    });
    for (MethodResult& minimum : minima) minimum.beyondRunCutOff = BeyondCutOff(problem, minimum.estimate);
    stability.minima = minima;
    stability.runIsLowest = best.estimate.criterion <= minima.front().estimate.criterion * (1.0 + LOWER_MARGIN);
}

// The expected score of items carried by (A, K) at each theta, added to curve
// (In/Out); polytomous categories scored 1 to m where scoredFromOne. The
// exponentials advance along the points where they are even.
void AddScoreCurve(const std::vector<MixedItem>& items, double A, double K, bool scoredFromOne,
                   const std::vector<double>& thetas, std::vector<double>& curve) {
    const PointProgression points = ProgressionOf(thetas);
    const std::int32_t n = static_cast<std::int32_t>(thetas.size());
    std::vector<double> p, e, work;
    for (const MixedItem& item : items) {
        const std::int32_t m = CategoryCount(item);
        if (m == 0) continue;   // compared with nothing
        const MixedItem carried = CarriedOnto(item, A, K);
        const std::size_t count = static_cast<std::size_t>(ExponentialCount(carried));
        const double offset = scoredFromOne && !IsDichotomous(item.model) ? 1.0 : 0.0;
        p.resize(static_cast<std::size_t>(m));
        e.resize(count * thetas.size());
        work.resize(4 * count);
        ExponentialsAlong(carried, points, thetas.data(), n, 1.0, 0.0, e.data(), work.data());
        for (std::size_t i = 0; i < thetas.size(); ++i) {
            ProbabilitiesFromExponentials(carried, &e[i * count], p.data());
            double score = offset;
            for (std::int32_t h = 1; h < m; ++h) score += h * p[h];
            curve[i] += score;
        }
    }
}

// The anchors' expected score on the TO scale, the paired and those in no pair.
std::vector<double> ScoreCurve(const MixedLinkProblem& problem, bool from, double A, double K,
                               const std::vector<double>& thetas) {
    std::vector<double> curve(thetas.size(), 0.0);
    AddScoreCurve(from ? problem.fromAnchors : problem.toAnchors, A, K, problem.scoredFromOne, thetas, curve);
    AddScoreCurve(from ? problem.unpairedFrom : problem.unpairedTo, A, K, problem.scoredFromOne, thetas, curve);
    return curve;
}

// The anchors' expected scores on the TO scale before and after the link.
void FillCurves(const MixedLinkProblem& problem, double A, double K, LinkCurves& curves) {
    if (!problem.withCurves) return;
    curves.present = true;
    curves.A = A;
    curves.K = K;
    for (std::int32_t i = 0; i < CURVE_POINT_COUNT; ++i) {
        curves.theta.push_back(PICTURE_LOW + (PICTURE_HIGH - PICTURE_LOW) * i / (CURVE_POINT_COUNT - 1));
    }
    curves.to = ScoreCurve(problem, false, 1.0, 0.0, curves.theta);
    curves.fromBefore = ScoreCurve(problem, true, 1.0, 0.0, curves.theta);
    if (std::isfinite(A) && std::isfinite(K) && A != 0.0) curves.fromAfter = ScoreCurve(problem, true, A, K, curves.theta);
}

// A link that gives no A and K (Out: the record says why wherever it has no
// finding).
bool Failed(const MixedLinkProblem& problem, LinkAnalysis& record, const std::string& whyNot) {
    for (const LinkMethod method : {LinkMethod::Haebara, LinkMethod::StockingLord}) {
        MethodResult& result = Method(record, method);
        if (!result.defined && result.whyNot.empty()) result.whyNot = whyNot;
    }
    record.jackknife.n = static_cast<std::int32_t>(record.pairs.size());
    if (record.jackknife.whyNot.empty()) record.jackknife.whyNot = whyNot;
    SummariseFailedLink(record, whyNot);
    // A restated run has its own result, which its picture shows.
    if (problem.run) FillCurves(problem, problem.run->result.A, problem.run->result.K, record.curves);
    return false;
}

}  // namespace

bool AnalyseMixedLink(const MixedLinkProblem& problem, LinkAnalysis& record, std::int64_t* evaluations) {
    record = LinkAnalysis{};
    // Until the link gives A and K, nothing can be tested for drift.
    record.drift.request = problem.drift;
    record.drift.whyNot = "the link gives no A and K";
    std::int64_t counted = 0;
    PreparedLink link;
    PrepareLink(problem, link);
    const CurveCriterion chosen = problem.criterion;
    MethodResult& meanMean = Method(record, LinkMethod::MeanMean);
    MethodResult& meanSigma = Method(record, LinkMethod::MeanSigma);
    MomentMethods(link, meanMean, meanSigma);
    CoefficientEstimate start{1.0, 0.0, NOT_A_NUMBER};
    std::string startRule = "A = 1, K = 0 (mean/sigma not defined)";
    if (problem.startGiven) {
        start = {problem.startA, problem.startK, NOT_A_NUMBER};
        startRule = "as given";
    } else if (meanSigma.defined) {
        start = {meanSigma.estimate.A, meanSigma.estimate.K, NOT_A_NUMBER};
        startRule = "the mean/sigma constants";
    }
    if (problem.fixA) start.A = problem.heldA;
    DescribeLinkSetting(problem, startRule, record);
    const std::string notLinkable = NotLinkable(problem, start);
    if (!notLinkable.empty()) return Failed(problem, record, notLinkable);
    const std::string notIdentified = NotIdentifiedAtStart(link, chosen, start.A, start.K);
    if (!notIdentified.empty()) {
        record.summary.identified = false;
        return Failed(problem, record, notIdentified);
    }
    MixedMinimum carrier;
    for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
        if (method == CurveCriterion::StockingLord && !problem.stockingLordWhyNot.empty()) {
            Method(record, LinkMethod::StockingLord).whyNot = problem.stockingLordWhyNot;
            continue;
        }
        const MixedMinimum minimum = MinimiseMixed(link, method, -1, start.A, start.K);
        if (method == chosen) carrier = minimum;
        counted += minimum.evaluations;
        Method(record, method == CurveCriterion::Haebara ? LinkMethod::Haebara : LinkMethod::StockingLord) =
            AsMethod(minimum);
    }
    Method(record, record.setting.criterion).beyondRunCutOff = BeyondCutOff(problem, Refined(record).estimate);
    const MethodResult& best = Refined(record);
    if (evaluations != nullptr) *evaluations = counted;
    if (!best.defined) return Failed(problem, record, best.whyNot);
    // Identified at the minimum: both its Hessian and the curvature of the
    // squared residuals (which a perfect fit leaves as the whole Hessian) tell
    // A and K apart (as the minimisation's last evaluation gives them).
    if (!Identifying(carrier.hessian, link.fixA) || !Identifying(carrier.gaussNewton, link.fixA)) {
        record.summary.identified = false;
        return Failed(problem, record, "A and K are not identified: the criterion is flat in some direction at its minimum "
                              "(its Hessian is singular)");
    }
    Jackknife(link, chosen, best.estimate, record, counted);
    PairShares(link, chosen, best.estimate.A, best.estimate.K, record.pairs);
    ++counted;
    OtherMinima(problem, link, chosen, best, start, record, counted);
    // The Wald test takes the covariances of the item estimates through the
    // derivatives of the chosen criterion's minimum.
    const WaldStatistics wald = [&](DriftRound& round) {
        WaldDriftStatistics(problem, chosen, best.estimate.A, best.estimate.K, round);
    };
    TestRecordDrift(record, problem.drift, problem.driftRounds, &wald);
    SummariseLink(record);
    EstimationStandardErrors(problem, record);
    FillCurves(problem, best.estimate.A, best.estimate.K, record.curves);
    if (evaluations != nullptr) *evaluations = counted;
    return true;
}
