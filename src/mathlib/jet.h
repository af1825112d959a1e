// A number with its first and second derivatives in up to N variables
// (forward mode of the second order): value v, gradient g and the Hessian's
// upper triangle h, packed row by row (h[Index(i, j)], i <= j). Every formula
// written for a generic number type runs on it unchanged and gives, beside its
// value, its exact derivatives in the variables seeded by Variable.
// Comparisons look at the value alone. Without CURVATURE only the gradient
// is carried (first order).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "mathlib/exponential.h"

template <std::int32_t N, bool CURVATURE = true>
struct Jet {
    static constexpr std::int32_t VARIABLES = N;
    static constexpr std::int32_t PACKED = CURVATURE ? N * (N + 1) / 2 : 0;

    double v = 0.0;
    std::array<double, N> g{};
    std::array<double, PACKED> h{};

    Jet() = default;
    Jet(double value) : v(value) {}   // a constant

    // Variable number index (0 ... N - 1) at value.
    static Jet Variable(double value, std::int32_t index) {
        Jet x(value);
        x.g[static_cast<std::size_t>(index)] = 1.0;
        return x;
    }
    // The position of the Hessian's entry (i, j), i <= j, in h.
    static constexpr std::int32_t Index(std::int32_t i, std::int32_t j) { return i * N - i * (i - 1) / 2 + (j - i); }
    double Second(std::int32_t i, std::int32_t j) const {
        return i <= j ? h[static_cast<std::size_t>(Index(i, j))] : h[static_cast<std::size_t>(Index(j, i))];
    }

    Jet& operator+=(const Jet& o) {
        v += o.v;
        for (std::int32_t i = 0; i < N; ++i) g[i] += o.g[i];
        for (std::int32_t k = 0; k < PACKED; ++k) h[k] += o.h[k];
        return *this;
    }
    Jet& operator-=(const Jet& o) {
        v -= o.v;
        for (std::int32_t i = 0; i < N; ++i) g[i] -= o.g[i];
        for (std::int32_t k = 0; k < PACKED; ++k) h[k] -= o.h[k];
        return *this;
    }
    Jet& operator*=(const Jet& o) { return *this = *this * o; }
    Jet& operator/=(const Jet& o) { return *this = *this / o; }
    Jet& operator+=(double c) {
        v += c;
        return *this;
    }
    Jet& operator-=(double c) {
        v -= c;
        return *this;
    }
    Jet& operator*=(double c) {
        v *= c;
        for (std::int32_t i = 0; i < N; ++i) g[i] *= c;
        for (std::int32_t k = 0; k < PACKED; ++k) h[k] *= c;
        return *this;
    }
    Jet& operator/=(double c) { return *this *= 1.0 / c; }

    // f(x) from f, f' and f'' at x's value: g = f' g_x, h = f' h_x + f'' g_x g_x'.
    Jet Apply(double f, double slope, double curvature) const {
        Jet y(f);
        for (std::int32_t i = 0; i < N; ++i) y.g[i] = slope * g[i];
        if constexpr (CURVATURE) {
            std::int32_t k = 0;
            for (std::int32_t i = 0; i < N; ++i) {
                for (std::int32_t j = i; j < N; ++j, ++k) y.h[k] = slope * h[k] + curvature * g[i] * g[j];
            }
        }
        return y;
    }

    friend Jet operator-(const Jet& a) { return a * -1.0; }
    friend Jet operator+(Jet a, const Jet& b) { return a += b; }
    friend Jet operator-(Jet a, const Jet& b) { return a -= b; }
    friend Jet operator+(Jet a, double c) { return a += c; }
    friend Jet operator+(double c, Jet a) { return a += c; }
    friend Jet operator-(Jet a, double c) { return a -= c; }
    friend Jet operator-(double c, const Jet& a) { return (a * -1.0) += c; }
    friend Jet operator*(Jet a, double c) { return a *= c; }
    friend Jet operator*(double c, Jet a) { return a *= c; }
    friend Jet operator/(Jet a, double c) { return a /= c; }
    friend Jet operator/(double c, const Jet& a) { return a.Reciprocal() * c; }
    friend Jet operator*(const Jet& a, const Jet& b) {
        Jet y(a.v * b.v);
        for (std::int32_t i = 0; i < N; ++i) y.g[i] = a.v * b.g[i] + b.v * a.g[i];
        if constexpr (CURVATURE) {
            std::int32_t k = 0;
            for (std::int32_t i = 0; i < N; ++i) {
                for (std::int32_t j = i; j < N; ++j, ++k) {
                    y.h[k] = a.v * b.h[k] + b.v * a.h[k] + a.g[i] * b.g[j] + a.g[j] * b.g[i];
                }
            }
        }
        return y;
    }
    friend Jet operator/(const Jet& a, const Jet& b) { return a * b.Reciprocal(); }

