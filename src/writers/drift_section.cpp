// The text report's drift section: for each round of the test, the link it
// follows, every anchor's parameters beside its FROM parameters carried onto
// the TO scale, and the test of its location and slope.
#include "writers/drift_section.h"

#include <cmath>
#include <vector>

#include "writers/text_layout.h"

namespace {

// The parameters of an item by name, in the order of its model.
void NamedParameters(ItemModel model, const ItemParameters& parameters, std::vector<std::string>& names,
                     std::vector<double>& values) {
    names.clear();
    values.clear();
    if (model == ItemModel::NRM) {
        for (std::size_t h = 0; h < parameters.slopes.size(); ++h) {
            names.push_back("a" + std::to_string(h + 1));
            values.push_back(parameters.slopes[h]);
        }
        for (std::size_t h = 0; h < parameters.intercepts.size(); ++h) {
            names.push_back("c" + std::to_string(h + 1));
            values.push_back(parameters.intercepts[h]);
        }
        return;
    }
    names.push_back("a");
    values.push_back(parameters.a);
    const bool steps = model == ItemModel::GRM || model == ItemModel::PCM ||
                       model == ItemModel::GPCM;
    for (std::size_t k = 0; k < parameters.b.size(); ++k) {
        names.push_back(steps ? "b" + std::to_string(k + 1) : std::string("b"));
        values.push_back(parameters.b[k]);
    }
    if (model == ItemModel::ThreePL) {
        names.push_back("c");
        values.push_back(parameters.c);
    }
}

void WriteParameters(std::string& text, const DriftRound& round) {
    Line(text, "Parameters in the logistic metric (a is the slope times its scaling constant D):");
    Line(text, "Anchor    Model  Parameter" + Right("TO", 12) + Right("carried", 12) + Right("difference", 12));
    std::vector<std::string> names, ignored;
    std::vector<double> to, carried, difference;
    for (const DriftAnchor& anchor : round.anchors) {
        NamedParameters(anchor.model, anchor.toParameters, names, to);
        NamedParameters(anchor.model, anchor.carried, ignored, carried);
        NamedParameters(anchor.model, anchor.differences, ignored, difference);
        for (std::size_t v = 0; v < names.size(); ++v) {
            const std::string lead = v == 0 ? Left(anchor.from, 9) + " " + Left(ItemModelKey(anchor.model), 5)
                                            : std::string(15, ' ');
            Line(text, lead + "  " + Left(names[v], 9) + Right(Number(to[v], "%.4f"), 12) +
                           Right(Number(v < carried.size() ? carried[v] : NOT_A_NUMBER, "%.4f"), 12) +
                           Right(Number(v < difference.size() ? difference[v] : NOT_A_NUMBER, "%+.4f"), 12));
        }
    }
}

// The degrees of freedom of one value in a round, NaN where none is tested.
double DegreesOf(const DriftRound& round, double DriftValues::*value) {
    for (const DriftAnchor& anchor : round.anchors) {
        if (std::isfinite(anchor.df.*value)) return anchor.df.*value;
    }
    return NOT_A_NUMBER;
}

std::string ValueColumns(const DriftAnchor& anchor, double DriftValues::*value) {
    if (!std::isfinite(anchor.p.*value)) return Right("", 42);
    return Right(Number(anchor.difference.*value, "%+.4f"), 10) + Right(Number(anchor.statistic.*value, "%+.2f"), 8) +
           Right(Number(anchor.p.*value, "%.3e"), 11) + Right(Number(anchor.pAdjusted.*value, "%.3e"), 13);
}

void WriteStudentizedTests(std::string& text, const DriftRound& round);

void WriteWaldTests(std::string& text, const DriftRound& round) {
    Line(text, Left("Anchor", 10) + Right("W", 12) + Right("df", 5) + Right("p", 12) + Right("adjusted p", 13) +
                   "  flag");
    for (const DriftAnchor& anchor : round.anchors) {
        if (!anchor.tested) {
            Paragraph(text, Left(anchor.from, 10), anchor.whyNot, 10);
            continue;
        }
        Line(text, Left(anchor.from, 10) + Right(Number(anchor.waldStatistic, "%.4f"), 12) +
                       Right(std::to_string(anchor.waldDf), 5) + Right(Number(anchor.waldP, "%.3e"), 12) +
                       Right(Number(anchor.waldPAdjusted, "%.3e"), 13) + (anchor.flagged ? "  *" : ""));
        if (!anchor.whyNot.empty()) Paragraph(text, std::string(10, ' '), anchor.whyNot, 10);
    }
}

void WriteTests(std::string& text, const DriftRound& round, double alpha, bool wald) {
    if (wald) {
        WriteWaldTests(text, round);
    } else {
        WriteStudentizedTests(text, round);
    }
    const std::size_t flagged = round.flagged.size();
    Paragraph(text, "",
              flagged == 0 ? "No anchor is flagged: every adjusted p is above " + ShortDecimal(alpha) + "."
                           : std::to_string(flagged) + " flagged (*): " + DriftNames(round.flagged) + ".",
              0);
}

void WriteStudentizedTests(std::string& text, const DriftRound& round) {
    const auto family = [&](const char* name, double DriftValues::*value) {
        const double df = DegreesOf(round, value);
        return std::string(name) + (std::isfinite(df) ? " (df " + Number(df, "%.0f") + ")" : " (not tested)");
    };
    Line(text, std::string(10, ' ') + Left(family("location", &DriftValues::location), 42) +
                   family("log a", &DriftValues::logA));
    const std::string columns = Right("d", 10) + Right("t", 8) + Right("p", 11) + Right("adjusted p", 13);
    Line(text, Left("Anchor", 8) + columns + columns + "  flag");
    for (const DriftAnchor& anchor : round.anchors) {
        if (!anchor.tested) {
            Paragraph(text, Left(anchor.from, 9), anchor.whyNot, 9);
            continue;
        }
        Line(text, Left(anchor.from, 8) + ValueColumns(anchor, &DriftValues::location) +
                       ValueColumns(anchor, &DriftValues::logA) + (anchor.flagged ? "  *" : ""));
        if (!anchor.whyNot.empty()) Paragraph(text, std::string(9, ' '), anchor.whyNot, 9);
    }
}

}  // namespace

