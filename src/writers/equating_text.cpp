// The report's section on the equating: the rules in words, each population,
// the conversion table and the moments of the distributions.
#include <cmath>
#include <cstdio>
#include <string>

#include "writers/equating_tables.h"

namespace {

// value under the printf layout; "NaN" when it is not a finite number.
std::string Number(double value, const char* layout = "%.6f") {
    // The check covers infinities as well as NaN, so the platform's own spellings of them never
    // reach the report.
    if (!std::isfinite(value)) return "NaN";
    char field[64];
    // snprintf is bounded by the 64 bytes and always ends the field with a zero, which the
    // conversion to std::string relies on.
    std::snprintf(field, sizeof field, layout, value);
    return field;
}

// Pads on the left: Right("12", 5) gives three spaces and then 12. Text as wide as the column or
// wider is returned whole, so a long number pushes its row out instead of losing digits. Testing
// the size first also keeps the unsigned subtraction from wrapping round.
std::string Right(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// The counterpart for labels, padding on the right, with the same rule that text too long for its
// column is kept whole.
std::string Left(const std::string& text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

void Line(std::string& text, const std::string& line = "") {
    text += line;
    text += '\n';
}

std::string DescribePopulation(const PopulationRequest& population) {
    // The number of points is taken from the theta vector itself, while the bounds, mean and sd
    // come from the fields of the request.
    const std::string points = std::to_string(population.weights.theta.size()) + " points";
    switch (population.kind) {
        case PopulationKind::Uniform:
        case PopulationKind::Normal:
            // The %g layout drops trailing zeros, so a bound of -4 is printed as -4 and not as
            // -4.000000.
            return "normal density over " + points + " from " + Number(population.low, "%g") + " to " +
                   Number(population.high, "%g") + ", mean " + Number(population.mean, "%g") + ", sd " +
                   Number(population.sd, "%g");
        case PopulationKind::Quadrature:
            return "Gauss-Hermite quadrature, " + points + ", for mean " + Number(population.mean, "%g") +
                   ", sd " + Number(population.sd, "%g");
        case PopulationKind::File: return points + " and weights from " + population.file;
    }
    // Reached only for a kind outside the cases above; it keeps a return value on every path.
    return "";
}

void MomentRow(std::string& text, const char* label, const ScoreMoments& moments) {
    // The widths must stay those of the heading in MomentsAndNotes: a label of 6 and columns of
    // 12, so that "mean" ends at column 18, as the first number does.
    Line(text, Left(label, 6) + Right(Number(moments.mean), 12) + Right(Number(moments.sd), 12) +
                   Right(Number(moments.skewness), 12) + Right(Number(moments.kurtosis), 12));
}

// The rules of both equatings in words, as asked.
void RulesInWords(std::string& text, const EquatingResult& result, const EquatingSides& sides) {
    const EquatingRequest& request = result.request;
    // The converted side is the one whose raw scores get equivalents; the other side gives the
    // scale these equivalents are on.
    const std::string converted = sides.converted, onto = sides.onto;
    Line(text, "Raw scores sum the category scores 0 ... m - 1 over every item: FROM 0 to " +
                   std::to_string(result.fromMaximum) + ", TO 0 to " + std::to_string(result.toMaximum) + ".");
    Line(text, "The FROM items are carried onto the TO scale by the link, A = " + Number(result.A) +
                   ", K = " + Number(result.K) + ".");
    // The two equatings are asked for separately, so either paragraph, both or neither may follow
    // the link.
    if (request.trueScore) {
        Line(text, "True-score equating: the theta (TO scale) at which the " + converted +
                       " characteristic curve equals the");
        // Both asymptote sums are printed because the linear rule is their ratio: with sums of 4
        // and 5, a score of 2 goes to 2 x 5 / 4 = 2.5.
        Line(text, "  score, and the " + onto + " expected score there. Scores up to the sum of the " + converted +
                       " asymptotes (" + Number(sides.asymptoteSum, "%.4f") + ") go");
        Line(text, "  by Kolen's linear rule onto 0 ... the sum of the " + onto + " asymptotes (" +
                       Number(sides.ontoAsymptoteSum, "%.4f") + "), and the maximum onto the");
        Line(text, "  " + onto + " maximum; neither has a theta.");
        Line(text, "  A score that the " + converted + " curve never reaches is marked unreachable and has no " +
                       "equivalent.");
    }
    if (request.observedScore) {
        Line(text, "Observed-score equating: equipercentile on the continuized score distributions of the");
        // The second weight is derived from the first, so the two sum to one: 0.25 prints as 0.25
        // x TO population + 0.75 x FROM population.
        Line(text, "  synthetic population " + Number(request.syntheticWeight, "%g") + " x TO population + " +
                       Number(1.0 - request.syntheticWeight, "%g") +
                       " x FROM population (Lord-Wingersky recursion).");
        Line(text, "  TO population (TO scale):     " + DescribePopulation(request.toPopulation));
        Line(text, "  FROM population (FROM scale): " + DescribePopulation(request.fromPopulation));
        Line(text, "  The FROM population's points are carried onto the TO scale by the link.");
    }
}

// The conversion table: a row per converted score, with each equivalent's SE
// beside it where the item estimates come with their covariances.
void ConversionTable(std::string& text, const EquatingResult& result, const EquatingSides& sides) {
    const EquatingRequest& request = result.request;
    // This one flag adds the SE columns to the header and to the rows alike; the two must agree or
    // the columns shift.
    const bool errors = result.errorsPresent;
    std::string header = "Score";
    // The header's pieces have the widths of the cells below: 12 for theta, 12 for the true score,
    // 10 for the SE, and 2 + 11 for the rule. A change to one needs the same change to the other.
    if (request.trueScore) header += std::string("       theta  true score") + (errors ? "        SE" : "") + "  rule       ";
    if (request.observedScore) {
        header += std::string("    observed") + (errors ? "        SE" : "") + "        " + sides.distributionName;
    }
    Line(text, header);
    // The maximum is itself a score, so there are maximum + 1 rows, and the result's vectors are
    // indexed directly by the score.
    for (std::int32_t x = 0; x <= sides.maximum; ++x) {
        std::string row = Right(std::to_string(x), 5);
        if (request.trueScore) {
            const TrueScoreRule rule = result.trueScoreRule[x];
            // Only a score solved for theta shows one; under the other rules the cell is blank but
            // keeps its width.
            row += Right(rule == TrueScoreRule::Theta ? Number(result.theta[x]) : "", 12);
            row += Right(rule == TrueScoreRule::Unreachable ? "" : Number(result.trueScore[x]), 12);
            // An SE that is not finite is left blank here, where Number alone would print NaN.
            if (errors) row += Right(std::isfinite(result.seTrueScore[x]) ? Number(result.seTrueScore[x]) : "", 10);
            row += "  " + Left(TrueScoreRuleName(rule), 11);
        }
        if (request.observedScore) {
            row += Right(Number(result.observedScore[x]), 12);
            if (errors) {
                row += Right(std::isfinite(result.seObservedScore[x]) ? Number(result.seObservedScore[x]) : "", 10);
            }
            // Exponent layout keeps the digits of small probabilities: 0.0000123 prints as
            // 1.2300e-05, where %.6f would leave 0.000012.
            row += Right(Number((*sides.distribution)[x], "%.4e"), 12);
        }
        Line(text, row);
    }
}

// The moments of the observed-score distributions and what the columns mean.
void MomentsAndNotes(std::string& text, const EquatingResult& result) {
    const EquatingRequest& request = result.request;
    if (request.observedScore) {
        // The direction decides whose scores are equated, and with that both the label of the
        // third row and the distribution its moments are taken under.
        const bool toFrom = request.direction == EquatingDirection::ToFrom;
        Line(text);
        Line(text, "Moments       mean          sd    skewness    kurtosis");
        MomentRow(text, "f(x)", result.fromMoments);
        MomentRow(text, "g(y)", result.toMoments);
        MomentRow(text, toFrom ? "e(y)" : "e(x)", result.equatedMoments);
        Line(text, "f: FROM scores, g: TO scores, both in the synthetic population; e: the observed-score");
        Line(text, std::string("equivalents under ") + (toFrom ? "g" : "f") +
                       ". Kurtosis is the fourth standardised moment (3 for a normal distribution).");
    }
    if (result.errorsPresent) {
        Line(text);
        Line(text, "SE: the equivalent's standard error from the item estimates (the delta method through both");
        Line(text, "tests' item parameters and the link's A and K); none where a score has no equivalent.");
    }
}

}  // namespace

// Builds the section in reading order, ending each line with a newline. A section number of 0 or
// less leaves the heading unnumbered; 5 gives "5. Equating: ...".
std::string EquatingReportSection(const EquatingResult& result, std::int32_t sectionNumber) {
    // The sides are worked out once and handed on, so that the heading, the rules and the table
    // name the same tests.
    const EquatingSides sides = SidesOf(result);
    std::string text;
    const std::string heading = (sectionNumber > 0 ? std::to_string(sectionNumber) + ". " : std::string()) +
                                "Equating: " + std::string(sides.converted) + " raw scores on the " + sides.onto +
                                " raw-score scale";
    Line(text);
    Line(text, heading);
    // The underline is as long as the finished heading, number included.
    Line(text, std::string(heading.size(), '-'));
    RulesInWords(text, result, sides);
    Line(text);
    ConversionTable(text, result, sides);
    MomentsAndNotes(text, result);
    return text;
}
