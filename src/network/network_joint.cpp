// Haberman's least squares for every form at once: each stage's item
// constants eliminated, the forms' unknowns from their normal equations.
#include "network/network_joint.h"

#include <cmath>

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
