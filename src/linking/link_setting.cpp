// The setting of a link as the record shows it: its enumerations, points and
// constants, its rules in words and each anchor pair, from the problem the way
// in built. Where the problem restates a program's own run, the rules are the
// run's (how it started, stopped and read its items); else they are this
// engine's.
#include <algorithm>

#include "linking/link_policy.h"
#include "linking/mixed_link.h"
#include "mathlib/decimals.h"

#ifndef CCLINK_VERSION
#error "CCLINK_VERSION is defined by the build from the project's version"
#endif

namespace {

// An anchor as the record shows it: its row, id, model and parameters as its
// table gives them, with the item's scaling constant D where that is part of
// the data.
AnchorItem RecordItem(const MixedItem& item, std::int32_t row, bool logisticSlopes) {
    AnchorItem anchor;
    anchor.item = row;
    anchor.id = item.id;
    anchor.model = item.model;
    anchor.categoryCount = CategoryCount(item);
    if (item.model == ItemModel::NRM) {
        anchor.parameters.slopes = item.slopes;
        anchor.parameters.intercepts = item.intercepts;
        return anchor;
    }
    anchor.parameters.a = item.a;
    if (!logisticSlopes) anchor.parameters.D = item.D;
    anchor.parameters.b = item.b;
    if (item.model == ItemModel::ThreePL) anchor.parameters.c = item.c;
    return anchor;
}

// The TO scale's points and their weights in words, after their count and
// range: as their source names their kind, else by the step of their grid
// and whether every weight is 1.
std::string PointsWords(const MixedLinkProblem& problem) {
    if (problem.toGridWords) return "on the TO scale: " + *problem.toGridWords;
    const std::vector<double>& theta = problem.toGrid.theta;
    const std::vector<double>& weight = problem.toGrid.weight;
    const double step = theta.size() >= 2 ? (theta.back() - theta.front()) / (theta.size() - 1) : NOT_A_NUMBER;
    const bool unitWeights = std::all_of(weight.begin(), weight.end(), [](double w) { return w == 1.0; });
    return "in steps of " + FixedDecimals(step, 4) + (unitWeights ? "; every point has weight 1" : "; weighted");
}

// The criterion that carries the result in words, with the points of each
// scale where their source names them.
std::string CriterionWords(const MixedLinkProblem& problem, const LinkSetting& setting) {
    std::string words = LinkMethodName(setting.criterion);
    if (setting.criterion == LinkMethod::Haebara) {
        words += " kind: the weighted mean over the ability points of the squared differences between the TO "
                 "anchors' category probabilities and the transformed FROM anchors', summed over the paired "
                 "anchors and their categories";
        if (!problem.haebaraPerCategory) words += " (the program's criterion for nominal items)";
    } else {
        words += ": the weighted mean over the ability points of the squared difference between the TO anchors' "
                 "expected score and the transformed FROM anchors' expected score";
    }
    if (problem.toGridWords) words += "; TO scale: " + *problem.toGridWords;
    if (problem.symmetric) {
        words += "; plus the same criterion on the FROM scale with the TO anchors carried onto it by the inverse "
                 "transformation; FROM scale: " + problem.fromGridWords;
    }
    return words;
}

// The setting's rules in words (Out: words): the run's where the problem
// restates one, else the engine's; startRule tells how the engine chose its
// start.
void RuleWords(const MixedLinkProblem& problem, const LinkSetting& setting, const std::string& startRule,
               SettingWords& words) {
    if (problem.run) {
        words = problem.run->rules;
    } else {
        words.analysis = "every criterion is evaluated in double precision with no exponent cut-off";
        words.direction = "the FROM test is carried onto the TO scale by theta* = A theta + K, a* = a / A, every b, "
                          "boundary and step b* = A b + K, c* = c, nominal a*(k) = a(k) / A, c*(k) = c(k) - a(k) K / A";
        words.metricRule = "each item's slope is used with its own scaling constant D: the logistic-metric slope is "
                           "D a";
        words.startRule = startRule;
        words.stoppingRule = "Newton steps in double precision on the analytic Hessian (Gauss-Newton where it is "
                             "not positive definite) with a backtracking line search, to a stationary point: the "
                             "last Newton step at the level of rounding";
        words.carrier = "(carries the result)";
        words.criteria = "Each criterion is the method's own: Haebara's compares the anchors' category "
                         "probabilities, Stocking-Lord's their expected scores.";
    }
    words.direction += problem.symmetric ? "; symmetric: both directions in one criterion" : "; one way, not symmetric";
    words.points = PointsWords(problem);
    words.criterion = CriterionWords(problem, setting);
}

// The anchor pairs as the record shows them, each with its flags (Out:
// record.pairs), and the setting's model: the first anchor's, mixed where
// another differs.
void DescribePairs(const MixedLinkProblem& problem, LinkAnalysis& record) {
    LinkSetting& setting = record.setting;
    const std::vector<MixedItem>& first = problem.fromAnchors.empty() ? problem.unpairedFrom : problem.fromAnchors;
    if (!first.empty()) setting.model = first.front().model;
    for (std::size_t p = 0; p < problem.fromAnchors.size(); ++p) {
        AnchorPair pair;
        const std::int32_t number = static_cast<std::int32_t>(p) + 1;   // where no row is given
        pair.from = RecordItem(problem.fromAnchors[p], p < problem.fromRows.size() ? problem.fromRows[p] : number,
                               problem.logisticSlopes);
        pair.to = RecordItem(problem.toAnchors[p], p < problem.toRows.size() ? problem.toRows[p] : number,
                             problem.logisticSlopes);
        if (p < problem.pairFlags.size()) pair.flags = problem.pairFlags[p];
        if (pair.from.model != setting.model) setting.mixedModels = true;
        record.pairs.push_back(pair);
    }
}

}  // namespace

