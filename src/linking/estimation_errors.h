// Standard errors of each method's A and K from the covariances of the item
// estimates (the delta method): the characteristic-curve methods through the
// implicit function of their minimum, the moment methods through their
// formulas.
#pragma once

#include <cstdint>
#include <vector>

#include "linking/mixed_link.h"

// The derivatives of a method's A and K in the estimated parameters of each
// test: side 0 over problem.fromCovariance.parameters, side 1 over
// problem.toCovariance.parameters (empty for a test without a covariance).
struct LinkJacobian {
    std::vector<double> dA[2];
    std::vector<double> dK[2];
};

// Of Stocking-Lord or Haebara at its minimum (A, K) of problem:
// d(A, K)/dp = -H^-1 d(grad F)/dp, H the criterion's analytic Hessian at the
// minimum and d(grad F)/dp the derivative of its analytic gradient in p,
// carried by dual numbers through the pair of p's item alone
// (GradientWithPairItem). With fixA the derivatives of A are 0.
LinkJacobian CurveMethodJacobian(const MixedLinkProblem& problem, CurveCriterion method, double A, double K);

// Of mean/mean (sigma false) or mean/sigma at its A, as
// MomentMethods computes them: the slopes D a and locations of every anchor but
// the nominal ones.
LinkJacobian MomentMethodJacobian(const MixedLinkProblem& problem, bool sigma, double A);

// Var(A, K) = J_FROM Sigma_FROM J_FROM' + J_TO Sigma_TO J_TO' (the two
// calibrations independent).
EstimationErrors ErrorsOf(const MixedLinkProblem& problem, const LinkJacobian& jacobian);

// Each defined method's estimation errors (Out: record's methods'
// estimation; none, with why, where neither test has a covariance) and the
// summary's combination of both kinds of error.
void EstimationStandardErrors(const MixedLinkProblem& problem, LinkAnalysis& record);
