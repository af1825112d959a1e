// The text report's methods side by side, the jackknife over the anchor
// pairs with each pair's influence, and the check for other minima.
#include <algorithm>
#include <cmath>
#include <string>

#include "writers/report_sections.h"
#include "writers/setting_words.h"
#include "writers/text_layout.h"

// Lays out three sections of the report from results already in the analysis record: the methods'
// estimates, the jackknife over the anchor pairs and the minima found from each start. Each
// procedure appends its heading and lines to the shared text, so the order of the calls is the
// order on the page. A result that is not defined or not done is replaced by its reason or a short
// sentence, and its numbers are not printed. Section numbers are written into headings and
// sentences alike (sections 5 and 7 are referred to by number), so they must be changed together.
void WriteMethods(std::string& text, const LinkAnalysis& analysis) {
    Heading(text, "4. Four methods side by side (double precision, the same anchors and grid)");
    // One flag decides the column headings, the cells of each row and the closing note, so the two
    // SE columns appear in all of them or in none.
    const bool errors = CovariancesGiven(analysis);
    Line(text, Left("Method", 15) + Right("A") + Right("K") + (errors ? Right("SE(A)") + Right("SE(K)") : "") +
                   Right("criterion", 15));
    // Casting the counter needs the methods to be numbered from 0 without gaps, up to
    // LINK_METHOD_COUNT - 1.
    for (std::int32_t m = 0; m < LINK_METHOD_COUNT; ++m) {
        const LinkMethod method = static_cast<LinkMethod>(m);
        const MethodResult& result = Method(analysis, method);
        const std::string lead = Left(LinkMethodName(method), 15);
        // A method without a result keeps its row, with the reason in place of the numbers; it
        // wraps at column 15, the width of the method's name.
        if (!result.defined) {
            Paragraph(text, lead + "not defined: ", result.whyNot, 15);
            continue;
        }
        std::string row = lead + Right(Number(result.estimate.A)) + Right(Number(result.estimate.K));
        if (errors) {
            const EstimationErrors& estimation = result.estimation;
            // With fixed slopes A has no error to show, so its cell says "fixed". When the errors
            // are not defined, both cells hold a dash, which keeps the criterion under its
            // heading.
            row += estimation.defined ? Right(analysis.setting.fixedSlopes ? "fixed" : Number(estimation.seA)) +
                                            Right(Number(estimation.seK))
                                      : Right("-") + Right("-");
        }
        // Only the two characteristic-curve methods minimise a criterion; the rows of the moment
        // methods end before that column.
        const bool criterionMethod = method == LinkMethod::Haebara || method == LinkMethod::StockingLord;
        if (criterionMethod) row += Right(Number(result.estimate.criterion, "%.6e"), 15);
        // setting.criterion names the method that carries the result; its mark follows the last
        // cell, outside the columns.
        if (method == analysis.setting.criterion) row += "  " + analysis.setting.words.carrier;
        Line(text, row);
    }
    Paragraph(text, "", analysis.setting.words.criteria, 0);
    if (errors) {
        Paragraph(text, "",
                  "SE(A) and SE(K) are those from the item estimates (the delta method: the characteristic-curve "
                  "methods through their minimum, the moment methods through their formulas); only the method "
                  "that carries the result has a jackknife (section 5).",
                  0);
    }
}

