// Every form onto the base at once by Haberman's least squares over the items
// that two or more forms share: log(D a_jt) = alpha_j + log A_t over the
// slopes, then A_t b_jt + K_t = beta_j over every location (b, boundary,
// step), the base held at (1, 0); nominal items take no part, nor do the
// slopes of 1PL and PCM items (their slope is the model's, not an estimate).
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <string>
#include <vector>

#include "linking/anchor_covariance.h"
#include "linking/mixed_link.h"
#include "models/mixed_items.h"

// An item of a form: the form's index and the item's index in its table.
struct JointMember {
    std::int32_t form = 0;
    std::int32_t item = 0;
};

struct JointProblem {
    std::vector<std::vector<MixedItem>> forms;   // each form's items
    std::vector<std::vector<JointMember>> common; // each common item: its members in two or more forms
    std::int32_t base = 0;
    bool fixA = false;   // every A held at 1
};

// A and K of every form (Out, the base's 1 and 0) with common item leftOut
// (-1: none) left out. False (whyNot, Out) when a form's A or K is not
// determined (its common items carry no slope, or no location, that joins it).
bool HabermanCoefficients(const JointProblem& problem, std::int32_t leftOut, std::vector<double>& A,
                          std::vector<double>& K, std::string& whyNot);

// The joint Haebara or Stocking-Lord criterion at every form's (A_t, K_t):
// the sum over forms of the criterion of the link engine between the form's
// common items carried onto the base scale by (A_t, K_t) and the items'
// common-scale parameters (the mean over the forms holding each item of its
// carried parameters), on grid, one way; common item leftOut (-1: none) left
// out. Each form's link is prepared once; an evaluation puts the common-scale
// items in place.
class JointCurveCriterion {
public:
    JointCurveCriterion(const JointProblem& problem, const LinkGrid& grid, CurveCriterion method);
    // forms (when not null): the sum over these forms alone.
    double Value(const std::vector<double>& A, const std::vector<double>& K, std::int32_t leftOut,
                 const std::vector<std::int32_t>* forms = nullptr) const;

private:
    const JointProblem& problem_;
    CurveCriterion method_;
    // Per form: its prepared link, and each pair's common item.
    mutable std::vector<PreparedLink> links_;
    std::vector<std::vector<std::int32_t>> commonOfPair_;
};

// The minimum of the joint criterion (Out: A, K of every form, the base's 1
// and 0) over the 2(T - 1) free coefficients (T - 1 with fixA) from the start
// (A, K, In/Out): Newton steps on the gradient and Hessian of the criterion by
// central differences (steepest descent where the Hessian is not positive
// definite), each with a backtracking line search that keeps every A above 0,
// to a stationary point. False (whyNot) when none is reached. near (when not
// null): a Hessian near the minimum's (the whole criterion's, for a
// leave-one-out minimum), used for every step until one fails to lower the
// criterion; its steps converge to the same stationary point.
bool JointCurveMinimum(const JointCurveCriterion& criterion, const JointProblem& problem, std::int32_t leftOut,
                       std::vector<double>& A, std::vector<double>& K, std::string& whyNot,
                       const Eigen::MatrixXd* near = nullptr);

// The free coefficients of a joint problem in their order: (A_t, K_t) of each
// form but the base (K_t alone with fixA).
std::vector<double> JointFree(const JointProblem& problem, const std::vector<double>& A, const std::vector<double>& K);
void JointFromFree(const JointProblem& problem, const std::vector<double>& x, std::vector<double>& A,
                   std::vector<double>& K);

// The criterion's gradient and Hessian in the free coefficients x by central
// differences of its value.
Eigen::VectorXd JointCurveGradient(const JointCurveCriterion& criterion, const JointProblem& problem,
                                   const std::vector<double>& x, std::int32_t leftOut, double step = 1e-6,
                                   const std::vector<std::int32_t>* forms = nullptr);
Eigen::MatrixXd JointCurveHessian(const JointCurveCriterion& criterion, const JointProblem& problem,
                                  const std::vector<double>& x, std::int32_t leftOut);

// The derivatives (Out: dA, dK of every form) of the joint minimum (A, K) in
// one parameter of item parameter.pair of form, through the implicit function
// of the minimum: d x / dp = -H^-1 d(gradient)/dp, hessian the factored
// Hessian of the criterion there, d(gradient)/dp by central differences.
void JointCurveSensitivity(const JointProblem& problem, const LinkGrid& grid, CurveCriterion method,
                           const std::vector<double>& A, const std::vector<double>& K,
                           const Eigen::LDLT<Eigen::MatrixXd>& hessian, std::int32_t form,
                           const AnchorParameter& parameter, std::vector<double>& dA, std::vector<double>& dK);
