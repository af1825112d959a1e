// The criteria of a mixed-format link, their minimisation and the analysis
// around the chosen method's minimum.
#include "mixed/mixed_link.h"

#include <algorithm>
#include <cmath>

#include "mixed/category_slopes.h"

namespace {

// The most categories an item of a link may have.
constexpr std::int32_t MAX_LINK_CATEGORIES = 64;

constexpr std::int32_t MAX_ITERATIONS = 200;
constexpr double STEP_TOLERANCE = 1e-11;      // a step this small in A and K ends the minimisation
constexpr double ARMIJO_FRACTION = 1e-4;
constexpr double SMALLEST_STEP_FACTOR = 1e-12;

double ExpectedScore(const double* p, std::int32_t m) {
    double score = 0.0;
    for (std::int32_t h = 1; h < m; ++h) score += h * p[h];
    return score;
}

void PrepareDirection(const PreparedLink& link, const std::vector<MixedItem>& fixed, const LinkGrid& grid,
                      bool ontoFrom, LinkDirection& direction) {
    direction.ontoFrom = ontoFrom;
    direction.theta = grid.theta;
    direction.weight = grid.weight;
    direction.weightSum = 0.0;
    for (double w : grid.weight) direction.weightSum += w;
    const std::int32_t points = static_cast<std::int32_t>(grid.theta.size());
    direction.fixedScore.assign(static_cast<std::size_t>(link.pairCount) * points, 0.0);
    direction.fixedProbability.assign(static_cast<std::size_t>(link.categoryTotal) * points, 0.0);
    for (std::int32_t p = 0; p < link.pairCount; ++p) {
        const std::int32_t m = link.categories[p];
        for (std::int32_t i = 0; i < points; ++i) {
            double* probability = &direction.fixedProbability[static_cast<std::size_t>(link.offset[p]) * points +
                                                              static_cast<std::size_t>(i) * m];
            CategoryProbabilities(fixed[p], grid.theta[i], probability);
            direction.fixedScore[static_cast<std::size_t>(p) * points + i] = ExpectedScore(probability, m);
        }
    }
}

// 2 x 2 symmetric (AA, AK, KK): the solution of H s = -g, or false when H is not
// positive definite.
bool SolvePositive(const double* H, const double* g, double* s) {
    const double det = H[0] * H[2] - H[1] * H[1];
    if (!(H[0] > 0.0) || !(H[2] > 0.0) || !(det > 1e-14 * H[0] * H[2])) return false;
    s[0] = -(H[2] * g[0] - H[1] * g[1]) / det;
    s[1] = -(-H[1] * g[0] + H[0] * g[1]) / det;
    return std::isfinite(s[0]) && std::isfinite(s[1]);
}

// The Hessian (AA, AK, KK) by central differences of the analytic gradient.
void DifferencedHessian(const PreparedLink& link, CurveCriterion method, std::int32_t excluded, double A, double K,
                        double* H) {
    const double hA = 1e-5 * std::max(1.0, std::fabs(A));
    const double hK = 1e-5 * std::max(1.0, std::fabs(K));
    double gPlus[2], gMinus[2];
    MixedCriterion<double>(link, method, A + hA, K, excluded, gPlus, nullptr);
    MixedCriterion<double>(link, method, A - hA, K, excluded, gMinus, nullptr);
    const double AA = (gPlus[0] - gMinus[0]) / (2.0 * hA);
    const double KA = (gPlus[1] - gMinus[1]) / (2.0 * hA);
    MixedCriterion<double>(link, method, A, K + hK, excluded, gPlus, nullptr);
    MixedCriterion<double>(link, method, A, K - hK, excluded, gMinus, nullptr);
    const double AK = (gPlus[0] - gMinus[0]) / (2.0 * hK);
    const double KK = (gPlus[1] - gMinus[1]) / (2.0 * hK);
    H[0] = AA;
    H[1] = 0.5 * (KA + AK);
    H[2] = KK;
}

double Mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

double PopulationSd(const std::vector<double>& values, double mean) {
    double sum = 0.0;
    for (double v : values) sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size()));
}

