// Numbers as decimals in words: the shortest decimal that reads back to a
// single-precision value, and a value with a fixed number of decimals.
#pragma once

#include <string>

// A value held in single precision as the shortest decimal that reads back to
// the same float, "NaN" when it is not finite.
std::string ShortestSingle(double value);
// value with `decimals` digits after the point ("%.4f" for 4), "NaN" when it
// is not finite.
std::string FixedDecimals(double value, int decimals);
