// The distribution functions of the drift tests' p-values: Student's t and
// the chi-square, by Boost.Math (its incomplete beta and gamma functions,
// accurate to a few units in the last place of a double).
#pragma once

// 2 P(T > |t|) for T of Student's t distribution with df degrees of freedom
// (df > 0): the two-sided p-value of t. NaN when t or df is not a number or df
// is not above 0; 0 for an infinite t.
double StudentTwoSidedP(double t, double df);

// P(X > x) for X of the chi-square distribution with df degrees of freedom
// (df > 0): 1 for x at or below 0, 0 for an infinite x, NaN when x or df is
// not a number or df is not above 0.
double ChiSquareUpperP(double x, double df);
