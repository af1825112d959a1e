// The mean, variance and standard deviation that the reports write to the
// listing, from a sum, a sum of squares and a count.
#pragma once

// Computes, in single precision,
//   mean = S1/n, variance = (n*S2 - S1*S1)/((n - 1)*n), deviation = sqrt(variance).
// With n = 1 the variance and deviation are undefined and come out as NaN; with
// n below 1 (nothing was summed) the mean is NaN too. A variance that rounding
// makes negative is returned as zero, and so is its deviation.
void SummaryStatistics(float sum, float sumOfSquares, float n, float& mean, float& variance, float& deviation);