void WriteJackknife(std::string& text, const LinkAnalysis& analysis) {
    const JackknifeResult& jackknife = analysis.jackknife;
    Heading(text, "5. Linking error and each anchor's influence (jackknife over the anchor pairs)");
    // Without a jackknife the section is its heading and the reason; the return also leaves out
    // the table of pairs, whose columns are jackknife results.
    if (!jackknife.defined) {
        Paragraph(text, "", "No linking error can be given: " + jackknife.whyNot + ".", 0);
        return;
    }
    const std::string seA = analysis.setting.fixedSlopes ? "A is fixed at 1" : "SE(A) = " + Number(jackknife.seA);
    Line(text, std::string("Method ") + LinkMethodKey(analysis.setting.criterion) + ", n = " +
                   std::to_string(jackknife.n) + " pairs: " + seA + ", SE(K) = " + Number(jackknife.seK));
    // Said once: in the summary, when it gives the standard errors.
    if (!analysis.summary.seDefined) Paragraph(text, "", JACKKNIFE_WORDS, 0);
    Paragraph(text, "", "change: the estimate without the pair minus the estimate with every pair.", 0);
    Paragraph(text, "",
              "stat: how far the pair's change lies from the mean of the other pairs' changes, in standard "
              "deviations of theirs. These measure each pair's influence on the link, not drift: an informative "
              "anchor moves the link most whether or not it drifted (the drift test is section 7).",
              0);
    // One finite share is enough to print the explanation of shares; a pair without one then has a
    // blank cell in the table.
    const bool shares = std::any_of(analysis.pairs.begin(), analysis.pairs.end(),
                                    [](const AnchorPair& pair) { return std::isfinite(pair.share); });
    Paragraph(text, "", shares ? "share: the pair's part of the criterion at the refined minimum; the shares add to "
                                 "1, and a pair whose misfit offsets the others' has a negative share."
                               : "share: none is given, the criterion at the refined minimum is at rounding level.",
              0);
    Line(text, "Pair   FROM    TO" + Right("A without", 12) + Right("K without", 12) + Right("change A", 12) +
                   Right("change K", 12) + Right("stat A", 8) + Right("stat K", 8) + Right("share", 9));
    // Rows are numbered from 1. The first three cells are 4, 7 and 6 wide, together the 17
    // characters of "Pair   FROM    TO", so a change to one needs a change to the other.
    for (std::size_t p = 0; p < analysis.pairs.size(); ++p) {
        const AnchorPair& pair = analysis.pairs[p];
        // A fixed A does not vary between pairs, so its statistic is left blank; the cell is still
        // padded to 8 to keep the later columns in place.
        const std::string statA = analysis.setting.fixedSlopes ? "" : Number(pair.statisticA, "%.2f");
        Line(text, Right(std::to_string(p + 1), 4) + Right(ItemName(pair.from), 7) +
                       Right(ItemName(pair.to), 6) + Right(Number(pair.leaveOutA), 12) +
                       Right(Number(pair.leaveOutK), 12) + Right(Number(pair.changeA, "%+.6f"), 12) +
                       Right(Number(pair.changeK, "%+.6f"), 12) + Right(statA, 8) +
                       Right(Number(pair.statisticK, "%.2f"), 8) +
                       Right(std::isfinite(pair.share) ? Number(pair.share, "%.4f") : "", 9));
    }
}

void WriteStability(std::string& text, const LinkAnalysis& analysis) {
    const StabilityResult& stability = analysis.stability;
    Heading(text, "6. A check for other minima");
    if (!stability.done) {
        Line(text, "No minima were computed.");
        return;
    }
    Line(text, "The criterion minimised in double precision from each start:");
    for (const StabilityStart& start : stability.starts) {
        std::string line = "  " + Left(start.label + ":", 21) + "A = " + Right(Number(start.start.A), 10) +
                           "  K = " + Right(Number(start.start.K), 10) + "  -> ";
        // reached is read only when the start led to a minimum; otherwise the reason takes its
        // place after the arrow.
        if (start.minimum) {
            Line(text, line + "A = " + Number(start.reached.A) + ", K = " + Number(start.reached.K));
        } else {
            Paragraph(text, line, start.whyNot, 6);
        }
    }
    Line(text, "Distinct minima, lowest first:");
    // The minima are printed in the order of the record, so the list must already be sorted by
    // criterion for the line above to hold.
    for (const MethodResult& minimum : stability.minima) {
        Line(text, "  " + EstimateText(minimum.estimate) + (minimum.beyondRunCutOff ? "  (beyond the run's cut-off)" : ""));
    }
    // The note explains the mark on the lines above, so it is written only when at least one
    // minimum carries it.
    if (std::any_of(stability.minima.begin(), stability.minima.end(),
                    [](const MethodResult& minimum) { return minimum.beyondRunCutOff; })) {
        Paragraph(text, "", "Beyond the run's cut-off: some anchor's exponent passes it there, so the run's own "
                            "criterion may not share that minimum.", 0);
    }
    Line(text, stability.runIsLowest ? "The refined minimum is the lowest minimum found."
                                     : "The refined minimum is NOT the lowest minimum found.");
}

