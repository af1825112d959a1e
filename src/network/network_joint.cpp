// Haberman's least squares for every form at once: each stage's item
// constants eliminated, the forms' unknowns from their normal equations.
#include "network/network_joint.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One common item's observations in one stage: (form, value) per member.
using Group = std::vector<std::pair<std::int32_t, double>>;

bool SlopeEstimated(const MixedItem& item) {
    return item.model == ItemModel::TwoPL || item.model == ItemModel::ThreePL || item.model == ItemModel::GRM ||
           item.model == ItemModel::GPCM;
}

// The u (Out; u[base] = 0) that minimise sum_g sum_(t, y) in g ((y - mean_g y) - sign (u_t - mean_g u))^2:
// M u = sign r with M_tu = sum_g (n_gt [t = u] - n_gt n_gu / n_g) and
// r_t = sum_g sum_(t, y) in g (y - mean_g y), the base's row and column left out.
bool SolveStage(const std::vector<Group>& groups, std::size_t formCount, std::int32_t base, double sign,
                std::vector<double>& u) {
    const std::size_t n = formCount;
    std::vector<double> M(n * n, 0.0), r(n, 0.0);
    for (const Group& group : groups) {
        if (group.size() < 2) continue;
        const double size = static_cast<double>(group.size());
        double mean = 0.0;
        for (const auto& [form, y] : group) mean += y;
        mean /= size;
        for (const auto& [t, y] : group) {
            r[t] += y - mean;
            M[t * n + t] += 1.0;
            for (const auto& [s, z] : group) M[t * n + s] -= 1.0 / size;
        }
    }
    // Gaussian elimination with partial pivoting over the forms but the base.
    std::vector<std::size_t> index;
    for (std::size_t t = 0; t < n; ++t) {
        if (static_cast<std::int32_t>(t) != base) index.push_back(t);
    }
    const std::size_t m = index.size();
    std::vector<double> a(m * (m + 1));
    double largest = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) a[i * (m + 1) + j] = M[index[i] * n + index[j]];
        a[i * (m + 1) + m] = sign * r[index[i]];
        largest = std::fmax(largest, std::fabs(M[index[i] * n + index[i]]));
    }
    for (std::size_t col = 0; col < m; ++col) {
        std::size_t pivot = col;
        for (std::size_t i = col + 1; i < m; ++i) {
            if (std::fabs(a[i * (m + 1) + col]) > std::fabs(a[pivot * (m + 1) + col])) pivot = i;
        }
        if (!(std::fabs(a[pivot * (m + 1) + col]) > 1e-12 * largest)) return false;
        for (std::size_t j = 0; j <= m; ++j) std::swap(a[col * (m + 1) + j], a[pivot * (m + 1) + j]);
        for (std::size_t i = 0; i < m; ++i) {
            if (i == col) continue;
            const double factor = a[i * (m + 1) + col] / a[col * (m + 1) + col];
            for (std::size_t j = col; j <= m; ++j) a[i * (m + 1) + j] -= factor * a[col * (m + 1) + j];
        }
    }
    u.assign(n, 0.0);
    for (std::size_t i = 0; i < m; ++i) u[index[i]] = a[i * (m + 1) + m] / a[i * (m + 1) + i];
    return true;
}

}  // namespace

