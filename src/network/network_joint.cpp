// Haberman's least squares for every form at once: each stage's item
// constants eliminated, the forms' unknowns from their normal equations.
#include "network/network_joint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "mathlib/jet.h"

namespace {

// One common item's observations in one stage: (form, value) per member.
using Group = std::vector<std::pair<std::int32_t, double>>;

// Only these models give the slope stage of HabermanCoefficients an observation. Items of the
// other models still count in the location stage through their b, except NRM items, which both
// stages skip.
bool SlopeEstimated(const MixedItem& item) {
    return item.model == ItemModel::TwoPL || item.model == ItemModel::ThreePL || item.model == ItemModel::GRM ||
           item.model == ItemModel::GPCM;
}

// The u (Out; u[base] = 0) that minimise sum_g sum_(t, y) in g ((y - mean_g y) - sign (u_t - mean_g u))^2:
// M u = sign r with M_tu = sum_g (n_gt [t = u] - n_gt n_gu / n_g) and
// r_t = sum_g sum_(t, y) in g (y - mean_g y), the base's row and column left out.
bool SolveStage(const std::vector<Group>& groups, std::size_t formCount, std::int32_t base, double sign,
                std::vector<double>& u) {
    // Two forms sharing one item show the result: with values 0.3 in the base and 0.5 in form 1,
    // the mean is 0.4, r_1 = 0.1 and M_11 = 1 - 1/2 = 0.5. So u_1 is 0.2 with sign 1 and -0.2 with
    // sign -1. On false, u is left as it was.
    const std::size_t n = formCount;
    std::vector<double> M(n * n, 0.0), r(n, 0.0);
    for (const Group& group : groups) {
        // A lone observation equals its own mean and would add 1 - 1/1 = 0 to M and 0 to r, so it
        // tells nothing about any form. The test also keeps an empty group from dividing by zero.
        if (group.size() < 2) continue;
        const double size = static_cast<double>(group.size());
        double mean = 0.0;
        for (const auto& [form, y] : group) mean += y;
        mean /= size;
        for (const auto& [t, y] : group) {
            r[t] += y - mean;
            M[t * n + t] += 1.0;
            // Running over members rather than forms gives the n_gt n_gu / n_g term by itself: a
            // form that holds the item twice is met twice in both loops.
            for (const auto& [s, z] : group) M[t * n + s] -= 1.0 / size;
        }
    }
    // Gaussian elimination with partial pivoting over the forms but the base.
    std::vector<std::size_t> index;
    for (std::size_t t = 0; t < n; ++t) {
        // Each group's share of a row of M sums to zero, so adding one constant to every u changes
        // nothing and the full system is singular. Holding the base at 0 removes that freedom.
        if (static_cast<std::int32_t>(t) != base) index.push_back(t);
    }
    const std::size_t m = index.size();
    std::vector<double> a(m * (m + 1));
    double largest = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) a[i * (m + 1) + j] = M[index[i] * n + index[j]];
        a[i * (m + 1) + m] = sign * r[index[i]];
        // The largest diagonal entry sets the scale of the pivot test below, so that the test does
        // not depend on how many items the forms share.
        largest = std::fmax(largest, std::fabs(M[index[i] * n + index[i]]));
    }
    for (std::size_t col = 0; col < m; ++col) {
        std::size_t pivot = col;
        for (std::size_t i = col + 1; i < m; ++i) {
            if (std::fabs(a[i * (m + 1) + col]) > std::fabs(a[pivot * (m + 1) + col])) pivot = i;
        }
        // Forms that no chain of shared items joins to the base end here. If forms 1 and 2 share
        // one item only with each other, their rows are (0.5, -0.5) and (-0.5, 0.5), and the
        // second pivot becomes 0. Written as a negated >, the test also refuses a NaN pivot and a
        // matrix of zeros.
        if (!(std::fabs(a[pivot * (m + 1) + col]) > 1e-12 * largest)) return false;
        for (std::size_t j = 0; j <= m; ++j) std::swap(a[col * (m + 1) + j], a[pivot * (m + 1) + j]);
        // Rows above the pivot are cleared as well as those below, so the matrix ends diagonal and
        // each unknown is one division, with no back substitution.
        for (std::size_t i = 0; i < m; ++i) {
            if (i == col) continue;
            const double factor = a[i * (m + 1) + col] / a[col * (m + 1) + col];
            // Starting at col is enough, because the pivot row already holds zeros in the columns
            // before it. Column m is the right-hand side and has to be carried along.
            for (std::size_t j = col; j <= m; ++j) a[i * (m + 1) + j] -= factor * a[col * (m + 1) + j];
        }
    }
    u.assign(n, 0.0);
    for (std::size_t i = 0; i < m; ++i) u[index[i]] = a[i * (m + 1) + m] / a[i * (m + 1) + i];
    return true;
}

}  // namespace

