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

// An item of a form on a number type in place of the problem's (its
// parameters variables of a jet, say).
template <class Number>
struct ItemInPlace {
    std::int32_t form = -1;
    std::int32_t item = -1;
    ItemOf<Number> parameters;
};

// One estimated parameter of an item of a form (parameter.pair: the item's
// index in its form's table).
struct JointParameter {
    std::int32_t form = 0;
    AnchorParameter parameter;
};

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

// Each form's part of the joint criterion's gradient and Hessian, over the
// free coefficients its criterion moves with.
struct JointFormParts {
    std::vector<Eigen::VectorXd> gradient;
    std::vector<Eigen::MatrixXd> hessian;
};

// The joint Haebara or Stocking-Lord criterion at every form's (A_t, K_t):
// the sum over forms of the criterion of the link engine between the form's
// common items carried onto the base scale by (A_t, K_t) and the items'
// common-scale parameters (the mean over the forms holding each item of its
// carried parameters), on grid, one way; common item leftOut (-1: none) left
// out. Each form's link is prepared once; an evaluation puts the common-scale
// items in place. Its derivatives are exact: each form's criterion is the
// engine's on jets, through the common-scale items' parameters as functions of
// the coefficients of every form that holds them; a form's criterion moves
// only with the coefficients of the forms it shares items with, and only
// those are its jets' variables.
class JointCurveCriterion {
public:
    JointCurveCriterion(const JointProblem& problem, const LinkGrid& grid, CurveCriterion method);
    // forms (when not null): the sum over these forms alone.
    double Value(const std::vector<double>& A, const std::vector<double>& K, std::int32_t leftOut,
                 const std::vector<std::int32_t>* forms = nullptr) const;
    // The gradient and Hessian (Out; the Hessian when not null) of Value in
    // the free coefficients (JointFree's order).
    void Derivatives(const std::vector<double>& A, const std::vector<double>& K, std::int32_t leftOut,
                     Eigen::VectorXd& gradient, Eigen::MatrixXd* hessian,
                     const std::vector<std::int32_t>* forms = nullptr) const;
    // Each form's part of the gradient and Hessian at (A, K), every item
    // counted (Out), over the free coefficients its criterion moves with.
    void FormParts(const std::vector<double>& A, const std::vector<double>& K, JointFormParts& parts) const;
    // The gradient and Hessian (Out) with common item leftOut (-1: none) left
    // out at (A, K), from each form's part there (FormParts'): those of the
    // forms that hold the item taken again without it.
    void LeaveOutDerivatives(const std::vector<double>& A, const std::vector<double>& K, std::int32_t leftOut,
                             const JointFormParts& parts, Eigen::VectorXd& gradient, Eigen::MatrixXd& hessian) const;
    // The derivatives (Out: one column a parameter) of the gradient in the
    // free coefficients in each parameter (of an item of a form; any item of
    // no common item has none).
    Eigen::MatrixXd ParameterDerivatives(const std::vector<double>& A, const std::vector<double>& K,
                                         const std::vector<JointParameter>& parameters) const;

private:
    // The place of form's A (which 0) or K (1) among the free coefficients, or -1.
    std::int32_t FreeIndex(std::int32_t form, std::int32_t which) const;
    // False when form t has no pair left with leftOut out; excluded (Out): its pair of leftOut, or -1.
    bool Counted(std::size_t t, std::int32_t leftOut, std::int32_t& excluded) const;
    // Form t's criterion on jet J, free coefficient seeds[v] its coefficient
    // variable v; the items in place (when not null) in place of the problem's.
    template <class J>
    J FormOn(std::size_t t, const std::vector<double>& A, const std::vector<double>& K, std::int32_t excluded,
             const std::vector<std::int32_t>& seeds, const std::vector<ItemInPlace<J>>* inPlace) const;
    // Form t's part of the gradient (first alone) and Hessian (In/Out): with
    // second empty, over the coefficients first; else between first and second.
    template <class J>
    void AddFormDerivatives(std::size_t t, const std::vector<double>& A, const std::vector<double>& K,
                            std::int32_t excluded, const std::vector<std::int32_t>& first,
                            const std::vector<std::int32_t>& second, Eigen::VectorXd& gradient,
                            Eigen::MatrixXd* hessian) const;

    const JointProblem& problem_;
    CurveCriterion method_;
    // Per form: its prepared link, each pair's common item and the form's
    // item in it, and the free coefficients its criterion moves with.
    mutable std::vector<PreparedLink> links_;
    std::vector<std::vector<std::int32_t>> commonOfPair_;
    std::vector<std::vector<std::int32_t>> itemOfPair_;
    std::vector<std::vector<std::int32_t>> variables_;
};

// The minimum of the joint criterion (Out: A, K of every form, the base's 1
// and 0) over the 2(T - 1) free coefficients (T - 1 with fixA) from the start
// (A, K, In/Out): Newton steps on the criterion's exact gradient and Hessian
// (steepest descent where the Hessian is not positive definite), each with a
// backtracking line search that keeps every A above 0, to a stationary point.
// False (whyNot) when none is reached. near (when not null): a Hessian near
// the minimum's (for a leave-one-out minimum, its criterion's Hessian at the
// whole minimum, where it starts), used for every step until one that is not
// at rounding fails to lower the criterion; its steps converge to the same
// stationary point; startGradient (when not null, with near): the gradient at
// the start.
bool JointCurveMinimum(const JointCurveCriterion& criterion, const JointProblem& problem, std::int32_t leftOut,
                       std::vector<double>& A, std::vector<double>& K, std::string& whyNot,
                       const Eigen::MatrixXd* near = nullptr, const Eigen::VectorXd* startGradient = nullptr);

// The free coefficients of a joint problem in their order: (A_t, K_t) of each
// form but the base (K_t alone with fixA).
std::vector<double> JointFree(const JointProblem& problem, const std::vector<double>& A, const std::vector<double>& K);
void JointFromFree(const JointProblem& problem, const std::vector<double>& x, std::vector<double>& A,
                   std::vector<double>& K);

// The criterion's gradient and Hessian in the free coefficients x.
Eigen::VectorXd JointCurveGradient(const JointCurveCriterion& criterion, const JointProblem& problem,
                                   const std::vector<double>& x, std::int32_t leftOut);
Eigen::MatrixXd JointCurveHessian(const JointCurveCriterion& criterion, const JointProblem& problem,
                                  const std::vector<double>& x, std::int32_t leftOut);

// The derivatives (Out: dA[q], dK[q] of every form) of the joint minimum (A,
// K) in each parameter q, through the implicit function of the minimum:
// d x / dp = -H^-1 d(gradient)/dp, hessian the factored Hessian of the
// criterion there.
void JointCurveSensitivities(const JointCurveCriterion& criterion, const JointProblem& problem,
                             const std::vector<double>& A, const std::vector<double>& K,
                             const Eigen::LDLT<Eigen::MatrixXd>& hessian, const std::vector<JointParameter>& parameters,
                             std::vector<std::vector<double>>& dA, std::vector<std::vector<double>>& dK);
