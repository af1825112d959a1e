// The exact line search of the minimiser: the criterion along one line, the
// downhill bracketing of a minimum and Brent's method inside the bracket.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "criterion/criterion.h"
#include "minimiser/line_search_internal.h"
#include "minimiser/minimiser.h"
#include "recordio/record_format.h"

namespace {

// The line has room for the two coefficients A and K.
constexpr std::int32_t MAX_LINE_COEFFICIENTS = 2;

// Bracketing: the factor by which successive steps grow, the largest
// magnification allowed for a parabolic step, and the smallest denominator
// allowed in the parabolic step.
constexpr float GOLD = 1.618034f;
constexpr float GLIMIT = 100.0f;
constexpr float TINY = 1.0E-20f;

// Brent's method: the iterations allowed before the pause, the golden-section
// fraction (1 minus the reciprocal of the golden ratio), and an absolute floor
// under the tolerance for a minimum at or near position 0.
constexpr std::int32_t ITMAX = LINE_SEARCH_STEP_LIMIT;
constexpr float CGOLD = 0.381966f;
constexpr float ZEPS = 1.0E-10f;

// Relative tolerance of the line minimum.
constexpr float LINE_TOLERANCE = LINE_SEARCH_TOLERANCE;

// Criterion values already met in the current line search, kept by the exact
// bits of the coefficients they belong to.
constexpr std::int32_t KNOWN_VALUE_COUNT = 8;

struct KnownValue {
    std::uint32_t aBits = 0;
    std::uint32_t kBits = 0;
    float value = 0.0f;
};

// One line of the search: position 0 is origin, position 1 is origin +
// direction, the criterion taken on state.
//
// The run state does not change during a line search, so the criterion is a
// function of the coefficients alone there: coefficients met again (the middle
// of the bracket, where Brent's method starts, or the line's origin, whose value
// the minimiser holds from its gradient call) take the value already known, the
// same bits a new evaluation would give.
struct CriterionLine {
    RunState& state;
    std::int32_t count = 0;
    float origin[MAX_LINE_COEFFICIENTS]{};
    float direction[MAX_LINE_COEFFICIENTS]{};
    KnownValue known[KNOWN_VALUE_COUNT]{};
    std::int32_t knownCount = 0;
    std::int32_t nextKnown = 0;   // the slot the next value takes, the oldest once all are used
};

// magnitude with the sign of signSource: negative when the sign bit of
// signSource is set, so a negative zero counts as negative.
float WithSignOf(float magnitude, float signSource) {
    const float size = std::fabs(magnitude);
    return std::signbit(signSource) ? -size : size;
}

// The coefficient pair made of the first count values (the others 0).
TransformCoefficients CoefficientsOf(const float values[], std::int32_t count) {
    TransformCoefficients coefficients;
    coefficients.A = count > 0 ? values[0] : 0.0f;
    coefficients.K = count > 1 ? values[1] : 0.0f;
    return coefficients;
}

void RememberValue(CriterionLine& line, const TransformCoefficients& coefficients, float value) {
    KnownValue& slot = line.known[line.nextKnown];
    slot.aBits = std::bit_cast<std::uint32_t>(coefficients.A);
    slot.kBits = std::bit_cast<std::uint32_t>(coefficients.K);
    slot.value = value;
    line.nextKnown = (line.nextKnown + 1) % KNOWN_VALUE_COUNT;
    line.knownCount = std::min(line.knownCount + 1, KNOWN_VALUE_COUNT);
}

// The criterion at coefficients on line: the value already known for exactly
// these coefficients, or CriterionValue.
float LineValue(CriterionLine& line, const TransformCoefficients& coefficients) {
    const std::uint32_t aBits = std::bit_cast<std::uint32_t>(coefficients.A);
    const std::uint32_t kBits = std::bit_cast<std::uint32_t>(coefficients.K);
    for (std::int32_t i = 0; i < line.knownCount; ++i) {
        const KnownValue& known = line.known[i];
        if (known.aBits == aBits && known.kBits == kBits) {
            return known.value;
        }
    }
    const float value = CriterionValue(line.state, coefficients);
    RememberValue(line, coefficients, value);
    return value;
}

// The criterion at position x of line.
float LineCriterion(CriterionLine& line, float x) {
    float t[MAX_LINE_COEFFICIENTS]{};
    for (std::int32_t j = 0; j < line.count; ++j) {
        t[j] = line.origin[j] + x * line.direction[j];
    }
    return LineValue(line, CoefficientsOf(t, line.count));
}

// The line search proper, on a line whose known values are set: origin P and
// direction xi.
void SearchLine(CriterionLine& line, float P[], float xi[], std::int32_t n, float& fret) {
    const std::int32_t count = std::clamp(n, 0, MAX_LINE_COEFFICIENTS);
    line.count = count;
    bool zeroDirection = true;
    for (std::int32_t j = 0; j < MAX_LINE_COEFFICIENTS; ++j) {
        line.origin[j] = j < count ? P[j] : 0.0f;
        line.direction[j] = j < count ? xi[j] : 0.0f;
        if (j < count && xi[j] != 0.0f) {
            zeroDirection = false;
        }
    }
    const LineFunction criterion = [&line](float x) { return LineCriterion(line, x); };

    // A zero direction (a zero gradient at the start, as when the FROM anchors
    // already map exactly onto the TO anchors) has no line to search: P stays,
    // the step is zero and fret is the criterion at P.
    if (zeroDirection) {
        for (std::int32_t j = 0; j < count; ++j) {
            xi[j] = 0.0f;
        }
        fret = LineValue(line, CoefficientsOf(P, count));
        return;
    }

    float ax = 0.0f;
    float xx = 1.0f;
    float bx = 2.0f;
    float fa = 0.0f;
    float fx = 0.0f;
    float fb = 0.0f;
    BracketMinimum(ax, xx, bx, fa, fx, fb, criterion);

    // The bracketing stops when a position or value of its bracket is no longer a
    // finite number; there is then no minimum to go to. P stays, the step is zero
    // and fret is the criterion at the unchanged P (the line criterion at 0 is not
    // a number when the direction is not).
    const bool bracketFinite = std::isfinite(ax) && std::isfinite(xx) && std::isfinite(bx) &&
                               std::isfinite(fa) && std::isfinite(fx) && std::isfinite(fb);
    if (!bracketFinite) {
        for (std::int32_t j = 0; j < count; ++j) {
            xi[j] = 0.0f;
        }
        fret = LineValue(line, CoefficientsOf(P, count));
        return;
    }

    float xmin = 0.0f;
    bool limitReached = false;
    fret = BrentMinimise(ax, xx, bx, criterion, LINE_TOLERANCE, xmin, &limitReached);
    if (limitReached) line.state.outcome.lineSearchLimits = line.state.outcome.lineSearchLimits + 1;
    for (std::int32_t j = 0; j < count; ++j) {
        xi[j] = xmin * xi[j];
        P[j] = P[j] + xi[j];
    }
}

}  // namespace