// sqrt((n - 1)/n * sum of squared deviations from the mean).
double JackknifeSe(const std::vector<double>& values) {
    const double n = static_cast<double>(values.size());
    const double mean = Mean(values);
    double sum = 0.0;
    for (double v : values) sum += (v - mean) * (v - mean);
    return std::sqrt((n - 1.0) / n * sum);
}

}  // namespace

MixedMethod MethodOf(const MixedMinimum& minimum) {
    MixedMethod method;
    method.defined = minimum.converged;
    method.whyNot = minimum.whyNot;
    method.A = minimum.A;
    method.K = minimum.K;
    method.criterion = minimum.value;
    method.iterations = minimum.iterations;
    return method;
}

void PrepareLink(const MixedLinkProblem& problem, PreparedLink& prepared) {
    prepared = PreparedLink{};
    prepared.fromAnchors = problem.fromAnchors;
    prepared.toAnchors = problem.toAnchors;
    prepared.fixA = problem.fixA;
    prepared.pairCount = static_cast<std::int32_t>(problem.fromAnchors.size());
    for (std::int32_t p = 0; p < prepared.pairCount; ++p) {
        const std::int32_t m = std::min(CategoryCount(problem.fromAnchors[p]), MAX_LINK_CATEGORIES);
        prepared.categories.push_back(m);
        prepared.offset.push_back(prepared.categoryTotal);
        prepared.categoryTotal += m;
    }
    for (std::int32_t p = 0; p < prepared.pairCount; ++p) {
        prepared.dichotomous.push_back(IsDichotomous(problem.fromAnchors[p].model));
        for (std::int32_t side = 0; side < 2; ++side) {
            const MixedItem& item = side == 0 ? prepared.fromAnchors[p] : prepared.toAnchors[p];
            const bool dichotomous = IsDichotomous(item.model);
            prepared.movingSlope[side].push_back(item.D * item.a);
            prepared.movingDifficulty[side].push_back(dichotomous ? item.b[0] : 0.0);
            prepared.movingAsymptote[side].push_back(item.c);
        }
    }
    prepared.directions.resize(problem.symmetric ? 2 : 1);
    prepared.directions[0].moving = &prepared.fromAnchors;
    PrepareDirection(prepared, prepared.toAnchors, problem.toGrid, false, prepared.directions[0]);
    if (problem.symmetric) {
        prepared.directions[1].moving = &prepared.toAnchors;
        PrepareDirection(prepared, prepared.fromAnchors, problem.fromGrid, true, prepared.directions[1]);
    }
}

