// The model, the run's ending and the jackknife in words, from the record's
// enumerations and constants.
#include "writers/setting_words.h"

// Turns values of the record into fixed wording, with no state of its own. ModelWords adds the
// parameters to the model's name, while RunEndingKey and RunEndingWords translate the same
// enumeration, one into a stable key and one into a sentence, so a new ending needs a case in
// both. The header's extern declaration lets other files link to this constant, since a const
// pointer would otherwise be local to the file.
const char* const JACKKNIFE_WORDS =
    "The standard errors come from a jackknife over the anchor pairs: they measure how much A and K depend on "
    "which anchors were chosen, not the sampling error of the item parameter estimates.";

const char* MetricName(SlopeMetric metric) {
    return metric == SlopeMetric::NormalOgive ? "normal ogive" : "logistic";
}

std::string ModelWords(const LinkSetting& setting) {
    // Tested first, because with mixed models no single setting.model describes the anchors.
    if (setting.mixedModels) return "mixed: each anchor's model is given with it";
    std::string words = ItemModelWords(setting.model);
    // Without a default, compilers that check enumerations can warn when a new model has no case;
    // until it has one, the bare name is returned below.
    switch (setting.model) {
        case ItemModel::OnePL: return words + " (difficulty b; every slope 1, so A is held at 1)";
        case ItemModel::TwoPL: return words + " (slope a, difficulty b)";
        case ItemModel::ThreePL: return words + " (slope a, difficulty b, lower asymptote c)";
        case ItemModel::GRM: return words + " (slope a, ordered category boundaries b1 ...)";
        case ItemModel::PCM: return words + " (steps b1 ...; every slope 1)";
        case ItemModel::GPCM: return words + " (slope a, steps b1 ...)";
        case ItemModel::NRM: return words + " (category slopes a1 ... and intercepts c1 ...)";
    }
    return words;
}

std::string RunEndingKey(RunEnding ended) {
    switch (ended) {
        case RunEnding::NotRun: return "notRun";
        case RunEnding::Converged: return "converged";
        case RunEnding::IterationLimit: return "iterationLimit";
        case RunEnding::LineSearchLimit: return "lineSearchLimit";
        case RunEnding::UpdateFailed: return "updateFailed";
    }
    // Reached only by a value outside the named endings; the caller then gets an empty key.
    return "";
}

std::string RunEndingWords(RunEnding ended, const RunConstants& constants) {
    switch (ended) {
        case RunEnding::NotRun: return "the minimisation did not run";
        case RunEnding::Converged: return "the tolerance on the decrease of the criterion was met";
        case RunEnding::IterationLimit:
            // The limits are taken from the constants, so the sentence follows them: an
            // iterationLimit of 50 gives "the limit of 50 iterations was reached".
            return "the limit of " + std::to_string(constants.iterationLimit) +
                   " iterations was reached before the tolerance was met";
        // Unlike the iteration limit, this ending did meet the tolerance; the words report the
        // line search as a reservation.
        case RunEnding::LineSearchLimit:
            return "the tolerance was met, but a line search reached its limit of " +
                   std::to_string(constants.lineSearchLimit) + " steps on the way";
        case RunEnding::UpdateFailed:
            return "the variable-metric update could not be formed (no change of the gradient, or a value that is "
                   "not a finite number); the minimisation stopped where it was";
    }
    return "";
}
