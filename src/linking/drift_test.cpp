// The studentized drift test and Holm's rule.
#include "linking/drift_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "linking/pair_marking.h"
#include "mathlib/distributions.h"

namespace {

// The others' SD is taken as at least this: differences at the rounding level
// of the parameters (a link of items that agree exactly) are no evidence of
// drift, and a spread of 0 gives no infinite statistic.
constexpr double DRIFT_SD_FLOOR = 1e-9;

// Fewer anchors than this leave the others' SD without a degree of freedom.
constexpr std::size_t LEAST_TESTED_ANCHORS = 3;

bool HasLocation(ItemModel model) { return model != ItemModel::NRM; }

// A slope of its own, as opposed to the 1 of the Rasch models and the
// nominal model's category slopes.
bool HasFreeSlope(ItemModel model) {
    return model == ItemModel::TwoPL || model == ItemModel::ThreePL ||
           model == ItemModel::GRM || model == ItemModel::GPCM;
}

double Mean(const std::vector<double>& values) {
    // The NaN travels into the anchor's difference, and TestValue then leaves that anchor out.
    if (values.empty()) return NOT_A_NUMBER;
    double sum = 0.0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

// TO minus carried, over as many entries as both items have. Intercepts are walked by the slopes'
// count, so each item needs at least as many intercepts as slopes.
ItemParameters Differences(const ItemParameters& to, const ItemParameters& carried) {
    ItemParameters d;
    d.a = to.a - carried.a;
    d.c = to.c - carried.c;
    for (std::size_t k = 0; k < to.b.size() && k < carried.b.size(); ++k) d.b.push_back(to.b[k] - carried.b[k]);
    for (std::size_t h = 0; h < to.slopes.size() && h < carried.slopes.size(); ++h) {
        d.slopes.push_back(to.slopes[h] - carried.slopes[h]);
        d.intercepts.push_back(to.intercepts[h] - carried.intercepts[h]);
    }
    return d;
}

// One of the two values over the anchors that have it: t, df and p of each
// (Out), or whyNot (Out) when fewer than three anchors have it.
void TestValue(std::vector<DriftAnchor>& anchors, double DriftValues::*value, const char* name) {
    // members[j] is the anchor whose difference is d[j]; the results are written back through it,
    // since anchors without the value leave gaps.
    std::vector<std::size_t> members;
    std::vector<double> d;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        if (std::isfinite(anchors[i].difference.*value)) {
            members.push_back(i);
            d.push_back(anchors[i].difference.*value);
        }
    }
    // With two anchors df would be 0 and StudentizedStatistic would divide by n - 2 = 0.
    if (members.size() < LEAST_TESTED_ANCHORS) {
        for (std::size_t i : members) {
            DriftAnchor& anchor = anchors[i];
            // The reason is appended, not assigned, because the same anchor may fail here for its
            // location and again for its log a.
            anchor.whyNot += std::string(anchor.whyNot.empty() ? "" : "; ") + "its " + name +
                             " is not tested: fewer than three anchors have one";
        }
        return;
    }
    // Of n values, n - 1 are the others, and their mean takes one more degree of freedom: five
    // anchors give df 3.
    const double df = static_cast<double>(d.size()) - 2.0;
    for (std::size_t j = 0; j < members.size(); ++j) {
        DriftAnchor& anchor = anchors[members[j]];
        anchor.statistic.*value = StudentizedStatistic(d, j);
        anchor.df.*value = df;
        anchor.p.*value = StudentTwoSidedP(anchor.statistic.*value, df);
        // One tested value is enough: an anchor with a location but no log a still counts as
        // tested.
        anchor.tested = true;
    }
}

// An item with its slope in the logistic metric: a link file's a times its D.
AnchorItem LogisticItem(const AnchorItem& item) {
    AnchorItem logistic = item;
    // Setting D to NaN marks the slope as already multiplied: a = 1 with D = 1.7 becomes 1.7, and
    // a second pass would leave it there. An item with no finite D keeps its a.
    if (std::isfinite(item.parameters.D)) {
        logistic.parameters.a = item.parameters.D * item.parameters.a;
        logistic.parameters.D = NOT_A_NUMBER;
    }
    return logistic;
}

}  // namespace

