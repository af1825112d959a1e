// Jets against derivatives written out by hand: one formula with every
// operation and function the item models use (sums, products, quotients of
// and with constants, the exponential, the logarithm, comparisons on the
// value), its gradient and Hessian in two variables.
#include <gtest/gtest.h>

#include <cmath>

#include "mathlib/jet.h"

namespace {

// f(x, y) = e^(x y) / (1 + x) - log(y) * 3 + (2 - x) / y, branching on the value.
template <class Real>
Real Formula(Real x, Real y) {
    Real f = Exponential(x * y) / (Real(1) + x) - log(y) * 3.0 + (2.0 - x) / y;
    if (f > Real(1e6)) f = Real(0);   // not taken: comparisons look at the value
    return f;
}

struct Derivatives {
    double value, fx, fy, fxx, fxy, fyy;
};

// By hand: with E = e^(xy), u = 1 + x,
//   f_x = E (y u - 1) / u^2 - 1/y,  f_y = E x / u - 3/y - (2 - x)/y^2,
//   f_xx = E (y^2 u^2 - 2 y u + 2) / u^3,  f_xy = E (x y u + u - x) / u^2 + 1/y^2,
//   f_yy = E x^2 / u + 3/y^2 + 2 (2 - x)/y^3.
Derivatives ByHand(double x, double y) {
    const double E = std::exp(x * y), u = 1 + x;
    return {E / u - 3 * std::log(y) + (2 - x) / y,
            E * (y * u - 1) / (u * u) - 1 / y,
            E * x / u - 3 / y - (2 - x) / (y * y),
            E * (y * y * u * u - 2 * y * u + 2) / (u * u * u),
            E * (x * y * u + u - x) / (u * u) + 1 / (y * y),
            E * x * x / u + 3 / (y * y) + 2 * (2 - x) / (y * y * y)};
}

TEST(Jet, DerivativesOfAFormulaAreThoseWrittenOut) {
    const struct {
        double x, y;
    } points[] = {{0.3, 1.7}, {-0.4, 0.6}, {1.9, 2.5}};
    for (const auto& [x, y] : points) {
        const Derivatives want = ByHand(x, y);
        const double tolerance = 1e-12 * (1 + std::fabs(want.fxx) + std::fabs(want.fyy));
        // Second order in both variables.
        const Jet<2> f = Formula(Jet<2>::Variable(x, 0), Jet<2>::Variable(y, 1));
        EXPECT_NEAR(f.v, want.value, tolerance);
        EXPECT_NEAR(f.g[0], want.fx, tolerance);
        EXPECT_NEAR(f.g[1], want.fy, tolerance);
        EXPECT_NEAR(f.Second(0, 0), want.fxx, tolerance);
        EXPECT_NEAR(f.Second(0, 1), want.fxy, tolerance);
        EXPECT_NEAR(f.Second(1, 0), want.fxy, tolerance);
        EXPECT_NEAR(f.Second(1, 1), want.fyy, tolerance);
        // First order: the same gradient.
        const Jet<2, false> g = Formula(Jet<2, false>::Variable(x, 0), Jet<2, false>::Variable(y, 1));
        EXPECT_EQ(g.g[0], f.g[0]);
        EXPECT_EQ(g.g[1], f.g[1]);
        // Across two groups: x in the first, y in the second.
        const CrossJet<1, 1> c = Formula(CrossJet<1, 1>::VariableX(x, 0), CrossJet<1, 1>::VariableY(y, 0));
        EXPECT_NEAR(c.gx[0], want.fx, tolerance);
        EXPECT_NEAR(c.gy[0], want.fy, tolerance);
        EXPECT_NEAR(c.Cross(0, 0), want.fxy, tolerance);
        // Comparisons look at the value, with jets and with numbers.
        EXPECT_TRUE(f < f.v + 1.0 && f.v - 1.0 < f && f <= f.v && f >= f.v && f == f.v && !(f != f.v));
        EXPECT_TRUE(c < c.v + 1.0 && c <= c.v && c.v >= c && c == c.v && !(c.v != c));
        // A variable left unseeded is a constant.
        const Jet<2> constant = Formula(Jet<2>::Variable(x, 0), Jet<2>(y));
        EXPECT_EQ(constant.g[1], 0.0);
        EXPECT_EQ(constant.Second(1, 1), 0.0);
        EXPECT_NEAR(constant.Second(0, 0), want.fxx, tolerance);
    }
}

// A steep logistic at a far point: its exponential overflows, and the
// logistic's derivatives there are 0, as it saturates, not undefined.
TEST(Jet, SaturatedLogisticHasDerivativesZero) {
    const Jet<2> a = Jet<2>::Variable(300.0, 0), b = Jet<2>::Variable(0.5, 1);
    const Jet<2> logistic = 1.0 / (1.0 + Exponential(-a * (-4.0 - b)));
    EXPECT_EQ(logistic.v, 0.0);
    for (const double d : logistic.g) EXPECT_EQ(d, 0.0);
    for (const double d : logistic.h) EXPECT_EQ(d, 0.0);
    const CrossJet<1, 1> c = 1.0 / (1.0 + Exponential(-CrossJet<1, 1>::VariableX(300.0, 0) *
                                                       (-4.0 - CrossJet<1, 1>::VariableY(0.5, 0))));
    EXPECT_EQ(c.gx[0], 0.0);
    EXPECT_EQ(c.gy[0], 0.0);
    EXPECT_EQ(c.Cross(0, 0), 0.0);
}

}  // namespace