// The stages run in this order because the locations can be compared only after each form's b is
// multiplied by its A. A negative leftOut leaves no item out. When the second stage fails, A has
// already been overwritten while K has not.
bool HabermanCoefficients(const JointProblem& problem, std::int32_t leftOut, std::vector<double>& A,
                          std::vector<double>& K, std::string& whyNot) {
    const std::size_t n = problem.forms.size();
    std::vector<Group> slopes, locations;
    for (std::size_t j = 0; j < problem.common.size(); ++j) {
        if (static_cast<std::int32_t>(j) == leftOut) continue;
        const std::vector<JointMember>& members = problem.common[j];
        // The first member speaks for the whole common item: its model decides which stages the
        // item enters and its b sets the number of locations. Every common item therefore needs at
        // least one member, and its members need matching models and sizes.
        const MixedItem& first = problem.forms[members.front().form][members.front().item];
        if (first.model == ItemModel::NRM) continue;
        if (SlopeEstimated(first)) {
            Group group;
            for (const JointMember& m : members) {
                const MixedItem& item = problem.forms[m.form][m.item];
                // D is taken into the slope so that forms with different D are compared on one
                // footing. The product has to be positive for its logarithm to be finite.
                group.push_back({m.form, std::log(item.D * item.a)});
            }
            slopes.push_back(group);
        }
    }
    // log A_t from the slopes: log(D a_jt) - alpha_j - log A_t; every A at 1
    // where it is held or where no common item has a slope (1PL and PCM).
    std::vector<double> logA(n, 0.0);
    // With A held or no slopes at hand, the stage is not run and logA stays at zero, which gives A
    // = 1 below. The empty case needs its own test, since SolveStage would find a zero matrix and
    // report the forms as not joined.
    if (!problem.fixA && !slopes.empty() && !SolveStage(slopes, n, problem.base, 1.0, logA)) {
        whyNot = "a form's A is not determined: the slopes of the items it shares do not join it to the base";
        return false;
    }
    A.assign(n, 1.0);
    // Solving in logarithms makes every finite solution a positive A, and the base's 0 becomes
    // exactly 1. A slope of 1.25 against 1.0 in the base, with equal D and no other item, gives A
    // = 1.25.
    for (std::size_t t = 0; t < n; ++t) A[t] = std::exp(logA[t]);
    for (std::size_t j = 0; j < problem.common.size(); ++j) {
        if (static_cast<std::int32_t>(j) == leftOut) continue;
        const std::vector<JointMember>& members = problem.common[j];
        const MixedItem& first = problem.forms[members.front().form][members.front().item];
        if (first.model == ItemModel::NRM) continue;
        // Each location index forms a group of its own, so an item with three b values gives three
        // observations a form, all of which bear on the same K.
        for (std::size_t k = 0; k < first.b.size(); ++k) {
            Group group;
            for (const JointMember& m : members) group.push_back({m.form, A[m.form] * problem.forms[m.form][m.item].b[k]});
            locations.push_back(group);
        }
    }
    // K_t from the locations: A_t b_jt + K_t - beta_j.
    if (!SolveStage(locations, n, problem.base, -1.0, K)) {
        whyNot = "a form's K is not determined: the locations of the items it shares do not join it to the base";
        return false;
    }
    return true;
}

namespace {

// The parameters of a common-scale item (Out: mean, of the first member's
// model, D and sizes): the mean over its members of each parameter carried
// onto the base scale by their forms' coefficients A, K (slopes as D a, in the
// first member's D); a member that is an item in place (when not null) with
// its parameters.
template <class Number, class Item>
void CommonScaleParameters(const JointProblem& problem, const std::vector<JointMember>& members,
                           const std::vector<Number>& A, const std::vector<Number>& K, Item& mean,
                           const std::vector<ItemInPlace<Number>>* inPlace = nullptr) {
    // FormOn passes the same mean for pair after pair, so everything that is summed into below is
    // sized and zeroed afresh here. Otherwise the parameters of the pair before would leak into
    // this one.
    const MixedItem& first = problem.forms[members.front().form][members.front().item];
    mean.model = first.model;
    mean.D = first.D;
    const double count = static_cast<double>(members.size());
    Number slope = Number(0), asymptote = Number(0);
    mean.b.assign(first.b.size(), Number(0));
    mean.slopes.assign(first.slopes.size(), Number(0));
    mean.intercepts.assign(first.intercepts.size(), Number(0));
    ItemOf<Number> carried;
    for (const JointMember& m : members) {
        const ItemInPlace<Number>* own = nullptr;
        if (inPlace != nullptr) {
            for (const ItemInPlace<Number>& other : *inPlace) {
                // Items are matched by form and item together, since an item number has meaning
                // only within its form.
                if (other.form == m.form && other.item == m.item) own = &other;
            }
        }
        if (own != nullptr) {
            CarryParameters(own->parameters, A[m.form], K[m.form], carried);
        } else {
            CarryParameters(problem.forms[m.form][m.item], A[m.form], K[m.form], carried);
        }
        slope += carried.D * carried.a;
        asymptote += carried.c;
        for (std::size_t k = 0; k < mean.b.size(); ++k) mean.b[k] += carried.b[k] / count;
        // One index runs over slopes and intercepts alike, so both lists of an item must have the
        // same length.
        for (std::size_t h = 0; h < mean.slopes.size(); ++h) {
            mean.slopes[h] += carried.slopes[h] / count;
            mean.intercepts[h] += carried.intercepts[h] / count;
        }
    }
    // The average is taken over D a and then put back in the first member's D. If the carried
    // members have D a of 1.7 and 2.04 and the first has D = 1.7, the mean is 1.87 and a becomes
    // 1.1.
    mean.a = slope / count / mean.D;
    mean.c = asymptote / count;
}

MixedItem CommonScaleItem(const JointProblem& problem, const std::vector<JointMember>& members,
                          const std::vector<double>& A, const std::vector<double>& K) {
    // Starting from a copy of the first member keeps any field that CommonScaleParameters does not
    // write.
    MixedItem mean = problem.forms[members.front().form][members.front().item];
    CommonScaleParameters(problem, members, A, K, mean);
    return mean;
}

// An iteration that only drops the borrowed Hessian in JointCurveMinimum counts toward this limit
// too.
constexpr std::int32_t JOINT_STEP_LIMIT = 200;
// Converged when the Newton step is within this of the coefficients.
constexpr double JOINT_TOLERANCE = 1e-10;
// Where the line search sees no fall, a Newton step within this is taken whole
// (by the criterion's own Hessian, or by one near it): the criterion's change
// along it is below its rounding.
constexpr double ROUNDING_STEP = 1e-6;
// A form's criterion is differentiated on jets of at most JET_VARIABLES
// variables, each of the size its coefficients need (2, 4, 6 or 8); a form
// whose criterion moves with more free coefficients has them in blocks of
// JET_BLOCK, each block and each pair of blocks on one jet.
constexpr std::int32_t JET_VARIABLES = 8;
// Half a jet, so that two blocks fit together on one jet when the Hessian between them is wanted.
constexpr std::int32_t JET_BLOCK = JET_VARIABLES / 2;
// The derivatives of the gradient in item parameters: up to JET_VARIABLES
// coefficients and PARAMETERS_A_JET parameters a jet.
constexpr std::int32_t PARAMETERS_A_JET = 8;

// Calls f with the smallest of 2, 4, 6 and 8 that is at least count (count at
// most JET_VARIABLES), as a type: the size of the jets.
template <class F>
void WithJetSize(std::size_t count, F&& f) {
    // A count between sizes goes to the next one up, for example 5 to 6, and the spare variable is
    // simply never seeded. The callable is compiled for all four sizes, so its body has to be
    // valid for each.
    if (count <= 2) {
        f(std::integral_constant<std::int32_t, 2>{});
    } else if (count <= 4) {
        f(std::integral_constant<std::int32_t, 4>{});
    } else if (count <= 6) {
        f(std::integral_constant<std::int32_t, 6>{});
    } else {
        f(std::integral_constant<std::int32_t, 8>{});
    }
}

}  // namespace

