// A dual number: a value and its derivative in one chosen variable, carried
// together through a formula written for any number type (forward-mode
// differentiation). Each operation computes its value exactly as the double
// operation would, so a formula evaluated on dual numbers gives the same
// value bits as on doubles, and beside it the derivative by the chain rule,
// exact but for the rounding of its own operations. Comparisons look at the
// values alone: a formula branches as it would on doubles.
#pragma once

#include <cmath>

#include "mathlib/exponential.h"

struct DualNumber {
    double value = 0.0;
    double derivative = 0.0;

    constexpr DualNumber() = default;
    // A constant: a number that does not change with the variable.
    constexpr DualNumber(double v) : value(v) {}   // NOLINT: a constant converts implicitly
    constexpr DualNumber(double v, double d) : value(v), derivative(d) {}

    DualNumber& operator+=(const DualNumber& y) {
        value += y.value;
        derivative += y.derivative;
        return *this;
    }
    DualNumber& operator-=(const DualNumber& y) {
        value -= y.value;
        derivative -= y.derivative;
        return *this;
    }
    DualNumber& operator*=(const DualNumber& y) { return *this = *this * y; }
    DualNumber& operator/=(const DualNumber& y) { return *this = *this / y; }

    // (u v)' = u' v + u v'.
    friend DualNumber operator*(const DualNumber& x, const DualNumber& y) {
        return {x.value * y.value, x.derivative * y.value + x.value * y.derivative};
    }
    // (u / v)' = (u' - (u / v) v') / v.
    friend DualNumber operator/(const DualNumber& x, const DualNumber& y) {
        const double quotient = x.value / y.value;
        return {quotient, (x.derivative - quotient * y.derivative) / y.value};
    }
    friend DualNumber operator+(const DualNumber& x, const DualNumber& y) {
        return {x.value + y.value, x.derivative + y.derivative};
    }
    friend DualNumber operator-(const DualNumber& x, const DualNumber& y) {
        return {x.value - y.value, x.derivative - y.derivative};
    }
    friend DualNumber operator-(const DualNumber& x) { return {-x.value, -x.derivative}; }

    // With a constant the constant's zero derivative is not multiplied through.
    friend DualNumber operator*(const DualNumber& x, double c) { return {x.value * c, x.derivative * c}; }
    friend DualNumber operator*(double c, const DualNumber& x) { return {c * x.value, c * x.derivative}; }
    friend DualNumber operator/(const DualNumber& x, double c) { return {x.value / c, x.derivative / c}; }
    friend DualNumber operator+(const DualNumber& x, double c) { return {x.value + c, x.derivative}; }
    friend DualNumber operator+(double c, const DualNumber& x) { return {c + x.value, x.derivative}; }
    friend DualNumber operator-(const DualNumber& x, double c) { return {x.value - c, x.derivative}; }
    friend DualNumber operator-(double c, const DualNumber& x) { return {c - x.value, -x.derivative}; }

    friend bool operator==(const DualNumber& x, const DualNumber& y) { return x.value == y.value; }
    friend bool operator!=(const DualNumber& x, const DualNumber& y) { return x.value != y.value; }
    friend bool operator<(const DualNumber& x, const DualNumber& y) { return x.value < y.value; }
    friend bool operator>(const DualNumber& x, const DualNumber& y) { return x.value > y.value; }
    friend bool operator<=(const DualNumber& x, const DualNumber& y) { return x.value <= y.value; }
    friend bool operator>=(const DualNumber& x, const DualNumber& y) { return x.value >= y.value; }
};

// e^x with the program's own exponential; (e^u)' = e^u u'. Where e^u u'
// leaves the double range (e^u overflowed, or nearly) the slope is taken as 0:
// such an exponential serves only where a formula saturates, as the logistic
// 1 / (1 + e^u) does at 0, whose slope there is 0; carried as inf, it would
// make the slope inf times 0 or inf over inf, not a number.
inline DualNumber Exponential(const DualNumber& x) {
    const double e = Exponential(x.value);
    const double slope = e * x.derivative;
    const bool beyond = std::isfinite(x.derivative) && !std::isfinite(slope);
    return {e, beyond ? 0.0 : slope};
}

// (log u)' = u' / u.
inline DualNumber Logarithm(const DualNumber& x) { return {std::log(x.value), x.derivative / x.value}; }

// (sqrt u)' = u' / (2 sqrt u).
inline DualNumber SquareRoot(const DualNumber& x) {
    const double root = std::sqrt(x.value);
    return {root, x.derivative / (2.0 * root)};
}