bool HabermanCoefficients(const JointProblem& problem, std::int32_t leftOut, std::vector<double>& A,
                          std::vector<double>& K, std::string& whyNot) {
    const std::size_t n = problem.forms.size();
    std::vector<Group> slopes, locations;
    for (std::size_t j = 0; j < problem.common.size(); ++j) {
        if (static_cast<std::int32_t>(j) == leftOut) continue;
        const std::vector<JointMember>& members = problem.common[j];
        const MixedItem& first = problem.forms[members.front().form][members.front().item];
        if (first.model == ItemModel::NRM) continue;
        if (SlopeEstimated(first)) {
            Group group;
            for (const JointMember& m : members) {
                const MixedItem& item = problem.forms[m.form][m.item];
                group.push_back({m.form, std::log(item.D * item.a)});
            }
            slopes.push_back(group);
        }
    }
    // log A_t from the slopes: log(D a_jt) - alpha_j - log A_t; every A at 1
    // where it is held or where no common item has a slope (1PL and PCM).
    std::vector<double> logA(n, 0.0);
    if (!problem.fixA && !slopes.empty() && !SolveStage(slopes, n, problem.base, 1.0, logA)) {
        whyNot = "a form's A is not determined: the slopes of the items it shares do not join it to the base";
        return false;
    }
    A.assign(n, 1.0);
    for (std::size_t t = 0; t < n; ++t) A[t] = std::exp(logA[t]);
    for (std::size_t j = 0; j < problem.common.size(); ++j) {
        if (static_cast<std::int32_t>(j) == leftOut) continue;
        const std::vector<JointMember>& members = problem.common[j];
        const MixedItem& first = problem.forms[members.front().form][members.front().item];
        if (first.model == ItemModel::NRM) continue;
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

// The common-scale item of common item j: the mean over its members of each
// parameter carried onto the base scale (slopes as D a, in the first member's D).
MixedItem CommonScaleItem(const JointProblem& problem, const std::vector<JointMember>& members,
                          const std::vector<double>& A, const std::vector<double>& K) {
    MixedItem mean = CarriedOnto(problem.forms[members.front().form][members.front().item], A[members.front().form],
                                 K[members.front().form]);
    const double count = static_cast<double>(members.size());
    double slope = 0.0, asymptote = 0.0;
    std::fill(mean.b.begin(), mean.b.end(), 0.0);
    std::fill(mean.slopes.begin(), mean.slopes.end(), 0.0);
    std::fill(mean.intercepts.begin(), mean.intercepts.end(), 0.0);
    for (const JointMember& m : members) {
        const MixedItem carried = CarriedOnto(problem.forms[m.form][m.item], A[m.form], K[m.form]);
        slope += carried.D * carried.a;
        asymptote += carried.c;
        for (std::size_t k = 0; k < mean.b.size(); ++k) mean.b[k] += carried.b[k] / count;
        for (std::size_t h = 0; h < mean.slopes.size(); ++h) {
            mean.slopes[h] += carried.slopes[h] / count;
            mean.intercepts[h] += carried.intercepts[h] / count;
        }
    }
    mean.a = slope / count / mean.D;
    mean.c = asymptote / count;
    return mean;
}

// Steps of the central differences of the criterion: small against the
// coefficients, large against the rounding of its value.
constexpr double HESSIAN_STEP = 1e-4;
constexpr std::int32_t JOINT_STEP_LIMIT = 200;
// Converged when the Newton step is within this of the coefficients.
constexpr double JOINT_TOLERANCE = 1e-10;

}  // namespace

JointCurveCriterion::JointCurveCriterion(const JointProblem& problem, const LinkGrid& grid, CurveCriterion method)
    : problem_(problem), method_(method) {
    const std::size_t n = problem.forms.size();
    links_.resize(n);
    commonOfPair_.resize(n);
    const std::vector<double> A(n, 1.0), K(n, 0.0);
    for (std::size_t t = 0; t < n; ++t) {
        MixedLinkProblem link;
        for (std::size_t j = 0; j < problem.common.size(); ++j) {
            for (const JointMember& m : problem.common[j]) {
                if (m.form != static_cast<std::int32_t>(t)) continue;
                link.fromAnchors.push_back(problem.forms[t][m.item]);
                link.toAnchors.push_back(CommonScaleItem(problem, problem.common[j], A, K));
                commonOfPair_[t].push_back(static_cast<std::int32_t>(j));
            }
        }
        link.toGrid = grid;
        link.fixA = problem.fixA;
        PrepareLink(link, links_[t]);
    }
}

double JointCurveCriterion::Value(const std::vector<double>& A, const std::vector<double>& K, std::int32_t leftOut,
                                  const std::vector<std::int32_t>* forms) const {
    std::vector<MixedItem> common(problem_.common.size());
    std::vector<bool> made(common.size(), false);
    double value = 0.0;
    for (std::size_t t = 0; t < links_.size(); ++t) {
        if (forms != nullptr && std::find(forms->begin(), forms->end(), static_cast<std::int32_t>(t)) == forms->end()) {
            continue;
        }
        std::int32_t excluded = -1;
        for (std::size_t p = 0; p < commonOfPair_[t].size(); ++p) {
            const std::int32_t j = commonOfPair_[t][p];
            if (j == leftOut) excluded = static_cast<std::int32_t>(p);
            if (!made[j]) common[j] = CommonScaleItem(problem_, problem_.common[j], A, K);
            made[j] = true;
            PreparePairItem(links_[t], 1, static_cast<std::int32_t>(p), common[j]);
        }
        if (links_[t].pairCount == 0 || (excluded >= 0 && links_[t].pairCount == 1)) continue;
        value += EvaluateLinkCriterion<double>(links_[t], method_, A[t], K[t], excluded).value;
    }
    return value;
}

std::vector<double> JointFree(const JointProblem& problem, const std::vector<double>& A, const std::vector<double>& K) {
    std::vector<double> x;
    for (std::size_t t = 0; t < A.size(); ++t) {
        if (static_cast<std::int32_t>(t) == problem.base) continue;
        if (!problem.fixA) x.push_back(A[t]);
        x.push_back(K[t]);
    }
    return x;
}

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
               std::int32_t leftOut, const std::vector<std::int32_t>* forms = nullptr) {
    std::vector<double> A, K;
    JointFromFree(problem, x, A, K);
    for (std::size_t t = 0; t < A.size(); ++t) {
        if (!(A[t] > 0.0)) return std::numeric_limits<double>::infinity();
    }
    return criterion.Value(A, K, leftOut, forms);
}