const char* DriftTestKey(DriftTest test) {
    switch (test) {
        case DriftTest::None: return "none";
        case DriftTest::Studentized: return "studentized";
        case DriftTest::Wald: return "wald";
    }
    return "";
}

const char* DriftTestName(DriftTest test) {
    switch (test) {
        case DriftTest::None: return "no";
        case DriftTest::Studentized: return "studentized";
        case DriftTest::Wald: return "Wald";
    }
    return "";
}

std::vector<DriftInput> DriftInputsOf(const LinkAnalysis& analysis) {
    std::vector<DriftInput> inputs;
    for (std::size_t p = 0; p < analysis.pairs.size(); ++p) {
        const AnchorPair& pair = analysis.pairs[p];
        // A pair whose TO item is 0 gives no input, so positions in the result need not match
        // those in analysis.pairs.
        if (pair.to.item == 0) continue;
        DriftInput input;
        input.from = ItemName(pair.from);
        input.to = ItemName(pair.to);
        input.fromItem = LogisticItem(pair.from);
        input.toItem = LogisticItem(pair.to);
        // A flagged pair stays in the list with its reason, so that it is still reported in the
        // round. Only its first flag is quoted.
        input.usable = pair.flags.empty();
        if (!input.usable) input.whyNot = "not tested: a parameter cannot be right (" + pair.flags.front() + ")";
        inputs.push_back(input);
    }
    return inputs;
}

// Moves an item to the scale A * theta + K so that its curve stays the same; A must not be 0. With
// A = 2 and K = 1, a = 1 and b = 0.5 become 0.5 and 2. At theta = 1, which moves to 3, a * (theta
// - b) is 0.5 both before and after. The asymptote c is copied unchanged.
ItemParameters CarriedParameters(const AnchorItem& item, double A, double K) {
    const ItemParameters& from = item.parameters;
    ItemParameters carried = from;
    carried.a = from.a / A;
    for (double& b : carried.b) b = A * b + K;
    for (std::size_t h = 0; h < from.slopes.size(); ++h) {
        carried.slopes[h] = from.slopes[h] / A;
        // The slope is read from the original item, as the carried one is already divided by A.
        // Slope 1 and intercept 0 become 0.5 and -0.5 for A = 2, K = 1, and theta = 1, moved to 3,
        // still gives 1.
        carried.intercepts[h] = from.intercepts[h] - from.slopes[h] * K / A;
    }
    return carried;
}

// Measures values[p] against the mean and spread of the other n - 1 values, so that a drifting
// anchor does not widen the spread it is judged by. It needs n of at least 3. For 0, 2 and 5 with
// p = 2, the others have mean 1 and SD 1.414, and t is 4 / (1.414 * 1.225), about 2.31.
double StudentizedStatistic(const std::vector<double>& values, std::size_t p) {
    const std::size_t n = values.size();
    double mean = 0.0, squares = 0.0;
    MomentsWithout(values, p, mean, squares);
    const double sd = std::max(std::sqrt(squares / static_cast<double>(n - 2)), DRIFT_SD_FLOOR);
    // The added 1 / (n - 1) is the variance of the others' mean, which is itself an estimate.
    return (values[p] - mean) / (sd * std::sqrt(1.0 + 1.0 / static_cast<double>(n - 1)));
}

// NaN entries stay NaN and do not count in m. They must be gone before the sort, whose comparison
// gives no valid order with them. For 0.01, 0.04 and 0.03 the products in rising order are 0.03,
// 0.06 and 0.04, and the result is 0.03, 0.06 and 0.06 in the input's order.
std::vector<double> HolmAdjusted(const std::vector<double>& p) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (!std::isnan(p[i])) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return p[x] < p[y]; });
    std::vector<double> adjusted(p.size(), NOT_A_NUMBER);
    const double m = static_cast<double>(order.size());
    double running = 0.0;
    for (std::size_t j = 0; j < order.size(); ++j) {
        // The running maximum keeps a larger p-value from ending up with a smaller adjusted one.
        running = std::max(running, std::min(1.0, (m - static_cast<double>(j)) * p[order[j]]));
        adjusted[order[j]] = running;
    }
    return adjusted;
}