JointCurveCriterion::JointCurveCriterion(const JointProblem& problem, const LinkGrid& grid, CurveCriterion method)
    : problem_(problem), method_(method) {
    const std::size_t n = problem.forms.size();
    links_.resize(n);
    commonOfPair_.resize(n);
    itemOfPair_.resize(n);
    variables_.resize(n);
    // The coefficients are not known yet, so the links are prepared with common-scale items at A =
    // 1 and K = 0. Value and FormOn put in the items that belong to their own A and K before they
    // evaluate anything.
    const std::vector<double> A(n, 1.0), K(n, 0.0);
    for (std::size_t t = 0; t < n; ++t) {
        MixedLinkProblem link;
        // The free coefficients this form's criterion moves with: its own and
        // those of every form that shares an item with it.
        std::vector<bool> moves(n, false);
        moves[t] = true;
        for (std::size_t j = 0; j < problem.common.size(); ++j) {
            for (const JointMember& m : problem.common[j]) {
                // A pair is added for each member that belongs to this form. The two anchor lists,
                // commonOfPair_ and itemOfPair_ grow together, and the pair index p used in the
                // other methods relies on that shared order.
                if (m.form != static_cast<std::int32_t>(t)) continue;
                link.fromAnchors.push_back(problem.forms[t][m.item]);
                link.toAnchors.push_back(CommonScaleItem(problem, problem.common[j], A, K));
                commonOfPair_[t].push_back(static_cast<std::int32_t>(j));
                itemOfPair_[t].push_back(m.item);
                // The common-scale item is a mean over all its members, so this form's criterion
                // moves with the coefficients of every form holding the item, not only with its
                // own.
                for (const JointMember& other : problem.common[j]) moves[other.form] = true;
            }
        }
        for (std::size_t s = 0; s < n; ++s) {
            for (const std::int32_t which : {0, 1}) {
                const std::int32_t index = FreeIndex(static_cast<std::int32_t>(s), which);
                // Held coefficients have index -1 and are left out. The indices are stored in
                // ascending order without repeats, which lets the derivative methods cut them into
                // disjoint blocks.
                if (moves[s] && index >= 0) variables_[t].push_back(index);
            }
        }
        link.toGrid = grid;
        link.fixA = problem.fixA;
        PrepareLink(link, links_[t]);
    }
}

// The numbering must stay the same as the order in which JointFree writes the coefficients. With
// base 1 and A free, form 2 has one free form before it, so its A is at 2 and its K at 3; with A
// held, its K is at 1.
std::int32_t JointCurveCriterion::FreeIndex(std::int32_t form, std::int32_t which) const {
    if (form == problem_.base || (which == 0 && problem_.fixA)) return -1;
    const std::int32_t before = form - (form > problem_.base ? 1 : 0);
    return problem_.fixA ? before : 2 * before + which;
}

// A form is passed over when it has no pairs or when its only pair is the one left out, since no
// pair would remain to compare. Common items are numbered from 0, so a leftOut of -1 matches none
// and excluded stays -1.
bool JointCurveCriterion::Counted(std::size_t t, std::int32_t leftOut, std::int32_t& excluded) const {
    excluded = -1;
    for (std::size_t p = 0; p < commonOfPair_[t].size(); ++p) {
        if (commonOfPair_[t][p] == leftOut) excluded = static_cast<std::int32_t>(p);
    }
    return !(links_[t].pairCount == 0 || (excluded >= 0 && links_[t].pairCount == 1));
}