    // 1/x: f' = -1/x^2, f'' = 2/x^3.
    Jet Reciprocal() const {
        const double r = 1.0 / v;
        return Apply(r, -r * r, 2.0 * r * r * r);
    }

    friend bool operator<(const Jet& a, const Jet& b) { return a.v < b.v; }
    friend bool operator>(const Jet& a, const Jet& b) { return a.v > b.v; }
    friend bool operator<=(const Jet& a, const Jet& b) { return a.v <= b.v; }
    friend bool operator>=(const Jet& a, const Jet& b) { return a.v >= b.v; }
    friend bool operator==(const Jet& a, const Jet& b) { return a.v == b.v; }
    friend bool operator!=(const Jet& a, const Jet& b) { return a.v != b.v; }
    friend bool operator<(const Jet& a, double c) { return a.v < c; }
    friend bool operator>(const Jet& a, double c) { return a.v > c; }
    friend bool operator<=(const Jet& a, double c) { return a.v <= c; }
    friend bool operator>=(const Jet& a, double c) { return a.v >= c; }
    friend bool operator==(const Jet& a, double c) { return a.v == c; }
    friend bool operator!=(const Jet& a, double c) { return a.v != c; }
    friend bool operator<(double c, const Jet& a) { return c < a.v; }
    friend bool operator>(double c, const Jet& a) { return c > a.v; }
    friend bool operator<=(double c, const Jet& a) { return c <= a.v; }
    friend bool operator>=(double c, const Jet& a) { return c >= a.v; }
};

// A derivative of e^u that leaves the double range (e^u overflowed, or
// nearly) where u's own is finite is taken as 0: such an exponential serves
// only where a formula saturates, as the logistic 1 / (1 + e^u) does at 0,
// whose derivatives there are 0; carried as inf, they would make inf times 0
// or inf over inf, not a number.
inline double SaturatedDerivative(double of, double from) {
    return std::isfinite(from) && !std::isfinite(of) ? 0.0 : of;
}

// e^x by the program's own exponential: every derivative is e^x.
template <std::int32_t N, bool CURVATURE>
Jet<N, CURVATURE> Exponential(const Jet<N, CURVATURE>& x) {
    const double e = Exponential(x.v);
    Jet<N, CURVATURE> y = x.Apply(e, e, e);
    for (std::size_t i = 0; i < y.g.size(); ++i) y.g[i] = SaturatedDerivative(y.g[i], x.g[i]);
    for (std::size_t k = 0; k < y.h.size(); ++k) y.h[k] = SaturatedDerivative(y.h[k], x.h[k]);
    return y;
}

template <std::int32_t N, bool CURVATURE>
Jet<N, CURVATURE> exp(const Jet<N, CURVATURE>& x) {
    const double e = std::exp(x.v);
    return x.Apply(e, e, e);
}

template <std::int32_t N, bool CURVATURE>
Jet<N, CURVATURE> log(const Jet<N, CURVATURE>& x) {
    const double r = 1.0 / x.v;
    return x.Apply(std::log(x.v), r, -r * r);
}

template <std::int32_t N, bool CURVATURE>
Jet<N, CURVATURE> sqrt(const Jet<N, CURVATURE>& x) {
    const double s = std::sqrt(x.v);
    return x.Apply(s, 0.5 / s, -0.25 / (s * x.v));
}