// The part both tests share: names, parameters and differences. Test results and whyNot are left
// to the caller.
DriftAnchor CarriedAnchor(const DriftInput& input, double A, double K) {
    DriftAnchor anchor;
    anchor.from = input.from;
    anchor.to = input.to;
    anchor.byNumber = input.fromItem.id.empty();
    anchor.model = input.fromItem.model;
    anchor.toParameters = input.toItem.parameters;
    anchor.carried = CarriedParameters(input.fromItem, A, K);
    anchor.differences = Differences(anchor.toParameters, anchor.carried);
    return anchor;
}

// Needs waldP filled in for the round's anchors, NaN where there is no test. The family here has
// one p-value an anchor, against two in TestDrift.
void FlagByHolm(DriftRound& round, double alpha) {
    std::vector<double> p;
    for (const DriftAnchor& anchor : round.anchors) p.push_back(anchor.waldP);
    const std::vector<double> adjusted = HolmAdjusted(p);
    round.tests = static_cast<std::int32_t>(
        std::count_if(p.begin(), p.end(), [](double value) { return !std::isnan(value); }));
    round.flagged.clear();
    for (std::size_t i = 0; i < round.anchors.size(); ++i) {
        DriftAnchor& anchor = round.anchors[i];
        anchor.tested = !std::isnan(anchor.waldP);
        anchor.waldPAdjusted = adjusted[i];
        // A comparison with NaN is false, so an untested anchor is never flagged.
        anchor.flagged = anchor.waldPAdjusted <= alpha;
        if (anchor.flagged) round.flagged.push_back(anchor.from);
    }
}

void TestDrift(const std::vector<DriftInput>& inputs, double A, double K, const DriftRequest& request,
               DriftRound& round) {
    round.A = A;
    round.K = K;
    // Only the results are reset; the round's number and its dropped anchors, set by
    // TestRecordDrift, are kept.
    round.anchors.clear();
    round.flagged.clear();
    for (const DriftInput& input : inputs) {
        DriftAnchor anchor = CarriedAnchor(input, A, K);
        if (!input.usable) {
            anchor.whyNot = input.whyNot;
        } else if (!HasLocation(anchor.model)) {
            anchor.whyNot = "not tested: a nominal item has no location";
        } else {
            // Comparing means gives an item with several b's a single location, and carrying keeps
            // it consistent: the mean of A * b + K is A times the mean of b, plus K.
            anchor.difference.location = Mean(anchor.toParameters.b) - Mean(anchor.carried.b);
            if (HasFreeSlope(anchor.model)) {
                // The difference of logs measures the ratio of the slopes: 1.2 against 0.6 gives
                // 0.693. A slope of 0 or less gives no finite logarithm, and TestValue then passes
                // the anchor over.
                anchor.difference.logA = std::log(anchor.toParameters.a) - std::log(anchor.carried.a);
            }
        }
        // Untested anchors are added too, so that round.anchors follows inputs one for one.
        round.anchors.push_back(anchor);
    }
    TestValue(round.anchors, &DriftValues::location, "location");
    TestValue(round.anchors, &DriftValues::logA, "log a");
    // Holm's family: every p-value of the round, locations and slopes together.
    std::vector<double> p;
    for (const DriftAnchor& anchor : round.anchors) {
        // Two entries an anchor, NaN included, put anchor i at 2 * i and 2 * i + 1, where the loop
        // below reads them back.
        p.push_back(anchor.p.location);
        p.push_back(anchor.p.logA);
    }
    const std::vector<double> adjusted = HolmAdjusted(p);
    round.tests = static_cast<std::int32_t>(
        std::count_if(p.begin(), p.end(), [](double value) { return !std::isnan(value); }));
    for (std::size_t i = 0; i < round.anchors.size(); ++i) {
        DriftAnchor& anchor = round.anchors[i];
        anchor.pAdjusted.location = adjusted[2 * i];
        anchor.pAdjusted.logA = adjusted[2 * i + 1];
        anchor.flagged = anchor.pAdjusted.location <= request.alpha || anchor.pAdjusted.logA <= request.alpha;
        if (anchor.flagged) round.flagged.push_back(anchor.from);
    }
}