double JointCurveCriterion::Value(const std::vector<double>& A, const std::vector<double>& K, std::int32_t leftOut,
                                  const std::vector<std::int32_t>* forms) const {
    std::vector<MixedItem> common(problem_.common.size());
    // Several forms use the same common-scale item, and it depends only on A and K, so it is
    // worked out once a call, by the first form that needs it.
    std::vector<bool> made(common.size(), false);
    double value = 0.0;
    for (std::size_t t = 0; t < links_.size(); ++t) {
        if (forms != nullptr && std::find(forms->begin(), forms->end(), static_cast<std::int32_t>(t)) == forms->end()) {
            continue;
        }
        std::int32_t excluded = -1;
        if (!Counted(t, leftOut, excluded)) continue;
        for (std::size_t p = 0; p < commonOfPair_[t].size(); ++p) {
            const std::int32_t j = commonOfPair_[t][p];
            if (!made[j]) common[j] = CommonScaleItem(problem_, problem_.common[j], A, K);
            made[j] = true;
            // This has to be done again on every call, because the common-scale item moves with A
            // and K and the link still holds the one put there before.
            PreparePairItem(links_[t], 1, static_cast<std::int32_t>(p), common[j]);
        }
        value += LinkCriterionValue<double>(links_[t], method_, A[t], K[t], excluded);
    }
    return value;
}

namespace {

// Coefficient index of a jet's variables at value: of the first group where
// the jet has two.
template <class J>
J CoefficientVariable(double value, std::int32_t index) {
    // The jet type itself tells which name applies: if it offers VariableX its variables come in
    // two groups and coefficients take the first, leaving the second to item parameters. The
    // branch not taken is never compiled for that J.
    if constexpr (requires { J::VariableX(value, index); }) {
        return J::VariableX(value, index);
    } else {
        return J::Variable(value, index);
    }
}

}  // namespace

template <class J>
J JointCurveCriterion::FormOn(std::size_t t, const std::vector<double>& A, const std::vector<double>& K,
                               std::int32_t excluded, const std::vector<std::int32_t>& seeds,
                               const std::vector<ItemInPlace<J>>* inPlace) const {
    const std::size_t n = A.size();
    std::vector<J> a(n), k(n);
    for (std::size_t s = 0; s < n; ++s) {
        // Every coefficient starts as a constant with zero derivatives. Only those named in seeds
        // become variables, and position v in seeds is the variable number by which the callers
        // read the derivatives back.
        a[s] = J(A[s]);
        k[s] = J(K[s]);
        const std::int32_t indexA = FreeIndex(static_cast<std::int32_t>(s), 0);
        const std::int32_t indexK = FreeIndex(static_cast<std::int32_t>(s), 1);
        for (std::size_t v = 0; v < seeds.size(); ++v) {
            // A held coefficient has index -1 and stays a constant, so nothing is differentiated
            // with respect to the base or to a held A.
            if (seeds[v] == indexA && indexA >= 0) a[s] = CoefficientVariable<J>(A[s], static_cast<std::int32_t>(v));
            if (seeds[v] == indexK && indexK >= 0) k[s] = CoefficientVariable<J>(K[s], static_cast<std::int32_t>(v));
        }
    }
    // Each pair: the common-scale item, and the form's item carried onto the
    // base scale by the form's coefficients (the one in place where it is).
    PairValuesOn<J> values;
    PreparePairValues(links_[t], values);
    ItemOf<J> mean, carried;
    for (std::size_t p = 0; p < commonOfPair_[t].size(); ++p) {
        const std::vector<JointMember>& members = problem_.common[static_cast<std::size_t>(commonOfPair_[t][p])];
        // The mean takes the jets of all forms, which is how derivatives with respect to other
        // forms' coefficients enter form t's criterion.
        CommonScaleParameters(problem_, members, a, k, mean, inPlace);
        const std::int32_t mine = itemOfPair_[t][p];
        const ItemInPlace<J>* own = nullptr;
        if (inPlace != nullptr) {
            for (const ItemInPlace<J>& item : *inPlace) {
                if (item.form == static_cast<std::int32_t>(t) && item.item == mine) own = &item;
            }
        }
        if (own != nullptr) {
            // An item in place has to be used here as well as in the mean above: a parameter of
            // form t's own item moves both sides of the pair, and leaving out either would lose
            // part of its derivative.
            CarryParameters(own->parameters, a[t], k[t], carried);
        } else {
            CarryParameters(problem_.forms[t][mine], a[t], k[t], carried);
        }
        // Values are filled in for the excluded pair too; it is dropped only in the sum below, so
        // pair numbers stay aligned with the link.
        PutPairValues(links_[t], 0, static_cast<std::int32_t>(p), mean, carried, values);
    }
    return LinkCriterionOfValues<J>(links_[t], method_, excluded, values);
}

