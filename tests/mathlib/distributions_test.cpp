// The drift tests' p-values against R's pt and pchisq (values printed by R
// with 17 significant digits) and against closed forms of small degrees of
// freedom, each within 1e-12 relative.
#include <gtest/gtest.h>

#include <cmath>

#include "mathlib/distributions.h"

namespace {

constexpr double RELATIVE = 1e-12;
constexpr double PI = 3.14159265358979323846;

struct TailCase {
    double x;
    double df;
    double p;
};

void ExpectRelative(double actual, double expected) {
    EXPECT_LE(std::fabs(actual - expected), RELATIVE * std::fabs(expected)) << actual << " vs " << expected;
}

}  // namespace

TEST(Distributions, StudentTwoSidedPAgreesWithR) {
    // 2 * pt(-|t|, df)
    const TailCase cases[] = {
        {0.5, 1, 0.70483276469913358},
        {2.1, 3, 0.12656520254968454},
        {3.7, 7.5, 0.0067716875980433772},
        {5.88897, 18, 1.4158669321440124e-05},
        {12, 40, 7.8241713042559961e-15},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "t = " << c.x << ", df = " << c.df);
        ExpectRelative(StudentTwoSidedP(c.x, c.df), c.p);
        ExpectRelative(StudentTwoSidedP(-c.x, c.df), c.p);
    }
}

TEST(Distributions, StudentTwoSidedPOfOneAndTwoDegreesInClosedForm) {
    for (double t : {0.01, 0.7, 3.0, 40.0, 1e4}) {
        SCOPED_TRACE(t);
        // Cauchy: 2 atan(1/t) / pi; two degrees: 2 / (s (s + t)) with s = sqrt(2 + t^2).
        ExpectRelative(StudentTwoSidedP(t, 1.0), 2.0 * std::atan(1.0 / t) / PI);
        const double s = std::sqrt(2.0 + t * t);
        ExpectRelative(StudentTwoSidedP(t, 2.0), 2.0 / (s * (s + t)));
    }
}

TEST(Distributions, ChiSquareUpperPAgreesWithR) {
    // pchisq(x, df, lower.tail = FALSE)
    const TailCase cases[] = {
        {0.3, 1, 0.58388242077036523},
        {4, 2, 0.1353352832366127},
        {11.5, 3, 0.0093077971060963674},
        {30, 5, 1.4748581038443054e-05},
        {80, 9, 1.61613141565346e-13},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "x = " << c.x << ", df = " << c.df);
        ExpectRelative(ChiSquareUpperP(c.x, c.df), c.p);
    }
    for (double x : {0.5, 7.0, 60.0}) ExpectRelative(ChiSquareUpperP(x, 2.0), std::exp(-x / 2.0));
}

TEST(Distributions, EdgesOfTheArguments) {
    EXPECT_EQ(StudentTwoSidedP(0.0, 5.0), 1.0);
    EXPECT_EQ(StudentTwoSidedP(INFINITY, 5.0), 0.0);
    EXPECT_TRUE(std::isnan(StudentTwoSidedP(NAN, 5.0)));
    EXPECT_TRUE(std::isnan(StudentTwoSidedP(1.0, 0.0)));
    EXPECT_EQ(ChiSquareUpperP(0.0, 3.0), 1.0);
    EXPECT_EQ(ChiSquareUpperP(INFINITY, 3.0), 0.0);
    EXPECT_TRUE(std::isnan(ChiSquareUpperP(2.0, -1.0)));
}