// In/Out: P (n values), moved to the line minimum; xi (n values), the direction
// in and the step taken out. Out: fret, the criterion at the new P. Counts above
// two are taken as two.
void LineMinimise(RunState& state, float P[], float xi[], std::int32_t n, float& fret) {
    CriterionLine line{.state = state};
    SearchLine(line, P, xi, n, fret);
}

void LineMinimiseKnowing(RunState& state, float P[], float xi[], std::int32_t n, float& fret,
                         const TransformCoefficients& knownAt, float knownValue) {
    CriterionLine line{.state = state};
    RememberValue(line, knownAt, knownValue);
    SearchLine(line, P, xi, n, fret);
}

// In: ax, bx, the two starting positions. Out: (ax, bx, cx) with f(bx) below
// f(ax) and f(cx), and fa, fb, fc the values there. The search also stops, with
// the bracket as it stands, when fb and fc cannot be compared or when a position
// or value of the bracket is no longer a finite number; the caller tells this by
// the returned values.
void BracketMinimum(float& ax, float& bx, float& cx, float& fa, float& fb, float& fc,
                    const LineFunction& f) {
    fa = f(ax);
    fb = f(bx);
    // Go downhill from ax to bx.
    if (fb > fa) {
        std::swap(ax, bx);
        std::swap(fa, fb);
    }
    cx = bx + GOLD * (bx - ax);
    fc = f(cx);

    // Subtle: the steps grow by GOLD on a line where f does not fall (a constant
    // f, or a value that is not a number), so without the finiteness test the
    // positions would grow until they overflow.
    while (std::isfinite(ax) && std::isfinite(bx) && std::isfinite(cx) && std::isfinite(fa) &&
           std::isfinite(fb) && std::isfinite(fc) && fb >= fc) {
        // Vertex of the parabola through the three points:
        // u = bx - ((bx - cx) q - (bx - ax) r) / (2 s), s = max(|q - r|, TINY) signed as q - r.
        const float r = (bx - ax) * (fb - fc);
        const float q = (bx - cx) * (fb - fa);
        const float qMinusR = q - r;
        const float s = WithSignOf(std::max(std::fabs(qMinusR), TINY), qMinusR);
        const float numerator = (bx - cx) * q - (bx - ax) * r;
        float u = bx - numerator / (2.0f * s);
        // The farthest position a parabolic step may reach.
        const float ulim = bx + GLIMIT * (cx - bx);
        float fu = 0.0f;

        if ((bx - u) * (u - cx) > 0.0f) {
            // u lies between bx and cx.
            fu = f(u);
            if (fu < fc) {
                // The minimum lies between bx and cx.
                ax = bx;
                bx = u;
                fa = fb;
                fb = fu;
                continue;
            }
            if (fu > fb) {
                // The minimum lies between ax and u.
                cx = u;
                fc = fu;
                continue;
            }
            // The parabolic step did not help: a golden step.
            u = cx + GOLD * (cx - bx);
            fu = f(u);
        } else if ((cx - u) * (u - ulim) > 0.0f) {
            // u lies between cx and its allowed limit.
            fu = f(u);
            if (fu < fc) {
                bx = cx;
                cx = u;
                u = cx + GOLD * (cx - bx);
                fb = fc;
                fc = fu;
                fu = f(u);
            }
        } else if ((u - ulim) * (ulim - cx) >= 0.0f) {
            // u lies at or beyond the limit.
            u = ulim;
            fu = f(u);
        } else {
            u = cx + GOLD * (cx - bx);
            fu = f(u);
        }

        ax = bx;
        bx = cx;
        cx = u;
        fa = fb;
        fb = fc;
        fc = fu;
    }
}