template <class J>
void JointCurveCriterion::AddFormDerivatives(std::size_t t, const std::vector<double>& A,
                                             const std::vector<double>& K, std::int32_t excluded,
                                             const std::vector<std::int32_t>& first,
                                             const std::vector<std::int32_t>& second, Eigen::VectorXd& gradient,
                                             Eigen::MatrixXd* hessian) const {
    // The variables of first come before those of second, so with two blocks of 4 the jet's
    // variables 0 to 3 belong to first and 4 to 7 to second.
    std::vector<std::int32_t> seeds = first;
    seeds.insert(seeds.end(), second.begin(), second.end());
    const J value = FormOn<J>(t, A, K, excluded, seeds, nullptr);
    const std::int32_t f = static_cast<std::int32_t>(first.size());
    const std::int32_t all = static_cast<std::int32_t>(seeds.size());
    // One block: its gradient and Hessian; two: the Hessian between them.
    for (std::int32_t u = 0; u < all; ++u) {
        // Results are added to what is already there. Each block appears in several pairs, so its
        // gradient is taken only when it is evaluated alone; otherwise it would be counted once
        // more for every pair.
        if (second.empty()) gradient[seeds[u]] += value.g[static_cast<std::size_t>(u)];
        // Jets of first order carry no second derivatives, and the rest of the loop body would ask
        // for them.
        if constexpr (J::PACKED == 0) continue;
        if (hessian == nullptr) continue;
        for (std::int32_t w = u; w < all; ++w) {
            // With two blocks, only entries with one variable in each are kept, since those within
            // a block come from its own evaluation. Two blocks of 4 leave 16 of the 36 entries
            // with u <= w.
            if (!second.empty() && (u >= f || w < f)) continue;
            const double entry = value.Second(u, w);
            (*hessian)(seeds[u], seeds[w]) += entry;
            // The loop visits only w >= u, so an entry off the diagonal is also written to its
            // mirror place, while a diagonal one is added once.
            if (seeds[u] != seeds[w]) (*hessian)(seeds[w], seeds[u]) += entry;
        }
    }
}

void JointCurveCriterion::Derivatives(const std::vector<double>& A, const std::vector<double>& K,
                                      std::int32_t leftOut, Eigen::VectorXd& gradient, Eigen::MatrixXd* hessian,
                                      const std::vector<std::int32_t>* forms) const {
    // JointFree is called only for its length here, the number of free coefficients, which is 2 (n
    // - 1) for n forms with A free and n - 1 with A held.
    const Eigen::Index size = static_cast<Eigen::Index>(JointFree(problem_, A, K).size());
    gradient = Eigen::VectorXd::Zero(size);
    if (hessian != nullptr) *hessian = Eigen::MatrixXd::Zero(size, size);
    for (std::size_t t = 0; t < links_.size(); ++t) {
        if (forms != nullptr && std::find(forms->begin(), forms->end(), static_cast<std::int32_t>(t)) == forms->end()) {
            continue;
        }
        std::int32_t excluded = -1;
        if (!Counted(t, leftOut, excluded)) continue;
        const std::vector<std::int32_t>& variables = variables_[t];
        // Nothing free moves this form's criterion, as for a base form that shares no item with
        // another form.
        if (variables.empty()) continue;
        if (hessian == nullptr) {
            // The gradient alone: first-order jets, JET_VARIABLES coefficients each.
            for (std::size_t v = 0; v < variables.size(); v += JET_VARIABLES) {
                // Ten coefficients make a block of 8 and one of 2, evaluated on jets of size 8 and
                // 2. Without second derivatives there is nothing between blocks to work out.
                const std::vector<std::int32_t> block(
                    variables.begin() + static_cast<std::ptrdiff_t>(v),
                    variables.begin() + static_cast<std::ptrdiff_t>(std::min(variables.size(), v + JET_VARIABLES)));
                WithJetSize(block.size(), [&](auto size) {
                    AddFormDerivatives<Jet<decltype(size)::value, false>>(t, A, K, excluded, block, {}, gradient,
                                                                         nullptr);
                });
            }
            continue;
        }
        // When everything fits on one jet, a single evaluation gives the gradient and the full
        // Hessian of this form.
        if (variables.size() <= static_cast<std::size_t>(JET_VARIABLES)) {
            WithJetSize(variables.size(), [&](auto size) {
                AddFormDerivatives<Jet<decltype(size)::value>>(t, A, K, excluded, variables, {}, gradient, hessian);
            });
            continue;
        }
        // Many forms share its items: blocks, and the Hessian between each pair.
        std::vector<std::vector<std::int32_t>> blocks;
        for (std::size_t v = 0; v < variables.size(); v += JET_BLOCK) {
            // Ten coefficients give blocks of 4, 4 and 2, which cost three evaluations for the
            // blocks and three more for the pairs between them.
            blocks.emplace_back(variables.begin() + static_cast<std::ptrdiff_t>(v),
                                variables.begin() + static_cast<std::ptrdiff_t>(
                                                        std::min(variables.size(), v + JET_BLOCK)));
        }
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            AddFormDerivatives<Jet<JET_BLOCK>>(t, A, K, excluded, blocks[b], {}, gradient, hessian);
            if (hessian == nullptr) continue;
            for (std::size_t c = b + 1; c < blocks.size(); ++c) {
                AddFormDerivatives<Jet<JET_VARIABLES>>(t, A, K, excluded, blocks[b], blocks[c], gradient, hessian);
            }
        }
    }
}