// A number with its first derivatives in two groups of variables, NX and NY
// of them, and the second derivatives across the groups (d2/dx_i dy_j, in
// xy[i * NY + j]): what a derivative of a gradient in other numbers needs (the
// gradient's variables x, the other numbers y), without the second
// derivatives within a group. Comparisons look at the value alone.
template <std::int32_t NX, std::int32_t NY>
struct CrossJet {
    double v = 0.0;
    std::array<double, NX> gx{};
    std::array<double, NY> gy{};
    std::array<double, NX * NY> xy{};

    CrossJet() = default;
    CrossJet(double value) : v(value) {}   // a constant

    // Variable index of the first group (x) or of the second (y) at value.
    static CrossJet VariableX(double value, std::int32_t index) {
        CrossJet z(value);
        z.gx[static_cast<std::size_t>(index)] = 1.0;
        return z;
    }
    static CrossJet VariableY(double value, std::int32_t index) {
        CrossJet z(value);
        z.gy[static_cast<std::size_t>(index)] = 1.0;
        return z;
    }
    double Cross(std::int32_t i, std::int32_t j) const { return xy[static_cast<std::size_t>(i * NY + j)]; }

    CrossJet& operator+=(const CrossJet& o) {
        v += o.v;
        for (std::int32_t i = 0; i < NX; ++i) gx[i] += o.gx[i];
        for (std::int32_t j = 0; j < NY; ++j) gy[j] += o.gy[j];
        for (std::int32_t k = 0; k < NX * NY; ++k) xy[k] += o.xy[k];
        return *this;
    }
    CrossJet& operator-=(const CrossJet& o) {
        v -= o.v;
        for (std::int32_t i = 0; i < NX; ++i) gx[i] -= o.gx[i];
        for (std::int32_t j = 0; j < NY; ++j) gy[j] -= o.gy[j];
        for (std::int32_t k = 0; k < NX * NY; ++k) xy[k] -= o.xy[k];
        return *this;
    }
    CrossJet& operator*=(const CrossJet& o) { return *this = *this * o; }
    CrossJet& operator/=(const CrossJet& o) { return *this = *this / o; }
    CrossJet& operator+=(double c) {
        v += c;
        return *this;
    }
    CrossJet& operator-=(double c) {
        v -= c;
        return *this;
    }
    CrossJet& operator*=(double c) {
        v *= c;
        for (std::int32_t i = 0; i < NX; ++i) gx[i] *= c;
        for (std::int32_t j = 0; j < NY; ++j) gy[j] *= c;
        for (std::int32_t k = 0; k < NX * NY; ++k) xy[k] *= c;
        return *this;
    }
    CrossJet& operator/=(double c) { return *this *= 1.0 / c; }

    // f(z) from f, f' and f'' at z's value: g = f' g_z, xy = f' xy_z + f'' gx_z gy_z'.
    CrossJet Apply(double f, double slope, double curvature) const {
        CrossJet y(f);
        for (std::int32_t i = 0; i < NX; ++i) y.gx[i] = slope * gx[i];
        for (std::int32_t j = 0; j < NY; ++j) y.gy[j] = slope * gy[j];
        for (std::int32_t i = 0; i < NX; ++i) {
            for (std::int32_t j = 0; j < NY; ++j) y.xy[i * NY + j] = slope * xy[i * NY + j] + curvature * gx[i] * gy[j];
        }
        return y;
    }
    CrossJet Reciprocal() const {
        const double r = 1.0 / v;
        return Apply(r, -r * r, 2.0 * r * r * r);
    }

