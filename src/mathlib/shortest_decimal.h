// A single-precision value as the shortest decimal that reads back to it.
#pragma once

#include <string>

// A value held in single precision as the shortest decimal that reads back to
// the same float, "NaN" when it is not finite.
std::string ShortestSingle(double value);