template <class Real>
Real MixedCriterion(const PreparedLink& link, CurveCriterion method, Real A, Real K, std::int32_t excludedPair,
                    Real* gradient, Real* gaussNewton, std::vector<double>* contributions) {
    Real total = Real(0);
    Real gA = Real(0), gK = Real(0);
    Real nAA = Real(0), nAK = Real(0), nKK = Real(0);
    Real p[MAX_LINK_CATEGORIES];
    Real dp[MAX_LINK_CATEGORIES];
    std::int32_t categories = link.categoryTotal;
    if (excludedPair >= 0) categories -= link.categories[excludedPair];
    for (const LinkDirection& direction : link.directions) {
        const std::int32_t points = static_cast<std::int32_t>(direction.theta.size());
        Real value = Real(0), dA = Real(0), dK = Real(0), wAA = Real(0), wAK = Real(0), wKK = Real(0);
        // The moving dichotomous items' D a, b and c, prepared.
        const std::int32_t side = direction.ontoFrom ? 1 : 0;
        const double* slope = link.movingSlope[side].data();
        const double* difficulty = link.movingDifficulty[side].data();
        const double* asymptote = link.movingAsymptote[side].data();
        const bool contributing = contributions != nullptr && &direction == &link.directions[0];
        if (contributing) contributions->assign(points, 0.0);
        // The moving items' argument at point i and its derivatives in A and K.
        const auto argument = [&](std::int32_t i, Real& arg, Real& argA, Real& argK) {
            const Real theta = static_cast<Real>(direction.theta[i]);
            if (direction.ontoFrom) {
                arg = A * theta + K;
                argA = theta;
                argK = Real(1);
            } else {
                arg = (theta - K) / A;
                argA = -arg / A;
                argK = Real(-1) / A;
            }
        };
        // Pair j's moving item at the argument: its category probabilities and
        // their derivatives in the argument (Out: p, dp).
        const auto movingSlopes = [&](std::int32_t j, Real arg, Real* p, Real* dp) {
            if (link.dichotomous[j] != 0) {
                DichotomousSlopes(static_cast<Real>(slope[j]), static_cast<Real>(difficulty[j]),
                                  static_cast<Real>(asymptote[j]), arg, p, dp);
            } else {
                CategorySlopes((*direction.moving)[j], arg, p, dp);
            }
        };
        // The point's squared residuals, the residuals times their derivatives in
        // the argument, and those derivatives squared, into the running sums.
        const auto accumulate = [&](std::int32_t i, Real argA, Real argK, Real squares, Real residualSlope,
                                    Real slopeSquares) {
            const Real valueBefore = value;
            const Real w = static_cast<Real>(direction.weight[i]);
            // The residuals fall as the argument's items rise: d(r^2)/dA = -2 r r' argA.
            value += w * squares;
            const Real twiceWeighted = Real(2) * w;
            dA -= twiceWeighted * residualSlope * argA;
            dK -= twiceWeighted * residualSlope * argK;
            wAA += twiceWeighted * slopeSquares * argA * argA;
            wAK += twiceWeighted * slopeSquares * argA * argK;
            wKK += twiceWeighted * slopeSquares * argK * argK;
            if (contributing) (*contributions)[i] = static_cast<double>(value - valueBefore);
        };
        std::int32_t i = 0;
        if (method == CurveCriterion::Haebara) {
            // Two points at a time: each point's sums are formed in the same order
            // as alone, and the two chains of additions overlap.
            Real q[MAX_LINK_CATEGORIES];
            Real dq[MAX_LINK_CATEGORIES];
            for (; i + 1 < points; i += 2) {
                Real arg0, argA0, argK0, arg1, argA1, argK1;
                argument(i, arg0, argA0, argK0);
                argument(i + 1, arg1, argA1, argK1);
                Real squares0 = Real(0), residualSlope0 = Real(0), slopeSquares0 = Real(0);
                Real squares1 = Real(0), residualSlope1 = Real(0), slopeSquares1 = Real(0);
                for (std::int32_t j = 0; j < link.pairCount; ++j) {
                    if (j == excludedPair) continue;
                    const std::int32_t m = link.categories[j];
                    const double* fixed0 = &direction.fixedProbability[static_cast<std::size_t>(link.offset[j]) * points +
                                                                       static_cast<std::size_t>(i) * m];
                    const double* fixed1 = fixed0 + m;
                    // Both points' residuals over the pair's m categories.
                    const auto addCategories = [&](std::int32_t m) {
                        for (std::int32_t h = 0; h < m; ++h) {
                            const Real r0 = static_cast<Real>(fixed0[h]) - p[h];
                            const Real r1 = static_cast<Real>(fixed1[h]) - q[h];
                            squares0 += r0 * r0;
                            squares1 += r1 * r1;
                            residualSlope0 += r0 * dp[h];
                            residualSlope1 += r1 * dq[h];
                            slopeSquares0 += dp[h] * dp[h];
                            slopeSquares1 += dq[h] * dq[h];
                        }
                    };
                    if (link.dichotomous[j] != 0) {
                        const Real Da = static_cast<Real>(slope[j]);
                        const Real b = static_cast<Real>(difficulty[j]);
                        const Real c = static_cast<Real>(asymptote[j]);
                        DichotomousSlopes(Da, b, c, arg0, p, dp);
                        DichotomousSlopes(Da, b, c, arg1, q, dq);
                        addCategories(2);   // a constant count: the loop is written out
                    } else {
                        CategorySlopes((*direction.moving)[j], arg0, p, dp);
                        CategorySlopes((*direction.moving)[j], arg1, q, dq);
                        addCategories(m);
                    }
                }
                accumulate(i, argA0, argK0, squares0, residualSlope0, slopeSquares0);
                accumulate(i + 1, argA1, argK1, squares1, residualSlope1, slopeSquares1);
            }
        }
        for (; i < points; ++i) {
            Real arg, argA, argK;
            argument(i, arg, argA, argK);
            Real squares = Real(0), residualSlope = Real(0), slopeSquares = Real(0);
            if (method == CurveCriterion::StockingLord) {
                Real fixedScore = Real(0), score = Real(0), scoreSlope = Real(0);
                for (std::int32_t j = 0; j < link.pairCount; ++j) {
                    if (j == excludedPair) continue;
                    const std::int32_t m = link.categories[j];
                    movingSlopes(j, arg, p, dp);
                    fixedScore += static_cast<Real>(direction.fixedScore[static_cast<std::size_t>(j) * points + i]);
                    for (std::int32_t h = 1; h < m; ++h) {
                        score += static_cast<Real>(h) * p[h];
                        scoreSlope += static_cast<Real>(h) * dp[h];
                    }
                }
                const Real r = fixedScore - score;
                squares = r * r;
                residualSlope = r * scoreSlope;
                slopeSquares = scoreSlope * scoreSlope;
            } else {
                for (std::int32_t j = 0; j < link.pairCount; ++j) {
                    if (j == excludedPair) continue;
                    const std::int32_t m = link.categories[j];
                    movingSlopes(j, arg, p, dp);
                    const double* fixed = &direction.fixedProbability[static_cast<std::size_t>(link.offset[j]) * points +
                                                                      static_cast<std::size_t>(i) * m];
                    for (std::int32_t h = 0; h < m; ++h) {
                        const Real r = static_cast<Real>(fixed[h]) - p[h];
                        squares += r * r;
                        residualSlope += r * dp[h];
                        slopeSquares += dp[h] * dp[h];
                    }
                }
            }
            accumulate(i, argA, argK, squares, residualSlope, slopeSquares);
        }
        Real divisor = static_cast<Real>(direction.weightSum);
        if (method == CurveCriterion::Haebara) divisor *= static_cast<Real>(categories);
        if (contributing) {
            for (double& term : *contributions) term /= static_cast<double>(divisor);
        }
        total += value / divisor;
        gA += dA / divisor;
        gK += dK / divisor;
        nAA += wAA / divisor;
        nAK += wAK / divisor;
        nKK += wKK / divisor;
    }
    if (link.fixA) {
        gA = Real(0);
        nAK = Real(0);
    }
    if (gradient != nullptr) {
        gradient[0] = gA;
        gradient[1] = gK;
    }
    if (gaussNewton != nullptr) {
        gaussNewton[0] = nAA;
        gaussNewton[1] = nAK;
        gaussNewton[2] = nKK;
    }
    return total;
}

