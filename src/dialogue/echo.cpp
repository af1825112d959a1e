// The echo of the confirmed specifications in the listing: each record layout
// next to the answer it reports, in the order the listing shows them.
#include "dialogue/echo.h"

#include "recordio/record_format.h"

namespace {

const RecordFormat TITLE_LINE = ParseLayout("(A)");
const RecordFormat POINT_COUNT_LINE = ParseLayout("(' NUMBER OF ABILITY SCALE POINTS= ',I4)");
const RecordFormat GRADED_LINE = ParseLayout("(' GRADED RESPONSE MODEL')");
const RecordFormat NOMINAL_LINE = ParseLayout("(' NOMINAL RESPONSE MODEL')");
const RecordFormat DICHOTOMOUS_LINE = ParseLayout("(' DICHOTOMOUS RESPONSE MODEL')");
const RecordFormat PARAMETER_COUNT_LINE = ParseLayout("(' ICC MODEL HAS ',I4,' PARAMETERS',/)");

const RecordFormat FROM_FILE_NAME_LINE = ParseLayout("(' FROM METRIC ITEM PARAMETER FILE NAME IS ',/,A)");
// Subtle: this one record has no leading blank.
const RecordFormat FROM_TOLVAR_LINE = ParseLayout("('FROM FILE IS IN TOLVAR FORM')");
const RecordFormat FROM_MULTILOG_LINE = ParseLayout("(' FROM FILE IS IN MULTILOG FORM')");
const RecordFormat FILE_FORMAT_LINE = ParseLayout("(' FILE FORMAT IS ',A)");
const RecordFormat FROM_ITEM_COUNT_LINE = ParseLayout(R"((' NUMBER OF ITEMS IN "FROM" TEST IS ',I4))");
const RecordFormat FROM_NORMAL_LINE = ParseLayout("(' FROM TEST IS IN NORMAL OGIVE METRIC')");
const RecordFormat FROM_LOGISTIC_LINE = ParseLayout("(' FROM TEST IS IN LOGISTIC OGIVE METRIC')");

const RecordFormat TO_FILE_NAME_LINE = ParseLayout("(/,' TO METRIC ITEM PARAMETER FILE NAME IS ',/,A)");
const RecordFormat TO_TOLVAR_LINE = ParseLayout("(' TO FILE IS IN TOLVAR FORM')");
const RecordFormat TO_MULTILOG_LINE = ParseLayout("(' TO FILE IS IN MULTILOG FORM')");
const RecordFormat TO_ITEM_COUNT_LINE = ParseLayout(R"((' NUMBER OF ITEMS IN "TO" TEST IS ',I4))");
const RecordFormat TO_NORMAL_LINE = ParseLayout("(' TO TEST IS IN NORMAL OGIVE METRIC')");
const RecordFormat TO_LOGISTIC_LINE = ParseLayout("(' TO TEST IS IN LOGISTIC OGIVE METRIC')");

const RecordFormat TRANSFORMED_ITEM_FILE_LINE = ParseLayout("(/,' TRANSFORMED ITEM PARAMETER FILE NAME IS ',/,A)");
const RecordFormat TRANSFORMED_NORMAL_LINE = ParseLayout("(/,' TRANSFORMED PARAMETERS WILL BE IN NORMAL OGIVE METRIC')");
const RecordFormat TRANSFORMED_LOGISTIC_LINE =
    ParseLayout("(/,' TRANSFORMED PARAMETERS WILL BE IN',/,'   LOGISTIC OGIVE METRIC')");

const RecordFormat THETA_FILE_LINE = ParseLayout(R"((/,' NAME OF "FROM" THETA FILE IS ',/,A))");
const RecordFormat EXAMINEE_COUNT_LINE = ParseLayout(R"((' NUMBER OF EXAMINEES IN "FROM" THETA FILE IS ',I4))");
// For a count that does not fit four columns, so it shows as typed.
const RecordFormat WIDE_EXAMINEE_COUNT_LINE =
    ParseLayout(R"((' NUMBER OF EXAMINEES IN "FROM" THETA FILE IS ',I11))");
const RecordFormat TRANSFORMED_THETA_FILE_LINE = ParseLayout("(/,' NAME OF FILE FOR TRANSFORMED THETAS IS ',/,A)");

// The range of counts that an I4 field holds.
constexpr std::int32_t LOWEST_FOUR_COLUMN_COUNT = -999;
constexpr std::int32_t HIGHEST_FOUR_COLUMN_COUNT = 9999;

void WriteResponseModel(std::int32_t listing, const RunSpecification& spec) {
    if (spec.responseModel == 'G') {
        FormattedWrite(listing, GRADED_LINE, {});
    } else if (spec.responseModel == 'N') {
        FormattedWrite(listing, NOMINAL_LINE, {});
    } else {
        FormattedWrite(listing, DICHOTOMOUS_LINE, {});
        FormattedWrite(listing, PARAMETER_COUNT_LINE, {Int(spec.iccParameterCount)});
    }
}

void WriteThetaFiles(std::int32_t listing, const RunSpecification& spec) {
    FormattedWrite(listing, THETA_FILE_LINE, {Text(spec.thetaFileName)});
    FormattedWrite(listing, FILE_FORMAT_LINE, {Text(spec.thetaFormat)});
    const bool fitsFourColumns =
        spec.examineeCount >= LOWEST_FOUR_COLUMN_COUNT && spec.examineeCount <= HIGHEST_FOUR_COLUMN_COUNT;
    FormattedWrite(listing, fitsFourColumns ? EXAMINEE_COUNT_LINE : WIDE_EXAMINEE_COUNT_LINE,
                   {Int(spec.examineeCount)});
    FormattedWrite(listing, TRANSFORMED_THETA_FILE_LINE, {Text(spec.transformedThetaFileName)});
}

}  // namespace