std::string WaldRuleWords(double alpha) {
    return "For each anchor, d holds the differences of its free parameters: the TO item's minus the FROM item's "
           "carried onto the TO scale. Its covariance V comes from both tests' item estimates by the delta method "
           "(the anchor's own parameters directly, every anchor's through A and K), and W = d' V^-1 d is referred "
           "to the chi-square with as many degrees of freedom as the item has free parameters (a singular V: its "
           "rank, said so). Holm's step-down rule over the anchors holds the family-wise false-alarm rate at " +
           ShortDecimal(alpha) + ": an anchor is flagged when its adjusted p is at most " + ShortDecimal(alpha) + ".";
}

std::string StudentizedRuleWords(double alpha) {
    return "For each anchor with a location (b, or the mean of its boundaries or steps), d is the TO item's value "
           "minus the FROM item's carried onto the TO scale, of the location and, where the model has a slope of "
           "its own, of log a. For each of the two over the n anchors that have it, t = (d - the mean of the other "
           "anchors' d) / (their SD * sqrt(1 + 1/(n - 1))), referred to Student's t with n - 2 degrees of freedom, "
           "two-sided. Holm's step-down rule over every p-value of a round holds the family-wise false-alarm rate "
           "at " + ShortDecimal(alpha) + ": an anchor is flagged when an adjusted p is at most " +
           ShortDecimal(alpha) + ".";
}

std::string DriftSummaryWords(const DriftResult& drift, std::int32_t number) {
    const std::string section = "section " + std::to_string(number);
    if (drift.rounds.empty()) {
        return drift.request.test == DriftTest::None ? "No drift test was asked for."
                                                     : "No anchor was tested for drift: " + drift.whyNot + ".";
    }
    const DriftRound& first = drift.rounds.front();
    const DriftRound& last = drift.rounds.back();
    const std::string test = std::string("the ") + DriftTestName(drift.request.test) + " test, Holm's rule at " +
                             ShortDecimal(drift.request.alpha);
    std::string words;
    if (drift.rounds.size() > 1) {
        std::string dropped;
        for (std::size_t r = 1; r < drift.rounds.size(); ++r) {
            dropped += (r == 1 ? "" : "; ") + DriftNames(drift.rounds[r].dropped) + " after round " +
                       std::to_string(r);
        }
        words += "Purification dropped " + dropped + ": with every anchor the link was A = " + Number(first.A) +
                 ", K = " + Number(first.K) + "; without them, in round " + std::to_string(last.round) + ", A = " +
                 Number(last.A) + ", K = " + Number(last.K) + ", which the outputs carry. ";
    }
    words += last.flagged.empty()
                 ? "Drift: no anchor is flagged (" + test + ", " + std::to_string(last.tests) + " tests; " + section + ")."
                 : "Drift: " + std::to_string(last.flagged.size()) + " of " + std::to_string(last.anchors.size()) +
                       " anchors flagged (" + test + "; " + section + ").";
    return words;
}

void WriteDriftSection(std::string& text, const LinkAnalysis& analysis, std::int32_t number) {
    const DriftResult& drift = analysis.drift;
    Heading(text, std::to_string(number) + (drift.request.test == DriftTest::Wald
                                                ? ". Anchor drift: each anchor's differences against their errors"
                                                : ". Anchor drift: each anchor against the others, after the link"));
    if (drift.rounds.empty()) {
        Paragraph(text, "", DriftSummaryWords(drift, number), 0);
        return;
    }
    const bool wald = drift.request.test == DriftTest::Wald;
    Paragraph(text, "", wald ? WaldRuleWords(drift.request.alpha) : StudentizedRuleWords(drift.request.alpha), 0);
    if (drift.request.purify) {
        Paragraph(text, "",
                  "Purification: the flagged anchors are dropped and the link made again, until none is flagged or "
                  "fewer than min_anchors = " + std::to_string(drift.request.minAnchors) +
                      " anchors would remain; the outputs carry the last round's link.",
                  0);
    }
    for (const DriftRound& round : drift.rounds) {
        std::string lead = "Round " + std::to_string(round.round) + ": " + std::to_string(round.anchors.size()) +
                           " anchors";
        if (!round.dropped.empty()) {
            lead += ", " + DriftNames(round.dropped) + " dropped after round " + std::to_string(round.round - 1);
        }
        Line(text);
        Paragraph(text, "", lead + "; A = " + Number(round.A) + ", K = " + Number(round.K) + "; " +
                                std::to_string(round.tests) + " tests in Holm's family.", 0);
        WriteParameters(text, round);
        Line(text);
        WriteTests(text, round, drift.request.alpha, wald);
    }
    if (drift.stoppedAtMinimum) {
        Paragraph(text, "", "Purification stopped: dropping the anchors flagged in the last round would leave fewer "
                            "than " + std::to_string(drift.request.minAnchors) + " anchors.", 0);
    }
}