template double MixedCriterion<double>(const PreparedLink&, CurveCriterion, double, double, std::int32_t, double*,
                                       double*, std::vector<double>*);

MixedMinimum MinimiseMixed(const PreparedLink& link, CurveCriterion method, std::int32_t excludedPair, double startA,
                           double startK) {
    MixedMinimum result;
    double A = link.fixA ? 1.0 : startA;
    double K = startK;
    double g[2], gn[3], H[3], s[2];
    double value = MixedCriterion<double>(link, method, A, K, excludedPair, g, gn);
    result.evaluations = 1;
    if (!std::isfinite(value) || !(A > 0.0)) {
        result.whyNot = "the criterion is not a finite number at the start";
        return result;
    }
    for (std::int32_t iteration = 1; iteration <= MAX_ITERATIONS; ++iteration) {
        result.iterations = iteration;
        bool newton = false;
        result.evaluations += 4;   // the differenced Hessian
        if (link.fixA) {
            DifferencedHessian(link, method, excludedPair, A, K, H);
            newton = H[2] > 0.0;
            const double curvature = newton ? H[2] : gn[2];
            s[0] = 0.0;
            s[1] = curvature > 0.0 ? -g[1] / curvature : -g[1];
        } else {
            DifferencedHessian(link, method, excludedPair, A, K, H);
            newton = SolvePositive(H, g, s);
            if (!newton && !SolvePositive(gn, g, s)) {
                s[0] = -g[0];
                s[1] = -g[1];
            }
        }
        const double slope = g[0] * s[0] + g[1] * s[1];
        if (slope == 0.0) {
            result.converged = true;
            break;
        }
        // Backtracking, with A kept above 0.
        double t = 1.0;
        while (A + t * s[0] <= 0.0) t *= 0.5;
        double nextA = A, nextK = K, nextValue = value, nextG[2] = {g[0], g[1]}, nextGn[3];
        bool decreased = false;
        while (t > SMALLEST_STEP_FACTOR) {
            nextA = A + t * s[0];
            nextK = K + t * s[1];
            nextValue = MixedCriterion<double>(link, method, nextA, nextK, excludedPair, nextG, nextGn);
            ++result.evaluations;
            if (std::isfinite(nextValue) && nextValue <= value + ARMIJO_FRACTION * t * slope) {
                decreased = true;
                break;
            }
            t *= 0.5;
        }
        const double stepSize = std::max(std::fabs(t * s[0]), std::fabs(t * s[1]));
        if (!decreased) {
            // No decrease left to find: a stationary point when the full Newton
            // step there is already at the level of rounding.
            const double fullStep = std::max(std::fabs(s[0]), std::fabs(s[1]));
            result.converged = newton && fullStep < 1e-7 * (1.0 + std::fabs(A) + std::fabs(K));
            if (!result.converged) result.whyNot = "the line search found no lower value";
            break;
        }
        A = nextA;
        K = nextK;
        value = nextValue;
        g[0] = nextG[0];
        g[1] = nextG[1];
        gn[0] = nextGn[0];
        gn[1] = nextGn[1];
        gn[2] = nextGn[2];
        if (newton && stepSize < STEP_TOLERANCE * (1.0 + std::fabs(A) + std::fabs(K))) {
            result.converged = true;
            break;
        }
        if (iteration == MAX_ITERATIONS) result.whyNot = "no stationary point within the iteration limit";
    }
    result.A = A;
    result.K = K;
    result.value = value;
    if (result.converged) result.whyNot.clear();
    return result;
}

