// The program's own hypotenuse: exact cases and the edges (zeros, infinities,
// NaN, arguments whose squares overflow or underflow, subnormals), then random
// arguments over the whole range and every ratio, each within a hair over half
// a unit in the last place of a reference in extended precision.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "mathlib/hypotenuse.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double LARGEST = std::numeric_limits<double>::max();
constexpr double TINIEST = std::numeric_limits<double>::denorm_min();

struct Case {
    double x, y, expected;
};

TEST(Hypotenuse, ExactCasesAndEdges) {
    const Case cases[] = {
        {3.0, 4.0, 5.0},
        {-3.0, 4.0, 5.0},
        {4.0, -3.0, 5.0},
        {5.0, 12.0, 13.0},
        {20.0, 21.0, 29.0},
        {0.0, 0.0, 0.0},
        {-0.0, -0.0, 0.0},
        {0.0, -7.5, 7.5},
        {2.0, 0.0, 2.0},
        {1.0, 1.0, 1.4142135623730951},
        // A small one far below the large one leaves the large one.
        {1.0, 0x1p-27, 1.0},
        {1e300, 1e-300, 1e300},
        // Squares that would overflow or underflow.
        {3.0 * 0x1p+700, 4.0 * 0x1p+700, 5.0 * 0x1p+700},
        {1e300, 1e300, 1.4142135623730952e300},
        {3.0 * 0x1p-700, 4.0 * 0x1p-700, 5.0 * 0x1p-700},
        {3.0 * TINIEST, 4.0 * TINIEST, 5.0 * TINIEST},
        {TINIEST, TINIEST, TINIEST},
        {0x1p-1022, 0x1p-1022, 1.4142135623730951 * 0x1p-1022},
        {LARGEST, 1.0, LARGEST},
        {LARGEST, LARGEST, INF},
        {LARGEST / 2.0, LARGEST / 2.0, LARGEST / 2.0 * 1.4142135623730951},
        // Infinities win over NaN.
        {INF, 1.0, INF},
        {-INF, NOT_A_NUMBER, INF},
        {NOT_A_NUMBER, INF, INF},
    };
    for (const Case& c : cases) {
        const double h = Hypotenuse(c.x, c.y);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(h), std::bit_cast<std::uint64_t>(c.expected))
            << "Hypotenuse(" << c.x << ", " << c.y << ") = " << h << ", expected " << c.expected;
    }
    EXPECT_TRUE(std::isnan(Hypotenuse(NOT_A_NUMBER, 1.0)));
    EXPECT_TRUE(std::isnan(Hypotenuse(0.0, NOT_A_NUMBER)));
}

// Random magnitudes over the whole exponent range and random ratios down to
// below the point where the smaller argument stops counting: every result within
// 0.501 units in the last place of sqrt(x^2 + y^2) in extended precision, whose
// own error (about a unit in its 64th bit, 2^-11 of the result's last place)
// fits in that margin. A plain sqrt(x*x + y*y) is beyond it in about one case
// in six.
TEST(Hypotenuse, RandomArgumentsWithinHalfAnUlp) {
    if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no extended precision for the reference";
    std::mt19937_64 random(20261224);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-1000, 1000);
    std::uniform_int_distribution<int> ratioExponent(-30, 0);
    std::int64_t beyond = 0;
    double worst = 0.0;
    for (std::int32_t i = 0; i < 1'000'000; ++i) {
        const double x = std::ldexp(mantissa(random), exponent(random));
        const double y = std::ldexp(x * mantissa(random), ratioExponent(random));
        // Either sign and either order.
        const double a = i % 2 ? x : -x;
        const double b = i % 3 ? y : -y;
        const double h = i % 5 ? Hypotenuse(a, b) : Hypotenuse(b, a);
        // Scaled so that the extended squares neither overflow nor underflow.
        const int shift = std::ilogb(x);
        const long double sx = std::ldexp(static_cast<long double>(x), -shift);
        const long double sy = std::ldexp(static_cast<long double>(y), -shift);
        const long double reference = std::ldexp(std::sqrt(sx * sx + sy * sy), shift);
        const long double ulp = std::ldexp(1.0L, std::ilogb(h) - 52);
        const double error = static_cast<double>(std::fabs(static_cast<long double>(h) - reference) / ulp);
        if (error > worst) worst = error;
        if (error > 0.501) ++beyond;
    }
    EXPECT_EQ(beyond, 0) << "worst error " << worst << " units in the last place";
}

}  // namespace
