// The ability transformation: the transformed ability file, the statistics in
// the listing, and the end of a short ability file.
#include <gtest/gtest.h>

#include "reports/report_fixture.h"
#include "reports/reports.h"

namespace {

using reporttest::Field;
using testsupport::Records;

class Abilities : public reporttest::ReportRun {
protected:
    void SetUp() override {
        ReportRun::SetUp();
        state_->spec.transformThetas = true;
        state_->spec.thetaFileName = Field("THETA.DAT");
        state_->spec.transformedThetaFileName = Field("THETA.OUT");
    }
    std::int32_t Transform(float A, float K) {
        const TransformCoefficients coefficients{A, K};
        return Run([&] { TransformAbilities(*state_, coefficients); });
    }
    std::vector<std::string> Statistics(const std::string& mean, const std::string& variance,
                                        const std::string& deviation) {
        return {"",
                "",
                " SUMMARY STATISTICS OF TRANSFORMED ABILITIES ",
                "              MEAN = " + mean,
                "           VARIANCE= " + variance,
                " STANDARD DEVIATION= " + deviation};
    }
};

// With A = 1 and K = 0 the file repeats the abilities rounded to three decimals.
TEST_F(Abilities, IdentityRepeatsInputToThreeDecimals) {
    dir_.Write("THETA.DAT", Records({"  0.1234", "  -1.5", "2.0006", "0.1236"}));
    state_->spec.thetaFormat = Field("(F10.0)");
    state_->spec.examineeCount = 4;

    EXPECT_EQ(Transform(1.0f, 0.0f), -1);

    EXPECT_EQ(dir_.Read("THETA.OUT"), Records({"     0.123", "    -1.500", "     2.001", "     0.124"}));
    EXPECT_EQ(Listing().size(), 6u);
}

// The format skips an examinee identifier; the record after the last examinee
// is not read; the statistics describe the transformed abilities 1, 3, -1, 2.
TEST_F(Abilities, FormatSkipsIdentifierAndExtraRecordsAreIgnored) {
    dir_.Write("THETA.DAT", Records({"EXAMINEE01   0.000", "EXAMINEE02   1.000", "EXAMINEE03  -1.000",
                                     "EXAMINEE04   0.500", "EXAMINEE05  99.000"}));
    state_->spec.thetaFormat = Field("(10X,F8.3)");
    state_->spec.examineeCount = 4;

    EXPECT_EQ(Transform(2.0f, 1.0f), -1);

    EXPECT_EQ(dir_.Read("THETA.OUT"), Records({"     1.000", "     3.000", "    -1.000", "     2.000"}));
    // mean 5/4, variance (4*15 - 25)/12 = 35/12.
    EXPECT_EQ(Listing(), Statistics("    1.250000", "    2.916667", "    1.707825"));
}

// One examinee leaves the variance undefined; a count below one leaves the mean
// undefined too.
TEST_F(Abilities, StatisticsOfOneOrNoExaminee) {
    struct Case {
        const char* name;
        std::int32_t examinees;
        std::vector<std::string> file;
        std::vector<std::string> listing;
    };
    const std::string nan = "         NaN";
    const std::vector<Case> cases = {
        {"one examinee", 1, {"     2.000"}, Statistics("    2.000000", nan, nan)},
        {"no examinee", 0, {}, Statistics(nan, nan, nan)},
        {"negative count", -2, {}, Statistics(nan, nan, nan)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::filesystem::remove(dir_ / "THETA.OUT");
        dir_.Write("THETA.DAT", Records({"0.5"}));
        state_->spec.thetaFormat = Field("(F8.3)");
        state_->spec.examineeCount = c.examinees;

        EXPECT_EQ(Transform(2.0f, 1.0f), -1);

        EXPECT_EQ(dir_.Read("THETA.OUT"), Records(c.file));
        EXPECT_EQ(Listing(), c.listing);
    }
}

// A file shorter than the count ends the run at the first missing record with
// message 24; the abilities written so far stay, and no statistics are written.
TEST_F(Abilities, ShortFileEndsRunWithoutStatistics) {
    dir_.Write("THETA.DAT", Records({"1.0", "2.0"}));
    state_->spec.thetaFormat = Field("(F8.3)");
    state_->spec.examineeCount = 3;

    EXPECT_EQ(Transform(2.0f, 1.0f), FAILURE_EXIT_STATUS);
    EXPECT_TRUE(Listing().empty());
    DisconnectAllUnits();

    EXPECT_EQ(dir_.Read("THETA.OUT"), Records({"     3.000", "     5.000"}));
    const std::string path = (dir_.path() / "THETA.DAT").string();
    EXPECT_EQ(errors_.str(), "severe (24): end-of-file during read, unit 14, file " + path + "\n");
}

}  // namespace