void MomentMethods(const PreparedLink& link, MixedMethod& meanMean, MixedMethod& meanSigma) {
    meanMean = MixedMethod{};
    meanSigma = MixedMethod{};
    std::vector<double> fromSlopes, toSlopes, fromLocations, toLocations;
    for (std::int32_t p = 0; p < link.pairCount; ++p) {
        const MixedItem& from = link.fromAnchors[p];
        const MixedItem& to = link.toAnchors[p];
        if (from.model == ItemModel::NRM) continue;
        fromSlopes.push_back(from.D * from.a);
        toSlopes.push_back(to.D * to.a);
        fromLocations.insert(fromLocations.end(), from.b.begin(), from.b.end());
        toLocations.insert(toLocations.end(), to.b.begin(), to.b.end());
    }
    if (fromSlopes.empty()) {
        meanMean.whyNot = meanSigma.whyNot = "only nominal anchors are paired";
        return;
    }
    const double fromMean = Mean(fromLocations);
    const double toMean = Mean(toLocations);
    meanMean.A = link.fixA ? 1.0 : Mean(fromSlopes) / Mean(toSlopes);
    meanMean.K = toMean - meanMean.A * fromMean;
    meanMean.defined = std::isfinite(meanMean.A) && std::isfinite(meanMean.K) && meanMean.A > 0.0;
    if (!meanMean.defined) meanMean.whyNot = "the mean slopes give no positive A";
    const double fromSd = PopulationSd(fromLocations, fromMean);
    if (link.fixA) {
        meanSigma.A = 1.0;
    } else if (fromSd > 0.0) {
        meanSigma.A = PopulationSd(toLocations, toMean) / fromSd;
    }
    meanSigma.K = toMean - meanSigma.A * fromMean;
    meanSigma.defined = std::isfinite(meanSigma.A) && std::isfinite(meanSigma.K) && meanSigma.A > 0.0;
    if (!meanSigma.defined) meanSigma.whyNot = "the anchors' locations do not vary on both tests";
}

