// The Wald test of each anchor for drift: its differences (TO minus the FROM
// item carried onto the TO scale) against their covariance from both tests'
// item estimates, by the delta method.
#pragma once

#include "linking/link_record.h"
#include "linking/mixed_link.h"

// The Wald statistics of round (In/Out: its anchors, the problem's pairs in
// order) after method's minimum (A, K) of problem. For pair p, d_p holds the
// differences of its free parameters in the logistic metric (a: D_TO a_TO -
// D_FROM a_FROM / A; each b: b_TO - (A b_FROM + K); c: c_TO - c_FROM; nominal
// a_h: a_TO,h - a_FROM,h / A, c_h: c_TO,h - (c_FROM,h - a_FROM,h K / A)), and
// V_p = J_FROM Sigma_FROM J_FROM' + J_TO Sigma_TO J_TO', J the derivatives of
// d_p in every estimated parameter of each test: the pair's own directly and
// every anchor's through A and K (d(A, K)/dp of the criterion's minimum).
// W_p = d_p' V_p^+ d_p on rank(V_p) degrees of freedom, referred to the
// chi-square; a V_p of lower rank than d_p says so in whyNot.
void WaldDriftStatistics(const MixedLinkProblem& problem, CurveCriterion method, double A, double K,
                         DriftRound& round);
