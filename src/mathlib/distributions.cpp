// Upper tails through Boost.Math's complements, so that a small p-value keeps
// its relative accuracy instead of being 1 minus a number near 1.
#include "mathlib/distributions.h"

#include <cmath>
#include <limits>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/students_t.hpp>

namespace {

constexpr double NOT_A_P_VALUE = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double StudentTwoSidedP(double t, double df) {
    if (std::isnan(t) || !(df > 0.0) || std::isinf(df)) return NOT_A_P_VALUE;
    if (std::isinf(t)) return 0.0;
    const boost::math::students_t_distribution<double> distribution(df);
    return 2.0 * boost::math::cdf(boost::math::complement(distribution, std::fabs(t)));
}

double ChiSquareUpperP(double x, double df) {
    if (std::isnan(x) || !(df > 0.0) || std::isinf(df)) return NOT_A_P_VALUE;
    if (x <= 0.0) return 1.0;
    if (std::isinf(x)) return 0.0;
    const boost::math::chi_squared_distribution<double> distribution(df);
    return boost::math::cdf(boost::math::complement(distribution, x));
}
