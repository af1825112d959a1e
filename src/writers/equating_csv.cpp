// The conversion table of an equating as CSV: one row per score of the test
// whose scores are converted; and the names of the equating's sides.
#include <charconv>
#include <cmath>
#include <string>

#include "writers/equating_tables.h"

namespace {

// The shortest decimal that reads back to value; nothing for a value that is not finite.
void AppendShortest(std::string& out, double value) {
    if (!std::isfinite(value)) return;
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

const char* RuleName(TrueScoreRule rule) {
    switch (rule) {
        case TrueScoreRule::Linear: return "linear";
        case TrueScoreRule::Theta: return "theta";
        case TrueScoreRule::Maximum: return "maximum";
        case TrueScoreRule::Unreachable: return "unreachable";
    }
    return "";
}

}  // namespace

std::string TrueScoreRuleName(TrueScoreRule rule) { return RuleName(rule); }

EquatingSides SidesOf(const EquatingResult& result) {
    if (result.request.direction == EquatingDirection::ToFrom) {
        return {"TO", "FROM", result.toMaximum, result.toAsymptoteSum, result.fromAsymptoteSum,
                &result.toDistribution, "g(y)", "toProbability", "to_from"};
    }
    return {"FROM", "TO", result.fromMaximum, result.fromAsymptoteSum, result.toAsymptoteSum,
            &result.fromDistribution, "f(x)", "fromProbability", "from_to"};
}

std::string EquatingCsv(const EquatingResult& result) {
    const bool trueScore = result.request.trueScore;
    const bool observedScore = result.request.observedScore;
    const EquatingSides sides = SidesOf(result);
    std::string out = "score";
    if (trueScore) out += ",theta,trueScore,trueScoreRule";
    if (observedScore) out += std::string(",observedScore,") + sides.probabilityKey;
    // The equivalents' SEs from the item estimates, after the other columns.
    const bool errors = result.errorsPresent;
    if (errors && trueScore) out += ",seTrueScore";
    if (errors && observedScore) out += ",seObservedScore";
    out += '\n';
    for (std::int32_t x = 0; x <= sides.maximum; ++x) {
        out += std::to_string(x);
        if (trueScore) {
            out += ',';
            AppendShortest(out, result.theta[x]);
            out += ',';
            AppendShortest(out, result.trueScore[x]);
            out += ',';
            out += RuleName(result.trueScoreRule[x]);
        }
        if (observedScore) {
            out += ',';
            AppendShortest(out, result.observedScore[x]);
            out += ',';
            AppendShortest(out, (*sides.distribution)[x]);
        }
        if (errors && trueScore) {
            out += ',';
            AppendShortest(out, result.seTrueScore[x]);
        }
        if (errors && observedScore) {
            out += ',';
            AppendShortest(out, result.seObservedScore[x]);
        }
        out += '\n';
    }
    return out;
}
