// The setting of a link in words: the model, the criterion, the direction, the
// metrics, the start, the stopping rule and what the jackknife measures, each
// built from the constants the record carries.
#include "writers/setting_words.h"

#include <charconv>
#include <cmath>

namespace {

bool Nominal(const LinkAnalysis& analysis) { return analysis.setting.model == AnchorModel::Nominal; }

}  // namespace

std::string ShortestDecimal(double value) {
    if (!std::isfinite(value)) return "NaN";
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : "NaN";
}

std::string ShortestSingle(double value) {
    if (!std::isfinite(value)) return "NaN";
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
    return error == std::errc() ? std::string(buffer, end) : "NaN";
}

const char* MetricName(SlopeMetric metric) {
    return metric == SlopeMetric::NormalOgive ? "normal ogive" : "logistic";
}

SettingWords DescribeSetting(const LinkAnalysis& analysis) {
    const LinkSetting& setting = analysis.setting;
    const LinkConstants& constants = setting.constants;
    const bool nominal = Nominal(analysis);
    const bool graded = setting.model == AnchorModel::Graded;
    SettingWords words;
    words.model = AnchorModelWords(setting.model);
    switch (setting.model) {
        case AnchorModel::OneParameter: words.model += " (difficulty b; every slope 1, so A is held at 1)"; break;
        case AnchorModel::TwoParameter: words.model += " (slope a, difficulty b)"; break;
        case AnchorModel::ThreeParameter: words.model += " (slope a, difficulty b, lower asymptote c)"; break;
        case AnchorModel::Graded: words.model += " (slope a, ordered category boundaries b1 ...)"; break;
        case AnchorModel::PartialCredit: words.model += " (steps b1 ...; every slope 1)"; break;
        case AnchorModel::GeneralizedPartialCredit: words.model += " (slope a, steps b1 ...)"; break;
        case AnchorModel::Nominal: words.model += " (category slopes a1 ... and intercepts c1 ...)"; break;
    }
    if (setting.mixedModels) words.model = "mixed: each anchor's model is given with it";

    const std::string name = LinkMethodName(setting.criterion);
    if (setting.criterion == LinkMethod::Haebara) {
        words.criterion = name + std::string(" kind: the weighted mean over the ability points of the squared "
                                             "differences between the TO anchors' category probabilities and the "
                                             "transformed FROM anchors', summed over the paired anchors and their "
                                             "categories");
        if (nominal && !setting.linkFile.present) words.criterion += " (the program's criterion for nominal items)";
    } else {
        words.criterion = name + std::string(": the weighted mean over the ability points of the squared "
                                             "difference between the TO anchors' expected score and the "
                                             "transformed FROM anchors' expected score");
    }
    words.doubleCriterion =
        "the analysis evaluates the same criterion in double precision without the run's exponent cut-offs (the "
        "run takes its logistic curve as exactly 0 or 1 beyond an exponent of " +
        ShortestSingle(constants.logisticCutOff) + " and clamps nominal exponents to +-" +
        ShortestSingle(constants.nominalCutOff) + "; the analysis has no exponent cut-off)";
    words.direction = nominal ? "the FROM test is carried onto the TO scale by theta* = A theta + K, a*(k) = a(k) / A, "
                                "c*(k) = c(k) - a(k) K / A"
                              : "the FROM test is carried onto the TO scale by theta* = A theta + K, a* = a / A, "
                                "b* = A b + K, c* = c";
    words.direction += setting.symmetric ? "; symmetric: both directions in one criterion" : "; one way, not symmetric";

    if (nominal || setting.fixedSlopes) {
        words.metricRule = "no slope is rescaled in this model; every parameter is used as read";
    } else {
        words.metricRule = "the slopes of a normal-ogive test are multiplied by " +
                           ShortestSingle(constants.normalOgiveFactor) +
                           " as its file is read, so every parameter is used in the logistic metric";
    }
    const std::string fallback = "A = " + ShortestSingle(constants.fallbackA) + ", K = " +
                                 ShortestSingle(constants.fallbackK) + " when either is not a finite number";
    if (nominal) {
        words.startRule = "A = the mean over the anchors' categories of FROM slope / TO slope (each ratio held within "
                          "+-" + ShortestSingle(constants.nominalRatioBound) +
                          "), K = the mean of (FROM intercept - TO intercept) / TO slope (each held within +-" +
                          ShortestSingle(constants.nominalDifferenceBound) + "); " + fallback;
    } else {
        const char* location = graded ? "boundary" : "difficulty";
        words.startRule = std::string("A = mean FROM anchor slope / mean TO anchor slope, K = mean TO anchor ") +
                          location + " - A x mean FROM anchor " + location + "; " + fallback;
    }
    const std::string tolerance = ShortestSingle(constants.convergenceTolerance);
    words.stoppingRule = "variable-metric (BFGS) minimisation in single precision with an exact line search (Brent's "
                         "method, relative tolerance " + ShortestSingle(constants.lineSearchTolerance) +
                         ", at most " + std::to_string(constants.lineSearchLimit) +
                         " steps); it stops when a line search lowers the criterion F by no more than the tolerance, "
                         "2 |F(new) - F(old)| <= " + tolerance + " (|F(old)| + |F(new)| + " +
                         ShortestSingle(constants.convergenceFloor) + "), or after " +
                         std::to_string(constants.iterationLimit) + " iterations";

    if (setting.linkFile.present) {
        // A link file: each item with its own scaling constant, every criterion
        // in double precision, weighted points on each scale.
        const LinkFileSetting& file = setting.linkFile;
        words.criterion += "; TO scale: " + file.weights;
        if (setting.symmetric) {
            words.criterion += "; plus the same criterion on the FROM scale with the TO anchors carried onto it by "
                               "the inverse transformation; FROM scale: " + file.fromWeightsWords;
        }
        words.doubleCriterion = "every criterion is evaluated in double precision with no exponent cut-off";
        words.direction = "the FROM test is carried onto the TO scale by theta* = A theta + K, a* = a / A, every b, "
                          "boundary and step b* = A b + K, c* = c, nominal a*(k) = a(k) / A, c*(k) = c(k) - a(k) K / A";
        words.direction += setting.symmetric ? "; symmetric: both directions in one criterion" : "; one way, not symmetric";
        words.metricRule = "each item's slope is used with its own scaling constant D: the logistic-metric slope is "
                           "D a";
        words.startRule = file.startRule;
        words.stoppingRule = "Newton steps in double precision on the analytic Hessian (Gauss-Newton where it is "
                             "not positive definite) with a backtracking line search, to a stationary point: the "
                             "last Newton step at the level of rounding";
    }
    switch (analysis.run.ended) {
        case RunEnding::NotRun:
            words.ended = "notRun";
            words.endedWords = "the minimisation did not run";
            break;
        case RunEnding::Converged:
            words.ended = "converged";
            words.endedWords = "the tolerance on the decrease of the criterion was met";
            break;
        case RunEnding::IterationLimit:
            words.ended = "iterationLimit";
            words.endedWords = "the limit of " + std::to_string(constants.iterationLimit) +
                               " iterations was reached before the tolerance was met";
            break;
        case RunEnding::LineSearchLimit:
            words.ended = "lineSearchLimit";
            words.endedWords = "the tolerance was met, but a line search reached its limit of " +
                               std::to_string(constants.lineSearchLimit) + " steps on the way";
            break;
        case RunEnding::UpdateFailed:
            words.ended = "updateFailed";
            words.endedWords = "the variable-metric update could not be formed (no change of the gradient, or a "
                               "value that is not a finite number); the minimisation stopped where it was";
            break;
    }
    words.jackknife = "The standard errors come from a jackknife over the anchor pairs: they measure how much A "
                      "and K depend on which anchors were chosen, not the sampling error of the item parameter "
                      "estimates.";
    return words;
}
