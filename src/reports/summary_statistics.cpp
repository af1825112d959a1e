// Summary statistics shared by the item and ability reports.
#include "reports/summary_statistics.h"

#include <cmath>
#include <limits>

void SummaryStatistics(float sum, float sumOfSquares, float n, float& mean, float& variance, float& deviation) {
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    if (n < 1.0f) {
        mean = notANumber;
        variance = notANumber;
        deviation = notANumber;
        return;
    }
    mean = sum / n;
    if (n == 1.0f) {
        variance = notANumber;
        deviation = notANumber;
        return;
    }
    const float spread = n * sumOfSquares - sum * sum;
    const float divisor = (n - 1.0f) * n;
    variance = spread / divisor;
    // Subtle: for values that are all equal the two products may differ in their
    // last bit, so the spread can come out a little below zero.
    if (variance < 0.0f) {
        variance = 0.0f;
    }
    deviation = std::sqrt(variance);
}