// Each form's share is worked out with no item left out and stored over its own variables_ only,
// in that order; its derivatives in the other coefficients are zero. LeaveOutDerivatives adds
// these shares up again.
void JointCurveCriterion::FormParts(const std::vector<double>& A, const std::vector<double>& K,
                                    JointFormParts& parts) const {
    const std::size_t n = links_.size();
    parts.gradient.assign(n, Eigen::VectorXd());
    parts.hessian.assign(n, Eigen::MatrixXd());
    for (std::size_t t = 0; t < n; ++t) {
        const std::vector<std::int32_t> only = {static_cast<std::int32_t>(t)};
        Eigen::VectorXd gradient;
        Eigen::MatrixXd hessian;
        Derivatives(A, K, -1, gradient, &hessian, &only);
        const std::vector<std::int32_t>& variables = variables_[t];
        const Eigen::Index m = static_cast<Eigen::Index>(variables.size());
        parts.gradient[t].resize(m);
        parts.hessian[t].resize(m, m);
        for (Eigen::Index u = 0; u < m; ++u) {
            parts.gradient[t][u] = gradient[variables[static_cast<std::size_t>(u)]];
            for (Eigen::Index w = 0; w < m; ++w) {
                parts.hessian[t](u, w) = hessian(variables[static_cast<std::size_t>(u)], variables[static_cast<std::size_t>(w)]);
            }
        }
    }
}

// Leaving an item out changes only the criteria of the forms that hold it. If 2 of 10 forms do, 8
// stored shares are added and 2 are differentiated again. The parts must have been made by
// FormParts at the same A and K, or the sum mixes two points.
void JointCurveCriterion::LeaveOutDerivatives(const std::vector<double>& A, const std::vector<double>& K,
                                              std::int32_t leftOut, const JointFormParts& parts,
                                              Eigen::VectorXd& gradient, Eigen::MatrixXd& hessian) const {
    const Eigen::Index size = static_cast<Eigen::Index>(JointFree(problem_, A, K).size());
    gradient = Eigen::VectorXd::Zero(size);
    hessian = Eigen::MatrixXd::Zero(size, size);
    std::vector<std::int32_t> holding;
    if (leftOut >= 0) {
        for (const JointMember& m : problem_.common[static_cast<std::size_t>(leftOut)]) {
            // A form that holds the item more than once is listed once.
            if (std::find(holding.begin(), holding.end(), m.form) == holding.end()) holding.push_back(m.form);
        }
    }
    for (std::size_t t = 0; t < links_.size(); ++t) {
        if (std::find(holding.begin(), holding.end(), static_cast<std::int32_t>(t)) != holding.end()) continue;
        const std::vector<std::int32_t>& variables = variables_[t];
        for (std::size_t u = 0; u < variables.size(); ++u) {
            gradient[variables[u]] += parts.gradient[t][static_cast<Eigen::Index>(u)];
            for (std::size_t w = 0; w < variables.size(); ++w) {
                hessian(variables[u], variables[w]) +=
                    parts.hessian[t](static_cast<Eigen::Index>(u), static_cast<Eigen::Index>(w));
            }
        }
    }
    // With a negative leftOut, or an item without members, the stored shares are already the whole
    // answer.
    if (holding.empty()) return;
    Eigen::VectorXd holdingGradient;
    Eigen::MatrixXd holdingHessian;
    Derivatives(A, K, leftOut, holdingGradient, &holdingHessian, &holding);
    gradient += holdingGradient;
    hessian += holdingHessian;
}

// Entry (i, q) is the second derivative of the whole criterion in free coefficient i and item
// parameter q. JointCurveSensitivities needs it to see how the minimum shifts.
Eigen::MatrixXd JointCurveCriterion::ParameterDerivatives(const std::vector<double>& A, const std::vector<double>& K,
                                                          const std::vector<JointParameter>& parameters) const {
    const Eigen::Index size = static_cast<Eigen::Index>(JointFree(problem_, A, K).size());
    Eigen::MatrixXd mixed = Eigen::MatrixXd::Zero(size, static_cast<Eigen::Index>(parameters.size()));
    // Each parameter's common item: only the criteria of the forms that hold
    // it move with the parameter.
    std::vector<std::int32_t> commonOf(parameters.size(), -1);
    for (std::size_t q = 0; q < parameters.size(); ++q) {
        for (std::size_t j = 0; j < problem_.common.size(); ++j) {
            for (const JointMember& m : problem_.common[j]) {
                if (m.form == parameters[q].form && m.item == parameters[q].parameter.pair) {
                    commonOf[q] = static_cast<std::int32_t>(j);
                }
            }
        }
    }
    for (std::size_t t = 0; t < links_.size(); ++t) {
        std::int32_t excluded = -1;
        if (!Counted(t, -1, excluded)) continue;
        std::vector<std::size_t> moving;   // the parameters that move this form's criterion
        for (std::size_t q = 0; q < parameters.size(); ++q) {
            const auto& held = commonOfPair_[t];
            // A parameter counts for every form that holds its common item, even when the
            // parameter belongs to another form's member, because it shifts the common-scale mean.
            // One that belongs to no common item keeps a column of zeros.
            if (commonOf[q] >= 0 && std::find(held.begin(), held.end(), commonOf[q]) != held.end()) moving.push_back(q);
        }
        const std::vector<std::int32_t>& variables = variables_[t];
        for (std::size_t v = 0; v < variables.size(); v += JET_VARIABLES) {
            const std::vector<std::int32_t> seeds(
                variables.begin() + static_cast<std::ptrdiff_t>(v),
                variables.begin() + static_cast<std::ptrdiff_t>(std::min(variables.size(), v + JET_VARIABLES)));
            WithJetSize(seeds.size(), [&](auto size) {
                using J = CrossJet<decltype(size)::value, PARAMETERS_A_JET>;
                // Coefficients and parameters are both taken in batches of up to 8. A form with 10
                // coefficients and 12 moving parameters needs 2 times 2, that is 4 evaluations.
                for (std::size_t first = 0; first < moving.size(); first += PARAMETERS_A_JET) {
                    const std::size_t last = std::min(moving.size(), first + PARAMETERS_A_JET);
                    // The batch's items in place, each parameter a variable of the second group.
                    std::vector<ItemInPlace<J>> inPlace;
                    for (std::size_t b = first; b < last; ++b) {
                        const JointParameter& parameter = parameters[moving[b]];
                        ItemInPlace<J>* item = nullptr;
                        for (ItemInPlace<J>& other : inPlace) {
                            // Parameters of one item must share one entry, since the lookups take
                            // a single entry for each item and the derivatives seeded in any other
                            // would be lost.
                            if (other.form == parameter.form && other.item == parameter.parameter.pair) item = &other;
                        }
                        if (item == nullptr) {
                            inPlace.push_back({parameter.form, parameter.parameter.pair, {}});
                            // The pointer is taken after push_back, which may move the entries,
                            // and is not kept beyond this pass of the loop.
                            item = &inPlace.back();
                            // Carrying by A = 1 and K = 0 leaves the values as they are and serves
                            // to turn the item's parameters into jets.
                            CarryParameters(problem_.forms[parameter.form][parameter.parameter.pair], J(1.0), J(0.0),
                                            item->parameters);
                        }
                        auto& value = ParameterValue(item->parameters, parameter.parameter);
                        // The value is kept and only its derivative is set, so the criterion is
                        // still evaluated at the item's actual parameters.
                        value = J::VariableY(value.v, static_cast<std::int32_t>(b - first));
                    }
                    const J value = FormOn<J>(t, A, K, -1, seeds, &inPlace);
                    for (std::size_t u = 0; u < seeds.size(); ++u) {
                        for (std::size_t b = first; b < last; ++b) {
                            // Summed over forms, because one parameter can move the criteria of
                            // several of them.
                            mixed(seeds[u], static_cast<Eigen::Index>(moving[b])) +=
                                value.Cross(static_cast<std::int32_t>(u), static_cast<std::int32_t>(b - first));
                        }
                    }
                }
            });
        }
    }
    return mixed;
}

