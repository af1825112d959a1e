// IRT true-score equating: each FROM score x is given the theta at which the
// FROM test's characteristic curve (items on the TO scale) equals x, and that
// theta the TO test's expected score.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "equating/equating.h"

namespace {

// A theta solves T(theta) = x when |T(theta) - x| is below this times the FROM
// maximum score.
constexpr double TRUE_SCORE_TOLERANCE = 1e-10;
// Newton-bisection steps for one score; bisection alone narrows the widest
// bracket below to adjacent doubles in fewer.
constexpr std::int32_t MAX_TRUE_SCORE_STEPS = 500;
// Where a crossing of T(theta) = x is looked for: a grid of step SCAN_STEP over
// [-SCAN_INNER, SCAN_INNER], then points doubling outwards to +-2^SCAN_OUTER_POWER,
// far beyond where any item's curve still moves in double precision.
constexpr double SCAN_INNER = 8.0;
constexpr double SCAN_STEP = 0.25;
constexpr std::int32_t SCAN_OUTER_POWER = 40;

// The thetas at which a crossing is looked for, ascending.
std::vector<double> ScanPoints() {
    std::vector<double> points;
    for (std::int32_t k = SCAN_OUTER_POWER; k >= 4; --k) points.push_back(-std::ldexp(1.0, k));
    const auto inner = static_cast<std::int32_t>(std::lround(2.0 * SCAN_INNER / SCAN_STEP));
    for (std::int32_t i = 0; i <= inner; ++i) points.push_back(-SCAN_INNER + i * SCAN_STEP);
    for (std::int32_t k = 4; k <= SCAN_OUTER_POWER; ++k) points.push_back(std::ldexp(1.0, k));
    return points;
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
    const std::vector<double> scan = ScanPoints();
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
        if (x <= fromAsymptotes) {
            // Kolen's rule: 0 ... the FROM asymptote sum onto 0 ... the TO one; with no
            // FROM asymptotes, score 0 onto the TO curve's lower limit.
            result.trueScoreRule[x] = TrueScoreRule::Linear;
            result.trueScore[x] = fromAsymptotes > 0.0 ? x * toAsymptotes / fromAsymptotes : toAsymptotes;
            continue;
        }
        // The first crossing: between two scan points with residuals of opposite
        // signs, any points between them exactly at x. Subtle: a curve whose limit is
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