const MixedMethod& ChosenMethod(const MixedLinkResult& result) {
    return result.chosen == CurveCriterion::Haebara ? result.haebara : result.stockingLord;
}

void MarkPairs(std::vector<MixedPairOutcome>& pairs, double centreA, double centreK) {
    const std::size_t n = pairs.size();
    for (MixedPairOutcome& pair : pairs) pair.marked = false;
    if (n < static_cast<std::size_t>(MARKING_MINIMUM_PAIRS)) return;
    std::vector<double> leaveOutA, leaveOutK;
    for (const MixedPairOutcome& pair : pairs) {
        leaveOutA.push_back(pair.leaveOutA);
        leaveOutK.push_back(pair.leaveOutK);
    }
    for (std::size_t p = 0; p < n; ++p) {
        MixedPairOutcome& pair = pairs[p];
        const PairMarking ofA = MarkPair(leaveOutA, p, centreA);
        const PairMarking ofK = MarkPair(leaveOutK, p, centreK);
        pair.statisticA = ofA.statistic;
        pair.statisticK = ofK.statistic;
        pair.lowA = ofA.low;
        pair.highA = ofA.high;
        pair.lowK = ofK.low;
        pair.highK = ofK.high;
        pair.marked = ofA.beyond || ofK.beyond;
    }
}

void PairShares(const PreparedLink& link, CurveCriterion method, double A, double K,
                std::vector<MixedPairOutcome>& pairs) {
    std::vector<double> parts(static_cast<std::size_t>(link.pairCount), 0.0);
    std::vector<double> p(MAX_LINK_CATEGORIES), dp(MAX_LINK_CATEGORIES);
    double total = 0.0;
    for (const LinkDirection& direction : link.directions) {
        const std::int32_t points = static_cast<std::int32_t>(direction.theta.size());
        std::vector<double> own(static_cast<std::size_t>(link.pairCount));
        for (std::int32_t i = 0; i < points; ++i) {
            const double arg = direction.ontoFrom ? A * direction.theta[i] + K : (direction.theta[i] - K) / A;
            const double w = direction.weight[i] / direction.weightSum;
            double residual = 0.0;
            for (std::int32_t j = 0; j < link.pairCount; ++j) {
                const std::int32_t m = link.categories[j];
                CategorySlopes((*direction.moving)[j], arg, p.data(), dp.data());
                const double* fixed = &direction.fixedProbability[static_cast<std::size_t>(link.offset[j]) * points +
                                                                  static_cast<std::size_t>(i) * m];
                own[j] = 0.0;
                for (std::int32_t h = 0; h < m; ++h) {
                    const double r = fixed[h] - p[h];
                    own[j] += method == CurveCriterion::StockingLord ? h * r : r * r;
                }
                residual += own[j];
            }
            for (std::int32_t j = 0; j < link.pairCount; ++j) {
                // SL: r^2 = sum over pairs of r r_j; HB: the pair's own squares.
                const double part = method == CurveCriterion::StockingLord ? w * residual * own[j] : w * own[j];
                parts[j] += part;
                total += part;
            }
        }
    }
    for (std::int32_t j = 0; j < link.pairCount; ++j) {
        pairs[j].share = total > 0.0 ? parts[j] / total : MIXED_NOT_A_NUMBER;
    }
}