// With base 0, three forms give A1, K1, A2, K2, or K1, K2 when A is held. FreeIndex computes
// positions in this same order, so the two have to change together.
std::vector<double> JointFree(const JointProblem& problem, const std::vector<double>& A, const std::vector<double>& K) {
    std::vector<double> x;
    for (std::size_t t = 0; t < A.size(); ++t) {
        if (static_cast<std::int32_t>(t) == problem.base) continue;
        if (!problem.fixA) x.push_back(A[t]);
        x.push_back(K[t]);
    }
    return x;
}

// Reads x in the order JointFree wrote it. The base comes back as A = 1 and K = 0, and with fixA
// every A comes back as 1, whatever was passed to JointFree.
void JointFromFree(const JointProblem& problem, const std::vector<double>& x, std::vector<double>& A,
                   std::vector<double>& K) {
    const std::size_t n = problem.forms.size();
    A.assign(n, 1.0);
    K.assign(n, 0.0);
    std::size_t i = 0;
    for (std::size_t t = 0; t < n; ++t) {
        if (static_cast<std::int32_t>(t) == problem.base) continue;
        if (!problem.fixA) A[t] = x[i++];
        K[t] = x[i++];
    }
}

namespace {

double ValueAt(const JointCurveCriterion& criterion, const JointProblem& problem, const std::vector<double>& x,
               std::int32_t leftOut) {
    std::vector<double> A, K;
    JointFromFree(problem, x, A, K);
    for (std::size_t t = 0; t < A.size(); ++t) {
        // An A that is zero, negative or NaN counts as infinitely bad, so the line search of
        // JointCurveMinimum shortens a step that leads there instead of evaluating the criterion.
        if (!(A[t] > 0.0)) return std::numeric_limits<double>::infinity();
    }
    return criterion.Value(A, K, leftOut);
}

}  // namespace

// Entries follow the order of JointFree. Unlike ValueAt, this does not test the sign of A, so x
// should already have every A positive.
Eigen::VectorXd JointCurveGradient(const JointCurveCriterion& criterion, const JointProblem& problem,
                                   const std::vector<double>& x, std::int32_t leftOut) {
    std::vector<double> A, K;
    JointFromFree(problem, x, A, K);
    Eigen::VectorXd gradient;
    criterion.Derivatives(A, K, leftOut, gradient, nullptr);
    return gradient;
}

Eigen::MatrixXd JointCurveHessian(const JointCurveCriterion& criterion, const JointProblem& problem,
                                  const std::vector<double>& x, std::int32_t leftOut) {
    std::vector<double> A, K;
    JointFromFree(problem, x, A, K);
    Eigen::VectorXd gradient;
    Eigen::MatrixXd hessian;
    criterion.Derivatives(A, K, leftOut, gradient, &hessian);
    return hessian;
}

