// The dialogue's report as a front end of the link engine: the finished run,
// its single-precision grid and items widened to double, as the link problem
// its criterion poses.
#pragma once

#include "linking/mixed_link.h"
#include "run/run_state.h"

// The link problem of a finished run: the anchor pairs as the run's criterion
// pairs them (dichotomous and graded by rank, nominal by the pairing the run
// was given), the anchors beyond them in the expected-score sums, the run's
// ability points with weight 1 and its point divisor, its criterion (expected
// scores; for nominal items the category differences), A held at the run's A
// in the one-parameter model, and the run's result as the start.
MixedLinkProblem DialogueLinkProblem(const RunState& state);