bool AnalyseMixedLink(const MixedLinkProblem& problem, CurveCriterion chosen, bool startGiven, double startA,
                      double startK, MixedLinkResult& result, std::string& whyNot) {
    PreparedLink link;
    PrepareLink(problem, link);
    result = MixedLinkResult{};
    result.chosen = chosen;
    MomentMethods(link, result.meanMean, result.meanSigma);
    if (startGiven) {
        result.startA = startA;
        result.startK = startK;
        result.startRule = "as given";
    } else if (result.meanSigma.defined) {
        result.startA = result.meanSigma.A;
        result.startK = result.meanSigma.K;
        result.startRule = "the mean/sigma constants";
    } else {
        result.startRule = "A = 1, K = 0 (mean/sigma not defined)";
    }
    if (problem.fixA) result.startA = 1.0;
    const MixedMinimum stockingLord = MinimiseMixed(link, CurveCriterion::StockingLord, -1, result.startA, result.startK);
    const MixedMinimum haebara = MinimiseMixed(link, CurveCriterion::Haebara, -1, result.startA, result.startK);
    result.stockingLord = MethodOf(stockingLord);
    result.haebara = MethodOf(haebara);
    result.evaluations = stockingLord.evaluations + haebara.evaluations;
    const MixedMethod& best = ChosenMethod(result);
    if (!best.defined) {
        whyNot = best.whyNot;
        return false;
    }
    // The jackknife over anchor pairs: each leave-one-out minimum exactly, from
    // the minimum with every pair.
    result.pairs.assign(static_cast<std::size_t>(link.pairCount), MixedPairOutcome{});
    result.jackknife.n = link.pairCount;
    if (link.pairCount < 2) {
        result.jackknife.whyNot = "fewer than two anchor pairs";
    } else {
        result.jackknife.defined = true;
        std::vector<double> As, Ks;
        for (std::int32_t p = 0; p < link.pairCount; ++p) {
            const MixedMinimum out = MinimiseMixed(link, chosen, p, best.A, best.K);
            result.evaluations += out.evaluations;
            if (!out.converged) {
                result.jackknife.defined = false;
                result.jackknife.whyNot = "no stationary point without pair " + std::to_string(p + 1);
            }
            result.pairs[p].leaveOutA = out.A;
            result.pairs[p].leaveOutK = out.K;
            As.push_back(out.A);
            Ks.push_back(out.K);
        }
        if (result.jackknife.defined) {
            result.jackknife.seA = JackknifeSe(As);
            result.jackknife.seK = JackknifeSe(Ks);
            result.jackknife.marking = link.pairCount >= MARKING_MINIMUM_PAIRS;
            MarkPairs(result.pairs, best.A, best.K);
        }
    }
    PairShares(link, chosen, best.A, best.K, result.pairs);
    ++result.evaluations;
    // Other minima: the chosen criterion from the start rule's point and a
    // spread of others.
    std::vector<MixedStart>& starts = result.stability.starts;
    starts.push_back({"start rule", result.startA, result.startK, {}});
    for (const double A : {0.5, 1.0, 2.0}) {
        for (const double K : {-2.0, 0.0, 2.0}) {
            if (problem.fixA && A != 1.0) continue;
            starts.push_back({"spread", A, K, {}});
        }
    }
    std::vector<MixedMinimum>& minima = result.stability.minima;
    for (MixedStart& start : starts) {
        start.reached = MinimiseMixed(link, chosen, -1, start.startA, start.startK);
        result.evaluations += start.reached.evaluations;
        const MixedMinimum& found = start.reached;
        if (!found.converged) continue;
        bool known = false;
        for (const MixedMinimum& other : minima) {
            if (std::fabs(other.A - found.A) < DISTINCT_MINIMA && std::fabs(other.K - found.K) < DISTINCT_MINIMA) {
                known = true;
            }
        }
        if (!known) minima.push_back(found);
    }
    std::sort(minima.begin(), minima.end(),
              [](const MixedMinimum& x, const MixedMinimum& y) { return x.value < y.value; });
    result.stability.chosenIsLowest =
        minima.empty() || best.criterion <= minima.front().value + 1e-12 * (1.0 + std::fabs(best.criterion));
    return true;
}
