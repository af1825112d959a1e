// Bracketing and Brent's method on plain functions of one real.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "minimiser/minimiser.h"
#include "recordio/record_format.h"

namespace {

constexpr float GOLD = 1.618034f;

std::int32_t evaluations = 0;

float NearHalf(float x) {
    ++evaluations;
    const float d = x - 0.5f;
    return d * d;
}
float NearTen(float x) {
    ++evaluations;
    const float d = x - 10.0f;
    return d * d;
}
float NearMinusThree(float x) {
    ++evaluations;
    const float d = x + 3.0f;
    return d * d;
}
// Falls towards position 0 at the end of the bracket: every parabolic fit has
// q = 0 and is rejected, so Brent's method moves by golden-section steps only and
// needs about 120 of them (a factor 0.618 each) to shrink a bracket of 2E15 to
// about 4E-10.
float Rising(float x) {
    ++evaluations;
    return x;
}
float Constant(float) {
    ++evaluations;
    return 1.0f;
}
float NotANumber(float x) {
    ++evaluations;
    return x == 0.0f ? 1.0f : std::nanf("");
}

struct QuadraticCase {
    const char* name;
    LineFunction f;
    float minimum;
    float expectedAx;            // ax after bracketing, exactly
    std::int32_t evaluations;    // of the bracketing
};

}  // namespace

TEST(LineSearch, QuadraticsAreBracketedAndMinimised) {
    const QuadraticCase cases[] = {
        // fa = fb = 0.25: no exchange, and fc > fb, so the loop is not entered.
        {"(x-0.5)^2", NearHalf, 0.5f, 0.0f, 3},
        // One parabolic extrapolation reaches 10, then a golden step beyond it.
        {"(x-10)^2", NearTen, 10.0f, 1.0f + GOLD, 5},
        // fb > fa: the start positions are exchanged and the search runs from 1
        // through 0 towards negative positions.
        {"(x+3)^2", NearMinusThree, -3.0f, -GOLD, 5},
    };
    for (const QuadraticCase& c : cases) {
        SCOPED_TRACE(c.name);
        float ax = 0.0f;
        float bx = 1.0f;
        float cx = 2.0f;
        float fa = 0.0f;
        float fb = 0.0f;
        float fc = 0.0f;
        evaluations = 0;
        BracketMinimum(ax, bx, cx, fa, fb, fc, c.f);
        EXPECT_EQ(ax, c.expectedAx);
        EXPECT_EQ(evaluations, c.evaluations);
        EXPECT_EQ(fa, c.f(ax));
        EXPECT_EQ(fb, c.f(bx));
        EXPECT_EQ(fc, c.f(cx));
        EXPECT_LE(fb, fa);
        EXPECT_LT(fb, fc);
        EXPECT_GT((bx - ax) * (cx - bx), 0.0f) << "bx lies between ax and cx";
        EXPECT_GT((c.minimum - ax) * (cx - c.minimum), 0.0f) << "the minimum lies inside the bracket";

        float xmin = 0.0f;
        evaluations = 0;
        const float value = BrentMinimise(ax, bx, cx, c.f, 1.0E-4f, xmin);
        EXPECT_NEAR(xmin, c.minimum, 2.0f * (1.0E-4f * std::fabs(c.minimum) + 1.0E-10f));
        EXPECT_EQ(value, c.f(xmin));
        EXPECT_LE(value, 1.0E-6f);
        EXPECT_LE(evaluations, 101);
    }
}

TEST(LineSearch, HalfIsBracketedWithoutTheLoop) {
    float ax = 0.0f;
    float bx = 1.0f;
    float cx = 0.0f;
    float fa = 0.0f;
    float fb = 0.0f;
    float fc = 0.0f;
    evaluations = 0;
    BracketMinimum(ax, bx, cx, fa, fb, fc, NearHalf);
    EXPECT_EQ(evaluations, 3);
    EXPECT_EQ(ax, 0.0f);
    EXPECT_EQ(bx, 1.0f);
    EXPECT_EQ(cx, 1.0f + GOLD);
    EXPECT_EQ(fa, 0.25f);
    EXPECT_EQ(fb, 0.25f);
}

TEST(LineSearch, BracketingEndsWhereValuesCeaseToBeFinite) {
    const struct {
        const char* name;
        LineFunction f;
    } cases[] = {{"constant", Constant}, {"not a number off 0", NotANumber}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float ax = 0.0f;
        float bx = 1.0f;
        float cx = 0.0f;
        float fa = 0.0f;
        float fb = 0.0f;
        float fc = 0.0f;
        evaluations = 0;
        BracketMinimum(ax, bx, cx, fa, fb, fc, c.f);
        // A constant grows the steps by GOLD until a position overflows (about
        // 190 passes); a value that is not a number stops at once.
        EXPECT_LT(evaluations, 500);
        const bool finite = std::isfinite(ax) && std::isfinite(bx) && std::isfinite(cx) && std::isfinite(fa) &&
                            std::isfinite(fb) && std::isfinite(fc);
        EXPECT_FALSE(finite);
    }
}

TEST(LineSearch, BrentPausesOnceWhenItCannotConverge) {
    std::istringstream keyboard("\n");
    std::ostringstream screen;
    std::ostringstream errors;
    BindConsole(&keyboard, &screen, &errors);
    float xmin = 0.0f;
    evaluations = 0;
    const float value = BrentMinimise(0.0f, 1.0E15f, 2.0E15f, Rising, 1.0E-4f, xmin);
    BindConsole(nullptr, nullptr, nullptr);

    EXPECT_EQ(evaluations, 101);
    EXPECT_EQ(screen.str(), "Brent exceed maximum iterations.\r\n") << "[" << screen.str() << "]";
    // The best point found after 100 golden-section steps, about 1E15 * 0.618^100.
    EXPECT_EQ(value, xmin);
    EXPECT_GT(xmin, 0.0f);
    EXPECT_LT(xmin, 1.0E-3f);
}