void WriteSpecificationEcho(const RunSpecification& spec) {
    const std::int32_t listing = spec.listingUnit;
    const bool nominal = spec.responseModel == 'N';
    FormattedWrite(listing, TITLE_LINE, {Text(spec.title)});
    FormattedWrite(listing, POINT_COUNT_LINE, {Int(spec.pointCount)});
    WriteResponseModel(listing, spec);

    FormattedWrite(listing, FROM_FILE_NAME_LINE, {Text(spec.fromFileName)});
    if (nominal) {
        FormattedWrite(listing, spec.fromFileForm == 'G' ? FROM_TOLVAR_LINE : FROM_MULTILOG_LINE, {});
    }
    FormattedWrite(listing, FILE_FORMAT_LINE, {Text(spec.fromFormat)});
    FormattedWrite(listing, FROM_ITEM_COUNT_LINE, {Int(spec.fromItemCount)});
    FormattedWrite(listing, spec.fromMetric == 'N' ? FROM_NORMAL_LINE : FROM_LOGISTIC_LINE, {});

    FormattedWrite(listing, TO_FILE_NAME_LINE, {Text(spec.toFileName)});
    if (nominal) {
        FormattedWrite(listing, spec.toFileForm == 'G' ? TO_TOLVAR_LINE : TO_MULTILOG_LINE, {});
    }
    FormattedWrite(listing, FILE_FORMAT_LINE, {Text(spec.toFormat)});
    FormattedWrite(listing, TO_ITEM_COUNT_LINE, {Int(spec.toItemCount)});
    FormattedWrite(listing, spec.toMetric == 'N' ? TO_NORMAL_LINE : TO_LOGISTIC_LINE, {});

    FormattedWrite(listing, TRANSFORMED_ITEM_FILE_LINE, {Text(spec.transformedItemFileName)});
    FormattedWrite(listing, spec.toMetric == 'N' ? TRANSFORMED_NORMAL_LINE : TRANSFORMED_LOGISTIC_LINE, {});
    if (spec.transformThetas) {
        WriteThetaFiles(listing, spec);
    }
}
