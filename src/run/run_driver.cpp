// The run driver: connects the listing, runs the phases in order, reports the
// result of the minimisation and closes the listing with the banner and the time.
#include "run/run_driver.h"

#include <ctime>
#include <exception>
#include <new>
#include <string>

#include "dialogue/dialogue.h"
#include "items/items.h"
#include "minimiser/minimiser.h"
#include "recordio/record_format.h"
#include "reports/reports.h"

namespace {

// Convergence tolerance on the decrease of the criterion, and the number of
// coefficients the minimiser moves.
constexpr float CONVERGENCE_TOLERANCE = RUN_CONVERGENCE_TOLERANCE;
constexpr std::int32_t COEFFICIENT_COUNT = 2;

const RecordFormat COMPUTING_LINE = ParseLayout("(' COMPUTING TRANSFORMATION COEFFICIENTS')");
const RecordFormat ITERATIONS_LINE = ParseLayout("(' NUMBER OF ITERATIONS PERFORMED = ',I3)");
const RecordFormat COEFFICIENTS_HEADING = ParseLayout("(' METRIC TRANSFORMATION COEFFICIENTS ARE ')");
const RecordFormat COEFFICIENTS_LINE = ParseLayout("(' A= ',F10.4,'  K=  ',F10.4)");
const RecordFormat FUNCTION_VALUE_LINE = ParseLayout("(' FUNCTION VALUE = ',F12.6)");
const RecordFormat BANNER = ParseLayout(
    "(/,'   ORVELANT',/,' BRESKAMOR',/,'      VALDIRAN',/,'     PROGRAM DATED 14 JULY 1995')");
const RecordFormat END_TIME_LINE = ParseLayout("('       END TIME= ',I2,':',I2,':',I2,/)");

// The local wall-clock time of day.
void TimeOfDay(std::int32_t& hours, std::int32_t& minutes, std::int32_t& seconds) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    hours = local.tm_hour;
    minutes = local.tm_min;
    seconds = local.tm_sec;
}

}  // namespace

void RunLinking(RunState& state) {
    TransformCoefficients coefficients;
    ConnectUnit(LISTING_UNIT, "KOV.LIS", UnitMode::WriteExclusive);

    EnterSpecifications(state);
    LoadItemParameters(state, coefficients);

    const std::int32_t listing = state.spec.listingUnit;
    FormattedWrite(SCREEN_UNIT, COMPUTING_LINE, {});
    std::int32_t iterations = 0;
    float functionValue = 0.0f;
    DFPMIN(state, coefficients, COEFFICIENT_COUNT, CONVERGENCE_TOLERANCE, iterations, functionValue, listing);

    FormattedWrite(listing, ITERATIONS_LINE, {Int(iterations)});
    FormattedWrite(listing, COEFFICIENTS_HEADING, {});
    FormattedWrite(listing, COEFFICIENTS_LINE, {Real(coefficients.A), Real(coefficients.K)});
    FormattedWrite(listing, FUNCTION_VALUE_LINE, {Real(functionValue)});

    WriteTransformedItems(state, coefficients);
    if (state.spec.transformThetas) {
        TransformAbilities(state, coefficients);
    }

    FormattedWrite(listing, BANNER, {});
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    TimeOfDay(hours, minutes, seconds);
    FormattedWrite(LISTING_UNIT, END_TIME_LINE, {Int(hours), Int(minutes), Int(seconds)});
    DisconnectUnit(listing);
    // Every result is written; a refused write of the listing's last records
    // ends the run in StopRun with the failure stop, whose status tells.
    state.outcome.complete = true;
    StopRun();
}

// Every end of a run is a stated end: besides the run's own two ends, memory
// running out and a fault reported by the language's library end the run with a
// failure line on the standard error output and the failure status. Each record
// is already in its file when its statement completes, so disconnecting the
// units loses nothing.
std::int32_t RunStated(const std::function<void()>& work) {
    std::int32_t status = 0;
    try {
        work();
    } catch (const RunEnd& end) {
        status = end.exitStatus;
    } catch (const std::bad_alloc&) {
        status = FAILURE_EXIT_STATUS;
        ReportUnitlessFailure(FailureMessage::InsufficientMemory, "");
    } catch (const std::exception& fault) {
        status = FAILURE_EXIT_STATUS;
        ReportUnitlessFailure(FailureMessage::InternalError, fault.what());
    } catch (...) {
        status = FAILURE_EXIT_STATUS;
        ReportUnitlessFailure(FailureMessage::InternalError, "unknown exception");
    }
    DisconnectAllUnits();
    return status;
}

std::int32_t RunProgram(RunState& state) {
    return RunStated([&] { RunLinking(state); });
}
