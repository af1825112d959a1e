// The equating's request (as a link file's [equate] table gives it), its result
// record, and the writers that turn the record into bytes: the conversion CSV,
// the report's section and the JSON object (the picture's panel is
// writers/equating_panel.h). Nothing here names the items, so the report's record
// can hold an equating.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/ability_weights.h"

// ---- The request -------------------------------------------------------------

// A population is normal, quadrature or a file (never uniform).
using PopulationKind = WeightsKind;

// The ability distribution of one group, on its own test's scale.
struct PopulationRequest {
    PopulationKind kind = PopulationKind::Normal;
    std::int32_t points = 41;
    double low = -4.0;            // the range of normal points
    double high = 4.0;
    double mean = 0.0;            // normal and quadrature
    double sd = 1.0;
    std::string file;             // a weights file as the link file names it
    std::string path;             // that file's path, from the link file's directory
    AbilityWeights weights;       // the points and weights, built or read with the request
    std::int64_t line = 0;        // where the link file gives the population (its table, or [equate])
    std::int64_t column = 0;
};

// Which test's scores are converted: FROM scores as TO scores, or TO scores as
// FROM scores.
enum class EquatingDirection : std::int32_t { FromTo, ToFrom };

struct EquatingRequest {
    EquatingDirection direction = EquatingDirection::FromTo;
    bool trueScore = true;
    bool observedScore = true;
    double syntheticWeight = 0.5;         // w1, the TO population's weight in the synthetic population
    PopulationRequest toPopulation;       // on the TO scale
    PopulationRequest fromPopulation;     // on the FROM scale
    std::string linkFile;                 // where the request was read, for messages
    std::int64_t line = 0;                // of the [equate] table
    std::int64_t column = 0;
};

// ---- The result -------------------------------------------------------------------

// How a FROM score got its true-score equivalent.
enum class TrueScoreRule : std::int32_t {
    Linear,        // at or below the sum of the FROM asymptotes: Kolen's linear rule, no theta
    Theta,         // the TO expected score at the theta where the FROM curve equals the score
    Maximum,       // the FROM maximum: the TO maximum, no theta
    Unreachable,   // no theta brings the FROM curve to the score: no equivalent
};

// Mean, standard deviation, skewness and kurtosis (the fourth standardised
// moment, 3 for a normal distribution) of a score distribution.
struct ScoreMoments {
    double mean = 0.0;
    double sd = 0.0;
    double skewness = 0.0;
    double kurtosis = 0.0;
};

struct EquatingResult {
    EquatingRequest request;
    double A = 1.0;                       // the link: theta* = A theta + K
    double K = 0.0;
    std::int32_t fromMaximum = 0;         // the highest raw score of each test
    std::int32_t toMaximum = 0;
    double fromAsymptoteSum = 0.0;        // the sum of the dichotomous items' c
    double toAsymptoteSum = 0.0;

    // True-score equating (request.trueScore), one entry per score 0 ... the
    // maximum of the test whose scores are converted (FROM, or TO for ToFrom).
    std::vector<TrueScoreRule> trueScoreRule;
    std::vector<double> theta;            // on the TO scale; NaN where the rule has none
    std::vector<double> trueScore;        // the other test's equivalent; NaN where unreachable

    // Observed-score equating (request.observedScore).
    std::vector<double> fromDistribution; // f(x), x = 0 ... fromMaximum, in the synthetic population
    std::vector<double> toDistribution;   // g(y), y = 0 ... toMaximum
    std::vector<double> observedScore;    // the equipercentile equivalent of each converted score
    ScoreMoments fromMoments;             // of f
    ScoreMoments toMoments;               // of g
    ScoreMoments equatedMoments;          // of the equivalents under the converted test's distribution
    // The equivalents' standard errors from the item estimates (errorsPresent:
    // a test's covariances are given), one per converted score as trueScore
    // and observedScore; NaN where a score has no equivalent.
    bool errorsPresent = false;
    std::vector<double> seTrueScore;
    std::vector<double> seObservedScore;
};
