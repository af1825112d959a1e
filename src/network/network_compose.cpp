// The compositions of direct links: paths, the bisector over paths, one
// form's coefficients relative to another's, and their anchors' covariance by
// the delta method through every link they rest on.
#include <algorithm>
#include <cmath>

#include "network/network.h"

namespace {

NetworkCoefficients Identity(std::size_t linkCount) {
    NetworkCoefficients c;
    c.A = 1.0;
    c.K = 0.0;
    c.jacobian.assign(linkCount, {0.0, 0.0, 0.0, 0.0});
    return c;
}

}  // namespace

NetworkCoefficients DirectCoefficients(const std::vector<NetworkLink>& links, std::int32_t link) {
    return ComposePath(links, {link});
}

NetworkCoefficients ComposePath(const std::vector<NetworkLink>& links, const std::vector<std::int32_t>& steps) {
    NetworkCoefficients c = Identity(links.size());
    for (const std::int32_t l : steps) {
        const double a = links[l].A;
        const double k = links[l].K;
        // (A, K) <- (a A, a K + k): the earlier links' derivatives scale by a,
        // and this link's are dA/da = A, dK/da = K, dK/dk = 1.
        for (std::array<double, 4>& j : c.jacobian) {
            for (double& entry : j) entry *= a;
        }
        std::array<double, 4>& own = c.jacobian[l];
        own[0] += c.A;
        own[2] += c.K;
        own[3] += 1.0;
        c.K = a * c.K + k;
        c.A = a * c.A;
    }
    AnchorChoiceCovariance(links, c);
    return c;
}

NetworkCoefficients BisectorAverage(const std::vector<const NetworkCoefficients*>& parts) {
    NetworkCoefficients c;
    c.jacobian.assign(parts.front()->jacobian.size(), {0.0, 0.0, 0.0, 0.0});
    double weightSum = 0.0, sumA = 0.0, sumK = 0.0;
    std::vector<double> w, slope;
    for (const NetworkCoefficients* part : parts) {
        const double q = 1.0 + part->A * part->A;
        w.push_back(1.0 / std::sqrt(q));
        // dw/dA_p = -A_p (1 + A_p^2)^(-3/2)
        slope.push_back(-part->A / (q * std::sqrt(q)));
        weightSum += w.back();
        sumA += w.back() * part->A;
        sumK += w.back() * part->K;
    }
    c.A = sumA / weightSum;
    c.K = sumK / weightSum;
    // dA/dA_p = (w_p + (A_p - A) w_p') / W, dK/dA_p = (K_p - K) w_p' / W,
    // dK/dK_p = w_p / W; through each path's own derivatives in the links.
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const double aByA = (w[p] + (parts[p]->A - c.A) * slope[p]) / weightSum;
        const double kByA = (parts[p]->K - c.K) * slope[p] / weightSum;
        const double kByK = w[p] / weightSum;
        for (std::size_t l = 0; l < c.jacobian.size(); ++l) {
            const std::array<double, 4>& j = parts[p]->jacobian[l];
            c.jacobian[l][0] += aByA * j[0];
            c.jacobian[l][1] += aByA * j[1];
            c.jacobian[l][2] += kByA * j[0] + kByK * j[2];
            c.jacobian[l][3] += kByA * j[1] + kByK * j[3];
        }
    }
    return c;
}

NetworkCoefficients RelativeCoefficients(const NetworkCoefficients& onto, const NetworkCoefficients& base) {
    NetworkCoefficients c;
    c.A = onto.A / base.A;
    c.K = (onto.K - base.K) / base.A;
    c.jacobian.assign(onto.jacobian.size(), {0.0, 0.0, 0.0, 0.0});
    // A = A_f / A_t, K = (K_f - K_t) / A_t.
    const double aByAf = 1.0 / base.A;
    const double aByAt = -c.A / base.A;
    const double kByKf = 1.0 / base.A;
    const double kByKt = -1.0 / base.A;
    const double kByAt = -c.K / base.A;
    for (std::size_t l = 0; l < c.jacobian.size(); ++l) {
        const std::array<double, 4>& f = onto.jacobian[l];
        const std::array<double, 4>& t = base.jacobian[l];
        c.jacobian[l][0] = aByAf * f[0] + aByAt * t[0];
        c.jacobian[l][1] = aByAf * f[1] + aByAt * t[1];
        c.jacobian[l][2] = kByKf * f[2] + kByKt * t[2] + kByAt * t[0];
        c.jacobian[l][3] = kByKf * f[3] + kByKt * t[3] + kByAt * t[1];
    }
    // The same for the derivatives that no link carries.
    const std::size_t forms = std::max(onto.itemDA.size(), base.itemDA.size());
    c.itemDA.resize(forms);
    c.itemDK.resize(forms);
    for (std::size_t g = 0; g < forms; ++g) {
        const bool fromOnto = g < onto.itemDA.size() && !onto.itemDA[g].empty();
        const bool fromBase = g < base.itemDA.size() && !base.itemDA[g].empty();
        if (!fromOnto && !fromBase) continue;
        const std::size_t rows = fromOnto ? onto.itemDA[g].size() : base.itemDA[g].size();
        c.itemDA[g].assign(rows, 0.0);
        c.itemDK[g].assign(rows, 0.0);
        for (std::size_t r = 0; r < rows; ++r) {
            const double fA = fromOnto ? onto.itemDA[g][r] : 0.0, fK = fromOnto ? onto.itemDK[g][r] : 0.0;
            const double tA = fromBase ? base.itemDA[g][r] : 0.0, tK = fromBase ? base.itemDK[g][r] : 0.0;
            c.itemDA[g][r] = aByAf * fA + aByAt * tA;
            c.itemDK[g][r] = kByKf * fK + kByKt * tK + kByAt * tA;
        }
    }
    return c;
}

void AnchorChoiceCovariance(const std::vector<NetworkLink>& links, NetworkCoefficients& c) {
    c.seDefined = true;
    c.varA = 0.0;
    c.varK = 0.0;
    c.covAK = 0.0;
    for (std::size_t l = 0; l < c.jacobian.size(); ++l) {
        const std::array<double, 4>& j = c.jacobian[l];
        if (j[0] == 0.0 && j[1] == 0.0 && j[2] == 0.0 && j[3] == 0.0) continue;
        const NetworkLink& link = links[l];
        if (!link.seDefined) {
            c.seDefined = false;
            continue;
        }
        // Row r of J V J': (j_r0 vA + j_r1 cAK, j_r0 cAK + j_r1 vK).
        const double a0 = j[0] * link.varA + j[1] * link.covAK;
        const double a1 = j[0] * link.covAK + j[1] * link.varK;
        const double k0 = j[2] * link.varA + j[3] * link.covAK;
        const double k1 = j[2] * link.covAK + j[3] * link.varK;
        c.varA += a0 * j[0] + a1 * j[1];
        c.covAK += a0 * j[2] + a1 * j[3];
        c.varK += k0 * j[2] + k1 * j[3];
    }
    if (!c.seDefined) c.varA = c.varK = c.covAK = MIXED_NOT_A_NUMBER;
}
