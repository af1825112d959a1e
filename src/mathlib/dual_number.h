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
#include "mathlib/logistic.h"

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

// e^x with the program's own exponential; (e^u)' = e^u u'.
inline DualNumber Exponential(const DualNumber& x) {
    const double e = Exponential(x.value);
    return {e, e * x.derivative};
}

// The logistic L = 1 / (1 + e^-u) with L' = L (1 - L) u' = e^-u L^2 u': the
// value as Logistic gives it on doubles; the slope from e^-u L^2 where e^-u is
// at most 1 (there 1 - L would cancel) and from L (1 - L) beyond, so that an
// e^-u that overflows gives the slope 0 (L is 0), not inf times 0.
inline DualNumber Logistic(const DualNumber& x) {
    const double e = Exponential(-x.value);
    const double logistic = 1.0 / (1.0 + e);
    const double slope = e <= 1.0 ? e * logistic * logistic : logistic * (1.0 - logistic);
    return {logistic, slope * x.derivative};
}

// (log u)' = u' / u.
inline DualNumber Logarithm(const DualNumber& x) { return {std::log(x.value), x.derivative / x.value}; }

// (sqrt u)' = u' / (2 sqrt u).
inline DualNumber SquareRoot(const DualNumber& x) {
    const double root = std::sqrt(x.value);
    return {root, x.derivative / (2.0 * root)};
}