// A and K bring in the start and take away the result. Each pass forms a Newton step, stops if it
// is tiny, and otherwise shortens it until the criterion falls. A false return leaves no minimum
// in A and K, only the start or a point on the way.
bool JointCurveMinimum(const JointCurveCriterion& criterion, const JointProblem& problem, std::int32_t leftOut,
                       std::vector<double>& A, std::vector<double>& K, std::string& whyNot,
                       const Eigen::MatrixXd* near, const Eigen::VectorXd* startGradient) {
    std::vector<double> x = JointFree(problem, A, K);
    double value = ValueAt(criterion, problem, x, leftOut);
    if (!std::isfinite(value)) {
        whyNot = "the joint criterion is not defined at its start";
        return false;
    }
    for (std::int32_t iteration = 0; iteration < JOINT_STEP_LIMIT; ++iteration) {
        // A Hessian near this one serves while its steps lower the criterion.
        Eigen::VectorXd g;
        Eigen::MatrixXd own;
        JointFromFree(problem, x, A, K);
        // The given gradient belongs to the start alone, so it serves the first pass only, and
        // only together with a borrowed Hessian; without one the derivatives are computed anyway.
        if (iteration == 0 && startGradient != nullptr && near != nullptr) {
            g = *startGradient;
        } else {
            criterion.Derivatives(A, K, leftOut, g, near != nullptr ? nullptr : &own);
        }
        // A borrowed Hessian changes the path but not the point reached, because the gradient is
        // exact at every pass and the step vanishes only where the gradient does.
        const Eigen::MatrixXd& H = near != nullptr ? *near : own;
        const Eigen::LLT<Eigen::MatrixXd> llt(H);
        const bool newton = llt.info() == Eigen::Success;
        // The Cholesky factorisation succeeds only for a positive definite matrix, for which the
        // Newton step points downhill. Otherwise the step is plain steepest descent.
        const Eigen::VectorXd d = newton ? Eigen::VectorXd(llt.solve(-g)) : Eigen::VectorXd(-g);
        double size = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            // Steps are measured relative to coefficients above 1 in size and absolutely below
            // that. A step of 2e-10 counts as 5e-11 at x = 4 and passes the tolerance, but at x =
            // 0.5 it does not.
            size = std::fmax(size, std::fabs(d[static_cast<Eigen::Index>(i)]) / std::fmax(1.0, std::fabs(x[i])));
        }
        // A small step counts as convergence only when it is a Newton step, so a flat point whose
        // Hessian is not positive definite is not accepted as a minimum.
        if (newton && size < JOINT_TOLERANCE) {
            for (std::size_t i = 0; i < x.size(); ++i) x[i] += d[static_cast<Eigen::Index>(i)];
            JointFromFree(problem, x, A, K);
            return true;
        }
        // Backtracking: the longest of 1, 1/2, 1/4, ... that lowers the criterion;
        // near the minimum, where rounding hides the fall, a Newton step is taken whole.
        double scale = 1.0;
        bool lowered = false;
        for (std::int32_t halving = 0; halving < 60; ++halving, scale *= 0.5) {
            std::vector<double> y = x;
            for (std::size_t i = 0; i < x.size(); ++i) y[i] += scale * d[static_cast<Eigen::Index>(i)];
            const double tried = ValueAt(criterion, problem, y, leftOut);
            // The strict comparison refuses equal values, infinity and NaN alike, so each accepted
            // step truly lowers the computed criterion.
            if (tried < value) {
                x = y;
                value = tried;
                lowered = true;
                break;
            }
        }
        // A borrowed Hessian that no longer gives a lower value is given up for good. x has not
        // moved, so the next pass tries again from the same point with the Hessian computed there.
        if (!lowered && near != nullptr && !(newton && size < ROUNDING_STEP)) {
            near = nullptr;
            continue;
        }
        if (!lowered) {
            if (newton && size < ROUNDING_STEP) {
                for (std::size_t i = 0; i < x.size(); ++i) x[i] += d[static_cast<Eigen::Index>(i)];
                // The value may come out slightly higher here, by rounding. It is stored all the
                // same, so that later steps are compared with the point actually held, and the
                // next pass tests for convergence.
                value = ValueAt(criterion, problem, x, leftOut);
                continue;
            }
            whyNot = "the joint criterion does not fall from the point its minimisation reached";
            return false;
        }
    }
    whyNot = "no stationary point of the joint criterion within " + std::to_string(JOINT_STEP_LIMIT) + " Newton steps";
    return false;
}

// At the minimum the gradient stays zero as item parameters change, so H dx + mixed dp = 0 and dx
// = -H^-1 mixed, solved for all parameters at once. The factorised Hessian must therefore be the
// one at these same A and K, and they must be a minimum.
void JointCurveSensitivities(const JointCurveCriterion& criterion, const JointProblem& problem,
                             const std::vector<double>& A, const std::vector<double>& K,
                             const Eigen::LDLT<Eigen::MatrixXd>& hessian, const std::vector<JointParameter>& parameters,
                             std::vector<std::vector<double>>& dA, std::vector<std::vector<double>>& dK) {
    const Eigen::MatrixXd dx = hessian.solve(-criterion.ParameterDerivatives(A, K, parameters));
    dA.assign(parameters.size(), {});
    dK.assign(parameters.size(), {});
    for (std::size_t q = 0; q < parameters.size(); ++q) {
        const Eigen::VectorXd column = dx.col(static_cast<Eigen::Index>(q));
        // JointFromFree is made for coefficients and fills every held A with 1. These are
        // derivatives, and that of a held value is 0, so the lines below overwrite those entries;
        // the base's K is already 0.
        JointFromFree(problem, std::vector<double>(column.data(), column.data() + column.size()), dA[q], dK[q]);
        // The base is held, and with fixA every A.
        dA[q][static_cast<std::size_t>(problem.base)] = 0.0;
        if (problem.fixA) std::fill(dA[q].begin(), dA[q].end(), 0.0);
    }
}
