// The setting of a run in words and numbers: the model, the grid, the
// criterion, the direction, the metrics, the start and the stopping rule.
#include <algorithm>
#include <string>

#include "linkreport/link_report.h"

namespace {

std::string TrimmedText(const TextField& field) {
    std::string text(field.begin(), field.end());
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string MetricName(char metric) { return metric == 'N' ? "normal ogive" : "logistic"; }

}  // namespace

LinkSetting DescribeSetting(const RunState& state) {
    const RunSpecification& spec = state.spec;
    LinkSetting setting;
    setting.title = TrimmedText(spec.title);

    const std::int32_t points = std::clamp(spec.pointCount, 0, MAX_POINTS);
    for (std::int32_t i = 0; i < points; ++i) setting.grid.push_back(state.grid.point[i]);
    if (points >= 2) setting.step = (setting.grid.back() - setting.grid.front()) / (points - 1);

    const bool nominal = spec.responseModel == 'N';
    const bool graded = spec.responseModel == 'G';
    if (nominal) {
        setting.model = "nominal";
        setting.modelWords = "nominal response model (category slopes and intercepts)";
    } else if (graded) {
        setting.model = "graded";
        setting.modelWords = "graded response model (one slope, ordered category boundaries)";
    } else if (spec.iccParameterCount <= 1) {
        setting.model = "1PL";
        setting.modelWords = "dichotomous, one-parameter logistic (every slope 1; A is kept at 1)";
    } else if (spec.iccParameterCount == 2) {
        setting.model = "2PL";
        setting.modelWords = "dichotomous, two-parameter logistic (slope, difficulty)";
    } else {
        setting.model = "3PL";
        setting.modelWords = "dichotomous, three-parameter logistic (slope, difficulty, lower asymptote)";
    }

    if (nominal) {
        setting.criterion =
            "the mean over the ability points of the squared differences between the TO anchors' category "
            "probabilities and the transformed FROM anchors' category probabilities, summed over the paired "
            "anchors and their categories";
    } else {
        setting.criterion =
            "the mean over the ability points of the squared difference between the TO anchors' expected score "
            "and the transformed FROM anchors' expected score";
    }
    setting.direction = nominal ? "the FROM test is carried onto the TO scale by theta* = A theta + K, "
                                  "a*(k) = a(k) / A, c*(k) = c(k) - a(k) K / A; one way, not symmetric"
                                : "the FROM test is carried onto the TO scale by theta* = A theta + K, a* = a / A, "
                                  "b* = A b + K, c* = c; one way, not symmetric";

    setting.fromMetric = MetricName(spec.fromMetric);
    setting.toMetric = MetricName(spec.toMetric);
    if (nominal || spec.iccParameterCount <= 1) {
        setting.metricRule = "no slope is rescaled in this model; every parameter is used as read";
    } else {
        setting.metricRule = "the slopes of a normal-ogive test are multiplied by 1.702 as its file is read, so "
                             "every parameter is used in the logistic metric";
    }

    if (nominal) {
        setting.startRule =
            "A = the mean over the anchors' categories of FROM slope / TO slope (each ratio held within -7 .. 7), "
            "K = the mean of (FROM intercept - TO intercept) / TO slope (each held within -10 .. 10); "
            "A = 1, K = 0 when either is not a finite number";
    } else {
        setting.startRule = std::string("A = mean FROM anchor slope / mean TO anchor slope, K = mean TO anchor ") +
                            (graded ? "boundary" : "difficulty") + " - A x mean FROM anchor " +
                            (graded ? "boundary" : "difficulty") +
                            "; A = 1, K = 0 when either is not a finite number";
    }
    setting.stoppingRule =
        "variable-metric (BFGS) minimisation in single precision with an exact line search (Brent's method, "
        "relative tolerance 1.0E-4, at most 100 steps); it stops when a line search lowers the criterion F by "
        "no more than the tolerance, 2 |F(new) - F(old)| <= 1.0E-4 (|F(old)| + |F(new)| + 1.0E-10), or after 200 "
        "iterations";

    switch (state.outcome.ended) {
    case MinimisationEnd::NotRun:
        setting.ended = "notRun";
        setting.endedWords = "the minimisation did not run";
        break;
    case MinimisationEnd::Converged:
        setting.ended = "converged";
        setting.endedWords = "the tolerance on the decrease of the criterion was met";
        break;
    case MinimisationEnd::IterationLimit:
        setting.ended = "iterationLimit";
        setting.endedWords = "the limit of 200 iterations was reached before the tolerance was met";
        break;
    case MinimisationEnd::LineSearchLimit:
        setting.ended = "lineSearchLimit";
        setting.endedWords = "the tolerance was met, but a line search reached its limit of 100 steps on the way";
        break;
    case MinimisationEnd::UpdateFailed:
        setting.ended = "updateFailed";
        setting.endedWords = "the variable-metric update could not be formed (no change of the gradient, or a "
                             "value that is not a finite number); the minimisation stopped where it was";
        break;
    }
    return setting;
}
