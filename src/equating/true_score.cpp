// IRT true-score equating: each score x of one test is given the theta at which
// its characteristic curve (items on the TO scale) equals x, and that theta the
// other test's expected score. Written for FROM scores onto TO; the roles swap
// for TO scores onto FROM.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <utility>
#include <vector>

#include "equating/equating.h"

namespace {

// A theta solves T(theta) = x when |T(theta) - x| is below this times the FROM
// maximum score.
constexpr double TRUE_SCORE_TOLERANCE = 1e-10;
// A score is at or below the sum of the FROM asymptotes when it exceeds the sum
// by at most this times the FROM maximum score: ten c of 0.2 sum to just below 2
// in double precision, and 2 is meant.
constexpr double ASYMPTOTE_SUM_TOLERANCE = 1e-9;
// Newton-bisection steps for one score; bisection alone narrows the widest
// bracket below to adjacent doubles in fewer.
constexpr std::int32_t MAX_TRUE_SCORE_STEPS = 500;
// Where a crossing of T(theta) = x is looked for: a grid of step SCAN_STEP over
// [-SCAN_INNER, SCAN_INNER], then points doubling outwards from 2^4 until they
// pass every place where an item's curve still moves (at least to 2^SCAN_OUTER_POWER).
constexpr double SCAN_INNER = 8.0;
constexpr double SCAN_STEP = 0.25;
constexpr std::int32_t SCAN_OUTER_POWER = 40;
// Around each place where an item's curve turns (a location, a boundary, a step,
// or where two nominal categories' lines cross), points at these multiples of
// 1 / (the item's rate of change there) on either side: beyond the last, the
// item's curve is within exp(-32) of where it goes.
constexpr double KNOT_OFFSETS[] = {1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0};
// Bisection steps that find where the curve's slope changes sign between two
// scan points; fewer than enough to reach adjacent doubles over any bracket.
constexpr std::int32_t MAX_TURN_STEPS = 2100;

// A place where an item's curve turns, and how fast it turns there.
struct Knot {
    double theta;
    double rate;
};

// The places where each item's curve turns.
std::vector<Knot> Knots(const std::vector<MixedItem>& items) {
    std::vector<Knot> knots;
    for (const MixedItem& item : items) {
        if (item.model == ItemModel::NRM) {
            // Categories h and k change places where a_h theta + c_h = a_k theta + c_k.
            for (std::size_t h = 0; h < item.slopes.size(); ++h) {
                for (std::size_t k = h + 1; k < item.slopes.size(); ++k) {
                    const double rate = std::fabs(item.slopes[h] - item.slopes[k]);
                    if (rate == 0.0) continue;
                    knots.push_back({(item.intercepts[k] - item.intercepts[h]) / (item.slopes[h] - item.slopes[k]),
                                     rate});
                }
            }
            continue;
        }
        const double rate = std::fabs(item.D * item.a);
        if (rate == 0.0) continue;
        for (double location : item.b) knots.push_back({location, rate});
    }
    return knots;
}

// Whether the test's curve cannot fall: every slope D a at or above 0, and the
// slopes of each nominal item in the order of its category scores (then the
// item's score distribution rises with theta in the likelihood-ratio order).
bool CurveNeverFalls(const std::vector<MixedItem>& items) {
    for (const MixedItem& item : items) {
        if (item.model != ItemModel::NRM) {
            if (item.D * item.a < 0.0) return false;
            continue;
        }
        for (std::size_t h = 1; h < item.slopes.size(); ++h) {
            if (item.slopes[h] < item.slopes[h - 1]) return false;
        }
    }
    return true;
}

// The thetas at which a crossing is looked for, ascending: the fixed grid and
// doubling points out past every knot's farthest point; where the curve can
// fall, also the points around every knot.
std::vector<double> ScanPoints(const std::vector<Knot>& knots, bool aroundKnots) {
    std::vector<double> points;
    double farthest = 0.0;
    for (const Knot& knot : knots) {
        const double reach = std::fabs(knot.theta) + KNOT_OFFSETS[std::size(KNOT_OFFSETS) - 1] / knot.rate;
        if (std::isfinite(reach)) farthest = std::max(farthest, reach);
    }
    std::int32_t outer = SCAN_OUTER_POWER;
    while (outer < 1023 && std::ldexp(1.0, outer) < farthest) ++outer;
    for (std::int32_t k = outer; k >= 4; --k) points.push_back(-std::ldexp(1.0, k));
    const auto inner = static_cast<std::int32_t>(std::lround(2.0 * SCAN_INNER / SCAN_STEP));
    for (std::int32_t i = 0; i <= inner; ++i) points.push_back(-SCAN_INNER + i * SCAN_STEP);
    for (std::int32_t k = 4; k <= outer; ++k) points.push_back(std::ldexp(1.0, k));
    if (!aroundKnots) return points;
    for (const Knot& knot : knots) {
        if (!std::isfinite(knot.theta)) continue;
        points.push_back(knot.theta);
        for (double offset : KNOT_OFFSETS) {
            for (double point : {knot.theta - offset / knot.rate, knot.theta + offset / knot.rate}) {
                if (std::isfinite(point)) points.push_back(point);
            }
        }
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

double Slope(const std::vector<MixedItem>& items, double theta) {
    double score = 0.0, slope = 0.0;
    TestExpectedScore(items, theta, score, slope);
    return slope;
}

// The points where the curve's slope changes sign between two neighbours of
// points, added to points in their place: between two neighbouring points the
// curve then rises or falls throughout, and crosses a score at most once.
// In/Out: points.
void AddTurningPoints(const std::vector<MixedItem>& items, std::vector<double>& points) {
    std::vector<double> slopes;
    for (double theta : points) slopes.push_back(Slope(items, theta));
    std::vector<double> turns;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (!((slopes[i] > 0.0 && slopes[i + 1] < 0.0) || (slopes[i] < 0.0 && slopes[i + 1] > 0.0))) continue;
        double low = points[i], high = points[i + 1];
        const bool risingAtLow = slopes[i] > 0.0;
        for (std::int32_t step = 0; step < MAX_TURN_STEPS; ++step) {
            const double middle = 0.5 * (low + high);
            if (middle == low || middle == high) break;   // adjacent doubles
            const double slope = Slope(items, middle);
            if (slope == 0.0) {
                low = high = middle;
                break;
            }
            ((slope > 0.0) == risingAtLow ? low : high) = middle;
        }
        turns.push_back(0.5 * (low + high));
    }
    points.insert(points.end(), turns.begin(), turns.end());
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
}

double Score(const std::vector<MixedItem>& items, double theta) {
    double score = 0.0, slope = 0.0;
    TestExpectedScore(items, theta, score, slope);
    return score;
}

// The theta in the bracket [low, high] (T - x of opposite signs at the two ends,
// below x at low when rising) where T(theta) = x, by Newton steps kept inside the
// bracket, bisecting where a step would leave it.
double SolveInBracket(const std::vector<MixedItem>& items, double x, double low, double high, bool rising,
                      double tolerance) {
    // Orient the bracket so that T - x < 0 at below and > 0 at above.
    double below = low, above = high;
    if (!rising) std::swap(below, above);
    double theta = 0.5 * (below + above);
    for (std::int32_t step = 0; step < MAX_TRUE_SCORE_STEPS; ++step) {
        double score = 0.0, slope = 0.0;
        TestExpectedScore(items, theta, score, slope);
        const double residual = score - x;
        if (std::fabs(residual) < tolerance) break;     // converged: the curve is at x
        (residual < 0.0 ? below : above) = theta;
        const double newton = theta - residual / slope;
        const bool inside = slope != 0.0 && std::isfinite(newton) &&
                            (newton - below) * (newton - above) < 0.0;
        const double next = inside ? newton : 0.5 * (below + above);
        if (next == below || next == above) break;      // converged: the bracket is two adjacent doubles
        theta = next;
    }
    return theta;
}

}  // namespace

void EquateTrueScores(const std::vector<MixedItem>& carriedFrom, const std::vector<MixedItem>& toItems,
                      EquatingResult& result) {
    const std::int32_t maximum = MaximumScore(carriedFrom);
    const double fromAsymptotes = AsymptoteSum(carriedFrom);
    const double toAsymptotes = AsymptoteSum(toItems);
    const double tolerance = TRUE_SCORE_TOLERANCE * maximum;
    const bool neverFalls = CurveNeverFalls(carriedFrom);
    std::vector<double> scan = ScanPoints(Knots(carriedFrom), !neverFalls);
    if (!neverFalls) AddTurningPoints(carriedFrom, scan);
    std::vector<double> scanScores;
    for (double theta : scan) scanScores.push_back(Score(carriedFrom, theta));

    result.trueScoreRule.assign(static_cast<std::size_t>(maximum) + 1, TrueScoreRule::Unreachable);
    result.theta.assign(static_cast<std::size_t>(maximum) + 1, NAN);
    result.trueScore.assign(static_cast<std::size_t>(maximum) + 1, NAN);
    for (std::int32_t x = 0; x <= maximum; ++x) {
        if (x == maximum) {
            result.trueScoreRule[x] = TrueScoreRule::Maximum;
            result.trueScore[x] = MaximumScore(toItems);
            continue;
        }
        if (x <= fromAsymptotes + ASYMPTOTE_SUM_TOLERANCE * maximum) {
            // Kolen's rule: 0 ... the FROM asymptote sum onto 0 ... the TO one; with no
            // FROM asymptotes, score 0 onto the TO curve's lower limit.
            result.trueScoreRule[x] = TrueScoreRule::Linear;
            result.trueScore[x] = fromAsymptotes > 0.0 ? x * toAsymptotes / fromAsymptotes : toAsymptotes;
            continue;
        }
        // The lowest crossing: between the first two scan points with residuals of
        // opposite signs, any points between them exactly at x. Subtle: a curve whose limit is
        // x equals it in double precision far out, without crossing; that is no theta.
        std::size_t last = 0;   // the latest scan point with a nonzero residual
        bool seen = false;
        for (std::size_t i = 0; i < scan.size(); ++i) {
            const double residual = scanScores[i] - x;
            if (residual == 0.0) continue;
            if (seen && (scanScores[last] - x < 0.0) != (residual < 0.0)) {
                const double theta = SolveInBracket(carriedFrom, x, scan[last], scan[i], residual > 0.0, tolerance);
                result.trueScoreRule[x] = TrueScoreRule::Theta;
                result.theta[x] = theta;
                result.trueScore[x] = Score(toItems, theta);
                break;
            }
            last = i;
            seen = true;
        }
    }
}
