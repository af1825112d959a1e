// Rounds of link and drift test: the front end builds each round's smaller
// problem; the engine links it and tests its anchors.
#include "linkfile/link_drift.h"

#include <algorithm>

#include "linking/drift_test.h"

namespace {

// Keeps the entries of values whose pair is kept.
template <class T>
void KeepPairs(const std::vector<bool>& kept, std::vector<T>& values) {
    std::size_t next = 0;
    for (std::size_t p = 0; p < values.size() && p < kept.size(); ++p) {
        if (kept[p]) values[next++] = values[p];
    }
    values.resize(next);
}

// inputs without the pairs whose FROM ids are in dropped (flagged in round),
// each listed with the anchors excluded, and why.
void DropPairs(const std::vector<std::string>& dropped, std::size_t round, LinkInputs& inputs) {
    MixedLinkProblem& problem = inputs.problem;
    std::vector<bool> kept;
    for (const MixedItem& item : problem.fromAnchors) {
        kept.push_back(std::find(dropped.begin(), dropped.end(), item.id) == dropped.end());
    }
    KeepPairs(kept, problem.fromAnchors);
    KeepPairs(kept, problem.toAnchors);
    KeepPairs(kept, problem.fromRows);
    KeepPairs(kept, problem.toRows);
    KeepPairs(kept, inputs.fromIndex);
    KeepPairs(kept, inputs.toIndex);
    // The covariances of the item estimates over the anchors that remain.
    if (problem.fromCovariance.given) {
        AnchorPart(inputs.fromCovariance, inputs.fromIndex, problem.fromCovariance, inputs.fromAnchorRows);
    }
    if (problem.toCovariance.given) {
        AnchorPart(inputs.toCovariance, inputs.toIndex, problem.toCovariance, inputs.toAnchorRows);
    }
    for (const std::string& id : dropped) {
        problem.excludedIds.push_back(id);
        problem.excludedReasons.push_back("flagged for drift in round " + std::to_string(round) + ", purified");
    }
}

}  // namespace

bool LinkAndTestDrift(const LinkFile& link, LinkInputs& inputs, LinkAnalysis& record) {
    for (;;) {
        if (!AnalyseMixedLink(inputs.problem, record)) {
            const std::vector<DriftRound>& rounds = inputs.problem.driftRounds;
            if (!rounds.empty()) {
                record.summary.whyNot = "after purification round " + std::to_string(rounds.size()) + " dropped " +
                                        DriftNames(rounds.back().flagged) + ": " + record.summary.whyNot;
            }
            return false;
        }
        const DriftResult& drift = record.drift;
        if (!link.drift.purify || drift.rounds.empty() || drift.stoppedAtMinimum) return true;
        const DriftRound& last = drift.rounds.back();
        if (last.flagged.empty()) return true;
        inputs.problem.driftRounds = drift.rounds;
        DropPairs(last.flagged, drift.rounds.size(), inputs);
    }
}