// In: the bracket (ax, bx, cx), bx between ax and cx (either order) with f(bx)
// below both, and the relative tolerance tol. Out: xmin. Returns f(xmin). After
// ITMAX iterations without convergence it pauses the run and returns the best
// point found.
float BrentMinimise(float ax, float bx, float cx, const LineFunction& f, float tol, float& xmin, bool* limitReached) {
    float a = std::min(ax, cx);
    float b = std::max(ax, cx);
    float x = bx;
    float w = bx;
    float v = bx;
    float d = 0.0f;
    float e = 0.0f;
    float fx = f(x);
    float fw = fx;
    float fv = fx;
    float u = 0.0f;
    float fu = 0.0f;

    bool converged = false;
    for (std::int32_t iteration = 1; iteration <= ITMAX; ++iteration) {
        const float xm = 0.5f * (a + b);
        const float tol1 = tol * std::fabs(x) + ZEPS;
        const float tol2 = 2.0f * tol1;

        // Convergence: x lies within tol2 of the middle of a bracket of width 4 tol1.
        if (std::fabs(x - xm) <= tol2 - 0.5f * (b - a)) {
            converged = true;
            break;
        }

        bool goldenStep = true;
        if (std::fabs(e) > tol1) {
            // Parabolic fit through x, w and v.
            const float r = (x - w) * (fx - fv);
            float q = (x - v) * (fx - fw);
            float p = (x - v) * q - (x - w) * r;
            q = 2.0f * (q - r);
            if (q > 0.0f) {
                p = -p;
            }
            q = std::fabs(q);
            const float etemp = e;
            e = d;
            // Rejected when the step p / q would leave the bracket or would not be
            // shorter than half the step before last; a comparison with a value
            // that is not a number does not reject it.
            const bool rejected = p >= q * (b - x) || p <= q * (a - x) || std::fabs(p) >= std::fabs(0.5f * q * etemp);
            if (!rejected) {
                d = p / q;
                u = x + d;
                if (u - a < tol2 || b - u < tol2) {
                    d = WithSignOf(tol1, xm - x);
                }
                goldenStep = false;
            }
        }
        if (goldenStep) {
            e = x >= xm ? a - x : b - x;
            d = CGOLD * e;
        }
        // f is never evaluated closer than tol1 to x.
        u = std::fabs(d) >= tol1 ? x + d : x + WithSignOf(tol1, d);
        fu = f(u);

        if (fu <= fx) {
            if (u >= x) {
                a = x;
            } else {
                b = x;
            }
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            if (u < x) {
                a = u;
            } else {
                b = u;
            }
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }

    if (!converged) {
        if (limitReached != nullptr) *limitReached = true;
        PauseRun("Brent exceed maximum iterations.");
    }
    xmin = x;
    return fx;
}