void DescribeLinkSetting(const MixedLinkProblem& problem, const std::string& startRule, LinkAnalysis& record) {
    record.programName = "cclink";
    record.programVersion = CCLINK_VERSION;
    LinkSetting& setting = record.setting;
    setting.title = problem.title;
    setting.fixedSlopes = problem.fixA;
    setting.grid = problem.toGrid.theta;
    setting.weights = problem.toGrid.weight;
    setting.singlePrecision = problem.singlePrecision;
    setting.logisticSlopes = problem.logisticSlopes;
    setting.weightsWords = problem.toGridWords;
    if (problem.symmetric) {
        setting.fromGrid = problem.fromGrid.theta;
        setting.fromWeights = problem.fromGrid.weight;
        setting.fromWeightsWords = problem.fromGridWords;
    }
    setting.criterion =
        problem.criterion == CurveCriterion::Haebara ? LinkMethod::Haebara : LinkMethod::StockingLord;
    setting.symmetric = problem.symmetric;
    setting.fromMetric = problem.fromMetric;
    setting.toMetric = problem.toMetric;
    if (problem.run && problem.run->complete) record.run = problem.run->result;
    setting.constants.sameMinimum = SAME_MINIMUM;
    setting.constants.disagreementFactor = DISAGREEMENT_FACTOR;
    setting.constants.newtonStepLimit = LINK_NEWTON_STEP_LIMIT;
    setting.constants.roundingLevel = ROUNDING_LEVEL;
    RuleWords(problem, setting, startRule, setting.words);
    setting.excludedIds = problem.excludedIds;
    setting.excludedReasons = problem.excludedReasons;
    setting.fromModelsFromCells = problem.fromModelsFromCells;
    setting.toModelsFromCells = problem.toModelsFromCells;
    setting.fromCovariance = problem.fromCovariance.given;
    setting.toCovariance = problem.toCovariance.given;
    DescribePairs(problem, record);
}
