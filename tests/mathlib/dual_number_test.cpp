// Dual numbers: each operation's value is the double operation's, bit for bit,
// and its derivative the one written out by hand; comparisons look at the
// values alone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "mathlib/dual_number.h"

namespace {

struct OperationCase {
    const char* name;
    std::function<DualNumber(DualNumber)> dual;
    std::function<double(double)> value;
    std::function<double(double)> derivative;
};

TEST(DualNumber, EachOperationHasTheDoubleValueAndItsDerivative) {
    const OperationCase cases[] = {
        {"x + 3", [](DualNumber x) { return x + 3.0; }, [](double x) { return x + 3.0; }, [](double) { return 1.0; }},
        {"3 - x", [](DualNumber x) { return 3.0 - x; }, [](double x) { return 3.0 - x; }, [](double) { return -1.0; }},
        {"-x * x", [](DualNumber x) { return -x * x; }, [](double x) { return -x * x; },
         [](double x) { return -2.0 * x; }},
        {"x^3 by *=", [](DualNumber x) { DualNumber y = x; y *= x; y *= x; return y; },
         [](double x) { return x * x * x; }, [](double x) { return 3.0 * x * x; }},
        {"1 / (1 + x^2)", [](DualNumber x) { return DualNumber(1.0) / (1.0 + x * x); },
         [](double x) { return 1.0 / (1.0 + x * x); },
         [](double x) { return -2.0 * x / ((1.0 + x * x) * (1.0 + x * x)); }},
        {"x / 7 - 2 x by -=", [](DualNumber x) { DualNumber y = x / 7.0; y -= 2.0 * x; return y; },
         [](double x) { return x / 7.0 - 2.0 * x; }, [](double) { return 1.0 / 7.0 - 2.0; }},
        {"logistic", [](DualNumber x) { return DualNumber(1.0) / (1.0 + Exponential(-1.7 * x)); },
         [](double x) { return 1.0 / (1.0 + Exponential(-1.7 * x)); },
         [](double x) {
             const double l = 1.0 / (1.0 + std::exp(-1.7 * x));
             return 1.7 * l * (1.0 - l);
         }},
        {"log(x^2)", [](DualNumber x) { return Logarithm(x * x); }, [](double x) { return std::log(x * x); },
         [](double x) { return 2.0 / x; }},
        {"sqrt(x^2 + 1)", [](DualNumber x) { return SquareRoot(x * x + 1.0); },
         [](double x) { return std::sqrt(x * x + 1.0); }, [](double x) { return x / std::sqrt(x * x + 1.0); }},
    };
    for (const OperationCase& c : cases) {
        for (const double x : {-2.5, -0.3, 0.7, 4.0}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << x);
            const DualNumber y = c.dual(DualNumber(x, 1.0));
            EXPECT_EQ(y.value, c.value(x));
            EXPECT_NEAR(y.derivative, c.derivative(x), 1e-14 * std::fmax(1.0, std::fabs(c.derivative(x))));
            // A constant carries no derivative.
            EXPECT_EQ(c.dual(DualNumber(x)).derivative, 0.0);
        }
    }
}

// Where e^-u overflows the logistic 1 / (1 + e^-u) is 0, and where it
// underflows 1, each with slope 0: the overflowed exponential's slope is not
// carried as inf (which would make the logistic's inf times 0).
TEST(DualNumber, LogisticBeyondTheExponentialsRangeHasSlopeZero) {
    for (const double u : {-800.0, -709.0, 800.0}) {
        SCOPED_TRACE(u);
        const DualNumber x(u, 3.0);
        const DualNumber l = DualNumber(1.0) / (1.0 + Exponential(-x));
        EXPECT_EQ(l.value, 1.0 / (1.0 + Exponential(-u)));
        EXPECT_EQ(l.derivative, 0.0);
    }
    const DualNumber notANumber = Exponential(DualNumber(1.0, std::nan("")));
    EXPECT_TRUE(std::isnan(notANumber.derivative));
}

TEST(DualNumber, ComparisonsLookAtTheValuesAlone) {
    const DualNumber small(1.0, 50.0), large(2.0, -50.0), same(1.0, -3.0);
    EXPECT_TRUE(small < large && large > small && small <= same && small >= same);
    EXPECT_TRUE(small == same && small != large);
    EXPECT_FALSE(small < same || small > same);
}

}  // namespace