void WarnOfDrift(const DriftResult& drift, std::vector<SummaryWarning>& warnings) {
    if (drift.rounds.empty()) return;
    // Only the last round is reported, as it is the one that belongs to the final link.
    const DriftRound& last = drift.rounds.back();
    std::vector<std::string> names;
    for (const DriftAnchor& anchor : last.anchors) {
        if (anchor.flagged) names.push_back(DriftAnchorName(anchor));
    }
    if (!names.empty()) {
        const bool one = names.size() == 1;
        warnings.push_back(
            {"driftFlagged",
             std::string(one ? "Anchor " : "Anchors ") + DriftNames(names) + (one ? " differs" : " differ") +
                 (drift.request.test == DriftTest::Wald
                      ? ", once carried onto the TO scale, from the TO items more than their estimates' errors allow ("
                      : " from the other anchors, once carried onto the TO scale, more than their spread allows (") +
                 DriftTestName(drift.request.test) + " test, Holm's rule at a family-wise rate of " +
                 ShortDecimal(drift.request.alpha) + "; section 7): a sign of drift; look at " +
                 (one ? "its" : "their") + " parameters and consider linking without " + (one ? "it." : "them.")});
    }
    if (drift.stoppedAtMinimum) {
        warnings.push_back({"purificationStopped",
                            "Purification stopped with anchors still flagged: dropping them would leave fewer than "
                            "min_anchors = " + std::to_string(drift.request.minAnchors) +
                                " anchors; the outputs carry the link of the last round (section 7)."});
    }
}

void TestRecordDrift(LinkAnalysis& record, const DriftRequest& request, const std::vector<DriftRound>& earlier,
                     const WaldStatistics* wald) {
    DriftResult& drift = record.drift;
    // This empties the record's old rounds before earlier is copied, so earlier must not refer to
    // record.drift.rounds itself. The early returns below keep the copied rounds and give their
    // reason in whyNot.
    drift = DriftResult{};
    drift.request = request;
    drift.rounds = earlier;
    if (request.test == DriftTest::None) {
        drift.whyNot = "no test was asked for";
        return;
    }
    const MethodResult& refined = Refined(record);
    if (!refined.defined) {
        drift.whyNot = "the link has no A and K: " + refined.whyNot;
        return;
    }
    if (!record.summary.identified) {
        drift.whyNot = "A and K are not identified";
        return;
    }
    DriftRound& round = drift.rounds.emplace_back();
    // The new round is already in the list, so its number counts from 1.
    round.round = static_cast<std::int32_t>(drift.rounds.size());
    if (!earlier.empty()) round.dropped = earlier.back().flagged;
    const std::vector<DriftInput> inputs = DriftInputsOf(record);
    if (request.test == DriftTest::Wald) {
        if (wald == nullptr) {
            // Takes back the round just opened, so that rounds holds no untested one. The
            // reference round is invalid from here on.
            drift.rounds.pop_back();
            drift.whyNot = "the Wald test needs the covariances of the item estimates";
            return;
        }
        round.A = refined.estimate.A;
        round.K = refined.estimate.K;
        // The anchors must be in place before the call below, which works on the round and has to
        // supply the waldP that FlagByHolm reads.
        for (const DriftInput& input : inputs) round.anchors.push_back(CarriedAnchor(input, round.A, round.K));
        (*wald)(round);
        FlagByHolm(round, request.alpha);
    } else {
        TestDrift(inputs, refined.estimate.A, refined.estimate.K, request, round);
    }
    const DriftRound& tested = drift.rounds.back();
    // Untested anchors count as remaining. With 4 anchors, 2 of them flagged, and minAnchors = 3,
    // 2 would remain and stoppedAtMinimum is set.
    const std::size_t remaining = tested.anchors.size() - tested.flagged.size();
    drift.stoppedAtMinimum = request.purify && !tested.flagged.empty() &&
                             remaining < static_cast<std::size_t>(request.minAnchors);
}
