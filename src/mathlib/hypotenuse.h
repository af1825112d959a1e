// The program's own hypotenuse sqrt(x^2 + y^2), used in place of the
// platform's hypot, whose last bit differs from one C library to another, so
// that every platform computes the same bits: multiplications, additions, one
// division and one square root, each a separate IEEE operation in double
// precision (the build is compiled with -ffp-contract=off, so nothing is fused).
#pragma once

// sqrt(x^2 + y^2) without overflow or underflow on the way, within about half
// a unit in the last place of the exact value; an infinity gives +infinity,
// even beside a NaN, and otherwise a NaN gives a NaN.
double Hypotenuse(double x, double y);
