// The hypotenuse: a first square root of the rounded sum of squares, then one
// Newton correction h + (x^2 + y^2 - h^2) / (2h) whose residual is computed
// from the exact squares (Dekker's product), which brings the result to the
// correctly rounded one but for values within a hair of a rounding boundary.
#include "mathlib/hypotenuse.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Veltkamp's split: a == high + low exactly, each with at most 26 significant
// bits, for |a| below 2^996 (the product with the splitter stays finite).
constexpr double SPLITTER = 134217729.0;  // 2^27 + 1
// a * a == square + error exactly (Dekker), for a whose square and its error
// are neither overflowing nor subnormal.
void ExactSquare(double a, double& square, double& error) {
    square = a * a;
    const double t = SPLITTER * a;
    const double high = t - (t - a);
    const double low = a - high;
    error = ((high * high - square) + 2.0 * high * low) + low * low;
}

// Beyond these bounds the squares, or their errors, could overflow or become
// subnormal: both arguments are scaled by an exact power of two, and the result
// scaled back.
constexpr double LARGE = 0x1p+500;
constexpr double SMALL = 0x1p-450;
constexpr double SCALE = 0x1p+600;
// small < big * 2^-27: sqrt(big^2 + small^2) = big (1 + d) with d < 2^-55,
// below half a unit in the last place of big, so the result is big.
constexpr double NEGLIGIBLE_RATIO = 0x1p-27;

}  // namespace

double Hypotenuse(double x, double y) {
    x = std::fabs(x);
    y = std::fabs(y);
    if (std::isinf(x) || std::isinf(y)) return std::numeric_limits<double>::infinity();
    if (std::isnan(x) || std::isnan(y)) return x + y;
    double big = std::max(x, y);
    double small = std::min(x, y);
    if (small <= big * NEGLIGIBLE_RATIO) return big;
    // After scaling both lie within 2^-474 ... 2^500 (the ratio bounds the one
    // by the other), where ExactSquare is exact.
    double back = 1.0;
    if (big > LARGE) {
        big /= SCALE;
        small /= SCALE;
        back = SCALE;
    } else if (small < SMALL) {
        big *= SCALE;
        small *= SCALE;
        back = 1.0 / SCALE;
    }
    double bigSquare, bigError, smallSquare, smallError;
    ExactSquare(big, bigSquare, bigError);
    ExactSquare(small, smallSquare, smallError);
    double h = std::sqrt(bigSquare + smallSquare);
    double hSquare, hError;
    ExactSquare(h, hSquare, hError);
    // big^2 + small^2 - h^2; the first difference is exact (hSquare lies
    // between bigSquare and about twice it), the rest are small terms.
    const double residual = (((bigSquare - hSquare) + smallSquare) + (bigError + smallError)) - hError;
    h += residual / (2.0 * h);
    return h * back;
}