double Step(double x, double relative) { return relative * std::fmax(1.0, std::fabs(x)); }

}  // namespace

Eigen::VectorXd JointCurveGradient(const JointCurveCriterion& criterion, const JointProblem& problem,
                                   const std::vector<double>& x, std::int32_t leftOut, double step,
                                   const std::vector<std::int32_t>* forms) {
    Eigen::VectorXd g(static_cast<Eigen::Index>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::vector<double> up = x, down = x;
        const double h = Step(x[i], step);
        up[i] += h;
        down[i] -= h;
        g[static_cast<Eigen::Index>(i)] =
            (ValueAt(criterion, problem, up, leftOut, forms) - ValueAt(criterion, problem, down, leftOut, forms)) /
            (2 * h);
    }
    return g;
}

Eigen::MatrixXd JointCurveHessian(const JointCurveCriterion& criterion, const JointProblem& problem,
                                  const std::vector<double>& x, std::int32_t leftOut) {
    const std::size_t n = x.size();
    Eigen::MatrixXd H(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
    const double at = ValueAt(criterion, problem, x, leftOut);
    const auto moved = [&](std::size_t i, double si, std::size_t j, double sj) {
        std::vector<double> y = x;
        y[i] += si * Step(x[i], HESSIAN_STEP);
        y[j] += sj * Step(x[j], HESSIAN_STEP);
        return ValueAt(criterion, problem, y, leftOut);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double hi = Step(x[i], HESSIAN_STEP);
        std::vector<double> up = x, down = x;
        up[i] += hi;
        down[i] -= hi;
        H(i, i) = (ValueAt(criterion, problem, up, leftOut) - 2 * at + ValueAt(criterion, problem, down, leftOut)) /
                  (hi * hi);
        for (std::size_t j = 0; j < i; ++j) {
            const double hj = Step(x[j], HESSIAN_STEP);
            H(i, j) = H(j, i) = (moved(i, 1, j, 1) - moved(i, 1, j, -1) - moved(i, -1, j, 1) + moved(i, -1, j, -1)) /
                                (4 * hi * hj);
        }
    }
    return H;
}

bool JointCurveMinimum(const JointCurveCriterion& criterion, const JointProblem& problem, std::int32_t leftOut,
                       std::vector<double>& A, std::vector<double>& K, std::string& whyNot,
                       const Eigen::MatrixXd* near) {
    std::vector<double> x = JointFree(problem, A, K);
    double value = ValueAt(criterion, problem, x, leftOut);
    if (!std::isfinite(value)) {
        whyNot = "the joint criterion is not defined at its start";
        return false;
    }
    for (std::int32_t iteration = 0; iteration < JOINT_STEP_LIMIT; ++iteration) {
        const Eigen::VectorXd g = JointCurveGradient(criterion, problem, x, leftOut);
        // A Hessian near this one serves while its steps lower the criterion.
        const Eigen::MatrixXd H = near != nullptr ? *near : JointCurveHessian(criterion, problem, x, leftOut);
        const Eigen::LLT<Eigen::MatrixXd> llt(H);
        const bool newton = llt.info() == Eigen::Success;
        const Eigen::VectorXd d = newton ? Eigen::VectorXd(llt.solve(-g)) : Eigen::VectorXd(-g);
        double size = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            size = std::fmax(size, std::fabs(d[static_cast<Eigen::Index>(i)]) / std::fmax(1.0, std::fabs(x[i])));
        }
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
            if (tried < value) {
                x = y;
                value = tried;
                lowered = true;
                break;
            }
        }
        if (!lowered && near != nullptr) {
            near = nullptr;
            continue;
        }
        if (!lowered) {
            if (newton && size < 1e-6) {
                for (std::size_t i = 0; i < x.size(); ++i) x[i] += d[static_cast<Eigen::Index>(i)];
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

void JointCurveSensitivity(const JointProblem& problem, const LinkGrid& grid, CurveCriterion method,
                           const std::vector<double>& A, const std::vector<double>& K,
                           const Eigen::LDLT<Eigen::MatrixXd>& hessian, std::int32_t form,
                           const AnchorParameter& parameter, std::vector<double>& dA, std::vector<double>& dK) {
    // A step of 1e-4 in the parameter and in the coefficients: the mixed
    // central difference is then of the second order in both, its rounding far
    // below the estimates' errors.
    constexpr double PARAMETER_STEP = 1e-4;
    const std::vector<double> x = JointFree(problem, A, K);
    JointProblem up = problem, down = problem;
    MixedItem& upItem = up.forms[static_cast<std::size_t>(form)][static_cast<std::size_t>(parameter.pair)];
    MixedItem& downItem = down.forms[static_cast<std::size_t>(form)][static_cast<std::size_t>(parameter.pair)];
    const double start = ParameterValue(upItem, parameter);
    const double h = PARAMETER_STEP * std::fmax(1.0, std::fabs(start));
    ParameterValue(upItem, parameter) = start + h;
    ParameterValue(downItem, parameter) = start - h;
    // Only the criteria of the forms that hold the item move with its parameter.
    std::vector<std::int32_t> holding;
    for (const std::vector<JointMember>& members : problem.common) {
        const bool here = std::any_of(members.begin(), members.end(), [&](const JointMember& m) {
            return m.form == form && m.item == parameter.pair;
        });
        if (!here) continue;
        for (const JointMember& m : members) holding.push_back(m.form);
    }
    if (holding.empty()) holding.push_back(form);
    const JointCurveCriterion criterionUp(up, grid, method);
    const JointCurveCriterion criterionDown(down, grid, method);
    const Eigen::VectorXd mixed = (JointCurveGradient(criterionUp, up, x, -1, PARAMETER_STEP, &holding) -
                                   JointCurveGradient(criterionDown, down, x, -1, PARAMETER_STEP, &holding)) /
                                  (2 * h);
    const Eigen::VectorXd dx = hessian.solve(-mixed);
    JointFromFree(problem, std::vector<double>(dx.data(), dx.data() + dx.size()), dA, dK);
    // The base is held, and with fixA every A.
    dA[static_cast<std::size_t>(problem.base)] = 0.0;
    if (problem.fixA) std::fill(dA.begin(), dA.end(), 0.0);
}
