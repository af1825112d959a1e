// The ability transformation: FROM-metric abilities read from unit 14 under the
// user's format, placed on the TO metric, written to unit 15, and their summary
// statistics in the listing.
#include <cstdint>
#include <string_view>

#include "recordio/record_format.h"
#include "reports/reports.h"
#include "reports/summary_statistics.h"

namespace {

// One transformed ability per record.
constinit const Layout TRANSFORMED_ABILITY_RECORD{"(F10.3)"};
constinit const Layout ABILITY_STATISTICS{
    "(/,/,' SUMMARY STATISTICS OF TRANSFORMED ABILITIES ',/,'              MEAN = ',F12.6,/,"
    "'           VARIANCE= ',F12.6,/,' STANDARD DEVIATION= ',F12.6)"};

}  // namespace

// Reads examineeCount records of the file named thetaFileName under thetaFormat,
// writes theta* = A*theta + K for each to the file named
// transformedThetaFileName, and writes their statistics to the listing. A
// failure to connect, read or write ends the run (so a short ability file leaves
// no statistics); failures to disconnect are not reported, and when the ability
// file cannot be disconnected the output file is left for the end of the run.
void TransformAbilities(RunState& state, const TransformCoefficients& coefficients) {
    ConnectUnit(THETA_UNIT, FieldText(state.spec.thetaFileName), UnitMode::Read);
    ConnectUnit(TRANSFORMED_THETA_UNIT, FieldText(state.spec.transformedThetaFileName), UnitMode::Write);

    TypedFormat thetaFormat = TypedFormatOf(FieldText(state.spec.thetaFormat));
    float sum = 0.0f;
    float sumOfSquares = 0.0f;
    for (std::int32_t examinee = 0; examinee < state.spec.examineeCount; ++examinee) {
        // The first value the format yields is the ability; the rest of the
        // record is skipped.
        float theta = 0.0f;
        FormattedReadTyped(THETA_UNIT, thetaFormat, {Real(theta)});
        const float transformed = coefficients.A * theta + coefficients.K;
        FormattedWrite(TRANSFORMED_THETA_UNIT, TRANSFORMED_ABILITY_RECORD, {Real(transformed)});
        sum = sum + transformed;
        sumOfSquares = sumOfSquares + transformed * transformed;
    }

    float mean = 0.0f;
    float variance = 0.0f;
    float deviation = 0.0f;
    SummaryStatistics(sum, sumOfSquares, static_cast<float>(state.spec.examineeCount), mean, variance, deviation);
    FormattedWrite(state.spec.listingUnit, ABILITY_STATISTICS, {Real(mean), Real(variance), Real(deviation)});

    if (DisconnectUnit(THETA_UNIT)) {
        DisconnectUnit(TRANSFORMED_THETA_UNIT);
    }
}