    friend CrossJet operator-(const CrossJet& a) { return a * -1.0; }
    friend CrossJet operator+(CrossJet a, const CrossJet& b) { return a += b; }
    friend CrossJet operator-(CrossJet a, const CrossJet& b) { return a -= b; }
    friend CrossJet operator+(CrossJet a, double c) { return a += c; }
    friend CrossJet operator+(double c, CrossJet a) { return a += c; }
    friend CrossJet operator-(CrossJet a, double c) { return a -= c; }
    friend CrossJet operator-(double c, const CrossJet& a) { return (a * -1.0) += c; }
    friend CrossJet operator*(CrossJet a, double c) { return a *= c; }
    friend CrossJet operator*(double c, CrossJet a) { return a *= c; }
    friend CrossJet operator/(CrossJet a, double c) { return a /= c; }
    friend CrossJet operator/(double c, const CrossJet& a) { return a.Reciprocal() * c; }
    friend CrossJet operator*(const CrossJet& a, const CrossJet& b) {
        CrossJet y(a.v * b.v);
        for (std::int32_t i = 0; i < NX; ++i) y.gx[i] = a.v * b.gx[i] + b.v * a.gx[i];
        for (std::int32_t j = 0; j < NY; ++j) y.gy[j] = a.v * b.gy[j] + b.v * a.gy[j];
        for (std::int32_t i = 0; i < NX; ++i) {
            for (std::int32_t j = 0; j < NY; ++j) {
                y.xy[i * NY + j] = a.v * b.xy[i * NY + j] + b.v * a.xy[i * NY + j] + a.gx[i] * b.gy[j] + b.gx[i] * a.gy[j];
            }
        }
        return y;
    }
    friend CrossJet operator/(const CrossJet& a, const CrossJet& b) { return a * b.Reciprocal(); }

    friend bool operator<(const CrossJet& a, const CrossJet& b) { return a.v < b.v; }
    friend bool operator>(const CrossJet& a, const CrossJet& b) { return a.v > b.v; }
    friend bool operator<=(const CrossJet& a, const CrossJet& b) { return a.v <= b.v; }
    friend bool operator>=(const CrossJet& a, const CrossJet& b) { return a.v >= b.v; }
    friend bool operator==(const CrossJet& a, const CrossJet& b) { return a.v == b.v; }
    friend bool operator!=(const CrossJet& a, const CrossJet& b) { return a.v != b.v; }
    friend bool operator<(const CrossJet& a, double c) { return a.v < c; }
    friend bool operator>(const CrossJet& a, double c) { return a.v > c; }
    friend bool operator<=(const CrossJet& a, double c) { return a.v <= c; }
    friend bool operator>=(const CrossJet& a, double c) { return a.v >= c; }
    friend bool operator==(const CrossJet& a, double c) { return a.v == c; }
    friend bool operator!=(const CrossJet& a, double c) { return a.v != c; }
    friend bool operator<(double c, const CrossJet& a) { return c < a.v; }
    friend bool operator>(double c, const CrossJet& a) { return c > a.v; }
    friend bool operator<=(double c, const CrossJet& a) { return c <= a.v; }
    friend bool operator>=(double c, const CrossJet& a) { return c >= a.v; }
};

template <std::int32_t NX, std::int32_t NY>
CrossJet<NX, NY> Exponential(const CrossJet<NX, NY>& z) {
    const double e = Exponential(z.v);
    CrossJet<NX, NY> y = z.Apply(e, e, e);
    for (std::size_t i = 0; i < y.gx.size(); ++i) y.gx[i] = SaturatedDerivative(y.gx[i], z.gx[i]);
    for (std::size_t j = 0; j < y.gy.size(); ++j) y.gy[j] = SaturatedDerivative(y.gy[j], z.gy[j]);
    for (std::size_t k = 0; k < y.xy.size(); ++k) y.xy[k] = SaturatedDerivative(y.xy[k], z.xy[k]);
    return y;
}

template <std::int32_t NX, std::int32_t NY>
CrossJet<NX, NY> exp(const CrossJet<NX, NY>& z) {
    const double e = std::exp(z.v);
    return z.Apply(e, e, e);
}

template <std::int32_t NX, std::int32_t NY>
CrossJet<NX, NY> log(const CrossJet<NX, NY>& z) {
    const double r = 1.0 / z.v;
    return z.Apply(std::log(z.v), r, -r * r);
}

template <std::int32_t NX, std::int32_t NY>
CrossJet<NX, NY> sqrt(const CrossJet<NX, NY>& z) {
    const double s = std::sqrt(z.v);
    return z.Apply(s, 0.5 / s, -0.25 / (s * z.v));
}
