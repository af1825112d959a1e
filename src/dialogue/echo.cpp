// The echo of the confirmed specifications in the listing: each record layout
// next to the answer it reports, in the order the listing shows them.
#include "dialogue/echo.h"

#include "recordio/record_format.h"

namespace {

constinit const Layout TITLE_LINE{"(A)"};
constinit const Layout POINT_COUNT_LINE{"(' NUMBER OF ABILITY SCALE POINTS= ',I4)"};
constinit const Layout GRADED_LINE{"(' GRADED RESPONSE MODEL')"};
constinit const Layout NOMINAL_LINE{"(' NOMINAL RESPONSE MODEL')"};
constinit const Layout DICHOTOMOUS_LINE{"(' DICHOTOMOUS RESPONSE MODEL')"};
constinit const Layout PARAMETER_COUNT_LINE{"(' ICC MODEL HAS ',I4,' PARAMETERS',/)"};

constinit const Layout FROM_FILE_NAME_LINE{"(' FROM METRIC ITEM PARAMETER FILE NAME IS ',/,A)"};
// Subtle: this one record has no leading blank.
constinit const Layout FROM_TOLVAR_LINE{"('FROM FILE IS IN TOLVAR FORM')"};
constinit const Layout FROM_MULTILOG_LINE{"(' FROM FILE IS IN MULTILOG FORM')"};
constinit const Layout FILE_FORMAT_LINE{"(' FILE FORMAT IS ',A)"};
constinit const Layout FROM_ITEM_COUNT_LINE{R"((' NUMBER OF ITEMS IN "FROM" TEST IS ',I4))"};
constinit const Layout FROM_NORMAL_LINE{"(' FROM TEST IS IN NORMAL OGIVE METRIC')"};
constinit const Layout FROM_LOGISTIC_LINE{"(' FROM TEST IS IN LOGISTIC OGIVE METRIC')"};

constinit const Layout TO_FILE_NAME_LINE{"(/,' TO METRIC ITEM PARAMETER FILE NAME IS ',/,A)"};
constinit const Layout TO_TOLVAR_LINE{"(' TO FILE IS IN TOLVAR FORM')"};
constinit const Layout TO_MULTILOG_LINE{"(' TO FILE IS IN MULTILOG FORM')"};
constinit const Layout TO_ITEM_COUNT_LINE{R"((' NUMBER OF ITEMS IN "TO" TEST IS ',I4))"};
constinit const Layout TO_NORMAL_LINE{"(' TO TEST IS IN NORMAL OGIVE METRIC')"};
constinit const Layout TO_LOGISTIC_LINE{"(' TO TEST IS IN LOGISTIC OGIVE METRIC')"};

constinit const Layout TRANSFORMED_ITEM_FILE_LINE{"(/,' TRANSFORMED ITEM PARAMETER FILE NAME IS ',/,A)"};
constinit const Layout TRANSFORMED_NORMAL_LINE{"(/,' TRANSFORMED PARAMETERS WILL BE IN NORMAL OGIVE METRIC')"};
constinit const Layout TRANSFORMED_LOGISTIC_LINE{
    "(/,' TRANSFORMED PARAMETERS WILL BE IN',/,'   LOGISTIC OGIVE METRIC')"};

constinit const Layout THETA_FILE_LINE{R"((/,' NAME OF "FROM" THETA FILE IS ',/,A))"};
constinit const Layout EXAMINEE_COUNT_LINE{R"((' NUMBER OF EXAMINEES IN "FROM" THETA FILE IS ',I4))"};
// For a count that does not fit four columns, so it shows as typed.
constinit const Layout WIDE_EXAMINEE_COUNT_LINE{
    R"((' NUMBER OF EXAMINEES IN "FROM" THETA FILE IS ',I11))"};
constinit const Layout TRANSFORMED_THETA_FILE_LINE{"(/,' NAME OF FILE FOR TRANSFORMED THETAS IS ',/,A)"};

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
