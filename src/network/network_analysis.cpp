// The analysis of a network: each direct link by the one link engine, the
// compositions of the paths, each form onto the base, the warnings, the
// forms' curves on the base scale and the coefficients of the equating
// through the network.
#include <algorithm>
#include <cmath>
#include <functional>

#include "linking/drift_test.h"
#include "linking/estimation_errors.h"
#include "network/network_build.h"
#include "network/network_joint.h"

namespace {

constexpr std::int32_t CURVE_POINTS = 161;   // theta from -4 to 4 in steps of 0.05
constexpr double CURVE_LOW = -4.0;
constexpr double CURVE_HIGH = 4.0;

// The jackknife's covariance of the link's (A, K): (n - 1)/n sum_p (A_p - mean A)(K_p - mean K)
// over the leave-one-out minima, its variances the squares of the link's own SEs.
void JackknifeCovariance(NetworkLink& link) {
    const JackknifeResult& jackknife = link.record.jackknife;
    link.seDefined = jackknife.defined;
    if (!link.seDefined) return;
    const std::vector<AnchorPair>& pairs = link.record.pairs;
    const double n = static_cast<double>(pairs.size());
    double meanA = 0.0, meanK = 0.0;
    for (const AnchorPair& pair : pairs) {
        meanA += pair.leaveOutA;
        meanK += pair.leaveOutK;
    }
    meanA /= n;
    meanK /= n;
    double sum = 0.0;
    for (const AnchorPair& pair : pairs) sum += (pair.leaveOutA - meanA) * (pair.leaveOutK - meanK);
    link.varA = jackknife.seA * jackknife.seA;
    link.varK = jackknife.seK * jackknife.seK;
    link.covAK = (n - 1.0) / n * sum;
}

std::string LinkName(const NetworkRecord& record, const NetworkLink& link) {
    return record.formIds[link.from] + " onto " + record.formIds[link.to];
}

void Warn(const NetworkRecord& record, const NetworkLink& link, std::vector<std::string>& warnings) {
    const std::string name = "The link " + LinkName(record, link);
    if (!link.seDefined) {
        warnings.push_back(name + " has no jackknife (" + link.record.jackknife.whyNot +
                           "): every coefficient through it has no standard error from the anchors.");
    }
    // The anchors its drift test flags, FROM/TO.
    std::string flagged;
    const DriftResult& drift = link.record.drift;
    if (!drift.rounds.empty()) {
        for (const DriftAnchor& anchor : drift.rounds.back().anchors) {
            if (anchor.flagged) flagged += (flagged.empty() ? "" : ", ") + anchor.from + "/" + anchor.to;
        }
    }
    if (!flagged.empty()) {
        warnings.push_back(name + " flags anchors for drift (the " + DriftTestName(drift.request.test) +
                           " test, Holm's rule at a family-wise rate of " + ShortDecimal(drift.request.alpha) +
                           "): " + flagged + ".");
    }
    if (link.record.stability.done && !link.record.stability.runIsLowest) {
        warnings.push_back(name + " has a lower minimum than the one its start reached: read its own report.");
    }
}

// The warnings of the links' own records that the network's do not restate,
// each once with the links that carry it.
void WarnOfRecords(NetworkRecord& record) {
    const struct {
        const char* key;
        const char* words;
    } told[] = {
        {"methodsDisagree", "The methods disagree (mean/mean, mean/sigma, Haebara or Stocking-Lord lies more than "
                            "its jackknife allows from the method used) in "},
        {"nominalScores", "Stocking-Lord scores the categories of every item 0 ... m - 1, nominal items included (a "
                          "nominal item's scores are a convention, not an order), in "},
        {"aFixed", "A is held at 1 (every anchor a 1PL or PCM item, or fixA) in "},
    };
    std::vector<std::vector<std::string>> keys;
    for (const NetworkLink& link : record.links) {
        keys.emplace_back();
        for (const SummaryWarning& warning : link.record.summary.warnings) keys.back().push_back(warning.key);
    }
    for (const auto& warning : told) {
        std::vector<std::string> links;
        for (std::size_t l = 0; l < record.links.size(); ++l) {
            if (std::find(keys[l].begin(), keys[l].end(), warning.key) == keys[l].end()) continue;
            links.push_back(LinkName(record, record.links[l]));
        }
        if (links.empty()) continue;
        std::string words = std::string(warning.words) + (links.size() == 1 ? "the link " : "the links ");
        for (std::size_t i = 0; i < links.size(); ++i) words += (i == 0 ? "" : ", ") + links[i];
        record.warnings.push_back(words + ".");
    }
}

// The parts of the link's A and K due to each of its forms' item estimates,
// and each form's covariance (In/Out: record.covariances) from the first link
// it enters.
void Sensitivities(const LinkInputs& inputs, NetworkLink& link, NetworkRecord& record) {
    const MixedLinkProblem& problem = inputs.problem;
    if (!problem.fromCovariance.given && !problem.toCovariance.given) return;
    const LinkJacobian jacobian = CurveMethodJacobian(problem, problem.criterion, link.A, link.K);
    const struct {
        std::int32_t form;
        const AnchorCovariance* whole;
        const std::vector<std::size_t>* rows;
    } sides[2] = {{link.from, &inputs.fromCovariance, &inputs.fromAnchorRows},
                  {link.to, &inputs.toCovariance, &inputs.toAnchorRows}};
    for (std::int32_t side = 0; side < 2; ++side) {
        if (!sides[side].whole->given) continue;
        LinkSensitivity& sensitivity = link.sensitivity[side];
        sensitivity.form = sides[side].form;
        sensitivity.rows = *sides[side].rows;
        sensitivity.dA = jacobian.dA[side];
        sensitivity.dK = jacobian.dK[side];
        if (!record.covariances[sensitivity.form].given) record.covariances[sensitivity.form] = *sides[side].whole;
    }
}

// A form by its paths: the bisector, or (weighted) the weights that minimise
// the trace of Var(A, K) from the item estimates.
void Average(NetworkRecord& record, NetworkFormResult& form) {
    std::vector<const NetworkCoefficients*> parts;
    for (const std::int32_t p : form.paths) parts.push_back(&record.paths[p].coefficients);
    if (record.weighted) {
        form.weights = TraceWeights(record, parts);
        if (form.weights.empty()) {
            record.warnings.push_back("The paths of a form have a singular covariance from the item estimates: the "
                                      "form is averaged by (1 + A^2)^(-1/2) instead.");
        } else {
            form.coefficients = WeightedAverage(parts, form.weights);
        }
    }
    if (form.weights.empty()) {
        form.coefficients = BisectorAverage(parts);
        double sum = 0.0;
        for (const NetworkCoefficients* part : parts) {
            form.weights.push_back(1.0 / std::sqrt(1.0 + part->A * part->A));
            sum += form.weights.back();
        }
        for (double& w : form.weights) w /= sum;
    }
    AnchorChoiceCovariance(record.links, form.coefficients);
    EstimationCovariance(record, form.coefficients);
}

// The items of two or more forms: the anchors of every edge joined into one
// item wherever they meet.
std::vector<std::vector<JointMember>> CommonItems(const NetworkRecord& record, const NetworkInputs& inputs) {
    std::vector<std::size_t> offset = {0};
    for (const ItemTable& table : inputs.tables) offset.push_back(offset.back() + table.items.size());
    std::vector<std::size_t> parent(offset.back());
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
    std::function<std::size_t(std::size_t)> root = [&](std::size_t i) {
        return parent[i] == i ? i : parent[i] = root(parent[i]);
    };
    for (const NetworkEdge& edge : record.edges) {
        for (const auto& [first, second] : edge.pairs) {
            parent[root(offset[edge.first] + first)] = root(offset[edge.second] + second);
        }
    }
    std::vector<std::vector<JointMember>> byRoot(parent.size());
    for (std::size_t f = 0; f < inputs.tables.size(); ++f) {
        for (std::size_t i = 0; i < inputs.tables[f].items.size(); ++i) {
            byRoot[root(offset[f] + i)].push_back({static_cast<std::int32_t>(f), static_cast<std::int32_t>(i)});
        }
    }
    std::vector<std::vector<JointMember>> common;
    for (std::vector<JointMember>& members : byRoot) {
        if (members.size() >= 2) common.push_back(std::move(members));
    }
    return common;
}

// Every form at once (Out: record.forms' coefficients): Haberman's least
// squares, or the minimum of the joint HB or SL criterion started from it;
// its SEs from the choice of anchors by the jackknife over the common items,
// and its derivatives in each form's estimated parameters.
bool AnalyseJoint(const NetworkFile& network, const NetworkInputs& inputs, NetworkRecord& record, std::string& whyNot) {
    JointProblem problem;
    for (const ItemTable& table : inputs.tables) problem.forms.push_back(table.items);
    problem.common = CommonItems(record, inputs);
    problem.base = record.base;
    problem.fixA = network.settings.fixAGiven && network.settings.fixA;
    record.commonItems = static_cast<std::int32_t>(problem.common.size());
    // The HB and SL criteria on [link]'s grid of the base scale.
    LinkGrid grid;
    if (!record.jointHaberman) MakeLinkGrid(network.settings.toScale, network.fileName, grid);
    // The solution from a start (In/Out: A, K; none given: Haberman's).
    // The whole criterion's Hessian at its minimum serves the leave-one-out
    // minima started there.
    Eigen::MatrixXd wholeHessian;
    const auto solve = [&](const JointProblem& p, std::int32_t leftOut, std::vector<double>& a,
                           std::vector<double>& k, std::string& why, bool started) {
        if (!started && !HabermanCoefficients(p, leftOut, a, k, why)) return false;
        if (record.jointHaberman) return true;
        const JointCurveCriterion criterion(p, grid, record.jointCriterion);
        return JointCurveMinimum(criterion, p, leftOut, a, k, why, started ? &wholeHessian : nullptr);
    };
    std::vector<double> A, K;
    if (!solve(problem, -1, A, K, whyNot, false)) return false;
    if (!record.jointHaberman) {
        const JointCurveCriterion criterion(problem, grid, record.jointCriterion);
        wholeHessian = JointCurveHessian(criterion, problem, JointFree(problem, A, K), -1);
    }
    const std::size_t n = A.size();
    for (std::size_t f = 0; f < n; ++f) {
        NetworkCoefficients& c = record.forms[f].coefficients;
        c.A = A[f];
        c.K = K[f];
        c.jacobian.assign(record.links.size(), {0.0, 0.0, 0.0, 0.0});
    }
    // The jackknife over the common items: (n - 1)/n sum_j (theta_(j) - mean)^2.
    const std::size_t m = problem.common.size();
    std::vector<std::vector<double>> leaveA(m), leaveK(m);
    bool jackknife = m >= 3;
    std::string why;
    for (std::size_t j = 0; j < m && jackknife; ++j) {
        leaveA[j] = A;
        leaveK[j] = K;
        jackknife = solve(problem, static_cast<std::int32_t>(j), leaveA[j], leaveK[j], why, !record.jointHaberman);
    }
    for (std::size_t f = 0; f < n; ++f) {
        NetworkCoefficients& c = record.forms[f].coefficients;
        c.seDefined = jackknife;
        if (!jackknife) continue;
        double meanA = 0.0, meanK = 0.0;
        for (std::size_t j = 0; j < m; ++j) {
            meanA += leaveA[j][f];
            meanK += leaveK[j][f];
        }
        meanA /= static_cast<double>(m);
        meanK /= static_cast<double>(m);
        c.varA = c.varK = c.covAK = 0.0;
        for (std::size_t j = 0; j < m; ++j) {
            c.varA += (leaveA[j][f] - meanA) * (leaveA[j][f] - meanA);
            c.varK += (leaveK[j][f] - meanK) * (leaveK[j][f] - meanK);
            c.covAK += (leaveA[j][f] - meanA) * (leaveK[j][f] - meanK);
        }
        const double scale = (static_cast<double>(m) - 1.0) / static_cast<double>(m);
        c.varA *= scale;
        c.varK *= scale;
        c.covAK *= scale;
    }
    if (jackknife) {
        record.jointLeaveA = leaveA;
        record.jointLeaveK = leaveK;
    }
    if (!jackknife) {
        record.warnings.push_back("The joint way has no jackknife over its " + std::to_string(m) + " common items (" +
                                  (m < 3 ? std::string("it needs three") : why) + "): no standard error from the anchors.");
    }
    // d(A_t, K_t)/dp: Haberman's by central differences of the whole
    // solution, a smooth function of each parameter (a step of 1e-6 relative
    // keeps the error far below the estimates' own); the criteria's through
    // the implicit function of their minimum, dx/dp = -H^-1 d(gradient)/dp.
    Eigen::LDLT<Eigen::MatrixXd> hessian;
    if (!record.jointHaberman) hessian.compute(wholeHessian);
    std::vector<std::vector<bool>> common(n);
    for (std::size_t f = 0; f < n; ++f) common[f].assign(problem.forms[f].size(), false);
    for (const std::vector<JointMember>& members : problem.common) {
        for (const JointMember& m : members) common[m.form][m.item] = true;
    }
    for (std::size_t g = 0; g < n; ++g) {
        const AnchorCovariance& covariance = record.covariances[g];
        if (!covariance.given) continue;
        for (std::size_t f = 0; f < n; ++f) {
            record.forms[f].coefficients.itemDA.resize(n);
            record.forms[f].coefficients.itemDK.resize(n);
            record.forms[f].coefficients.itemDA[g].assign(covariance.parameters.size(), 0.0);
            record.forms[f].coefficients.itemDK[g].assign(covariance.parameters.size(), 0.0);
        }
        for (std::size_t r = 0; r < covariance.parameters.size(); ++r) {
            const AnchorParameter& parameter = covariance.parameters[r];
            if (!common[g][static_cast<std::size_t>(parameter.pair)]) continue;   // no part in the solution
            if (record.jointHaberman) {
                JointProblem up = problem, down = problem;
                const double start = ParameterValue(up.forms[g][static_cast<std::size_t>(parameter.pair)], parameter);
                std::vector<double> upA, upK, downA, downK;
                const double h = 1e-6 * std::fmax(1.0, std::fabs(start));
                ParameterValue(up.forms[g][static_cast<std::size_t>(parameter.pair)], parameter) = start + h;
                ParameterValue(down.forms[g][static_cast<std::size_t>(parameter.pair)], parameter) = start - h;
                if (!HabermanCoefficients(up, -1, upA, upK, why)) continue;
                if (!HabermanCoefficients(down, -1, downA, downK, why)) continue;
                for (std::size_t f = 0; f < n; ++f) {
                    record.forms[f].coefficients.itemDA[g][r] = (upA[f] - downA[f]) / (2 * h);
                    record.forms[f].coefficients.itemDK[g][r] = (upK[f] - downK[f]) / (2 * h);
                }
                continue;
            }
            std::vector<double> dA, dK;
            JointCurveSensitivity(problem, grid, record.jointCriterion, A, K, hessian, static_cast<std::int32_t>(g),
                                  parameter, dA, dK);
            for (std::size_t f = 0; f < n; ++f) {
                record.forms[f].coefficients.itemDA[g][r] = dA[f];
                record.forms[f].coefficients.itemDK[g][r] = dK[f];
            }
        }
    }
    for (NetworkFormResult& form : record.forms) EstimationCovariance(record, form.coefficients);
    return true;
}

// The anchors' covariance of one form onto another (In/Out: c) under the joint
// way: the jackknife over the common items of the composition itself.
void JointRelativeJackknife(const NetworkRecord& record, NetworkCoefficients& c) {
    const std::size_t m = record.jointLeaveA.size();
    c.seDefined = m > 0;
    if (!c.seDefined) return;
    std::vector<double> a(m), k(m);
    double meanA = 0.0, meanK = 0.0;
    for (std::size_t j = 0; j < m; ++j) {
        const double At = record.jointLeaveA[j][record.equateTo];
        a[j] = record.jointLeaveA[j][record.equateFrom] / At;
        k[j] = (record.jointLeaveK[j][record.equateFrom] - record.jointLeaveK[j][record.equateTo]) / At;
        meanA += a[j];
        meanK += k[j];
    }
    meanA /= static_cast<double>(m);
    meanK /= static_cast<double>(m);
    c.varA = c.varK = c.covAK = 0.0;
    for (std::size_t j = 0; j < m; ++j) {
        c.varA += (a[j] - meanA) * (a[j] - meanA);
        c.varK += (k[j] - meanK) * (k[j] - meanK);
        c.covAK += (a[j] - meanA) * (k[j] - meanK);
    }
    const double scale = (static_cast<double>(m) - 1.0) / static_cast<double>(m);
    c.varA *= scale;
    c.varK *= scale;
    c.covAK *= scale;
}

// A check that fails at the 0.05 level.
constexpr double CHECK_LEVEL = 0.05;

void WarnOfChecks(NetworkRecord& record) {
    auto words = [&](const std::vector<std::int32_t>& forms) {
        std::string text;
        for (const std::int32_t f : forms) text += (text.empty() ? "" : " -> ") + record.formIds[f];
        return text;
    };
    for (const NetworkCycle& cycle : record.cycles) {
        if (!cycle.test.defined || !(cycle.test.p < CHECK_LEVEL)) continue;
        record.warnings.push_back("The closed path " + words(record.paths[cycle.path].forms) +
                                  " is not the identity (p below 0.05): some link along it drifts.");
    }
    for (std::size_t f = 0; f < record.forms.size(); ++f) {
        const NetworkTest& drift = record.forms[f].drift;
        if (!drift.defined || !(drift.p < CHECK_LEVEL)) continue;
        record.warnings.push_back("The paths of form " + record.formIds[f] +
                                  " give different coefficients (p below 0.05): the scale drifts between them.");
    }
}

std::vector<double> FormCurve(const std::vector<MixedItem>& items, const NetworkCoefficients& c,
                              const std::vector<double>& thetas) {
    std::vector<double> curve(thetas.size(), 0.0);
    std::vector<double> p;
    for (const MixedItem& item : items) {
        const MixedItem carried = CarriedOnto(item, c.A, c.K);
        const std::int32_t m = CategoryCount(carried);
        p.resize(static_cast<std::size_t>(m));
        for (std::size_t i = 0; i < thetas.size(); ++i) {
            CategoryProbabilities(carried, thetas[i], p.data());
            for (std::int32_t h = 1; h < m; ++h) curve[i] += h * p[h];
        }
    }
    return curve;
}

// Each direct link by the one engine, with its jackknife covariance and its
// sensitivities to the forms' parameters; false (whyNot) where one fails.
bool LinkEachPair(const NetworkInputs& inputs, NetworkRecord& record, std::string& whyNot) {
    for (std::size_t l = 0; l < record.links.size(); ++l) {
        NetworkLink& link = record.links[l];
        LinkInputs linkInputs = inputs.linkInputs[l];
        CompleteLinkProblem(inputs.linkFiles[l], linkInputs);
        if (!AnalyseMixedLink(linkInputs.problem, link.record)) {
            whyNot = "the link " + LinkName(record, link) + ": " + link.record.summary.whyNot;
            return false;
        }
        link.A = link.record.summary.estimate.A;
        link.K = link.record.summary.estimate.K;
        JackknifeCovariance(link);
        Sensitivities(linkInputs, link, record);
    }
    return true;
}

// Each form onto the base by its path, or by the average of its paths with
// the test of their agreement (not for the joint way, which placed them).
void PlaceForms(NetworkRecord& record) {
    for (std::size_t f = 0; f < record.forms.size(); ++f) {
        NetworkFormResult& form = record.forms[f];
        if (static_cast<std::int32_t>(f) == record.base) {
            form.coefficients = ComposePath(record.links, {});
            EstimationCovariance(record, form.coefficients);
            continue;
        }
        if (record.joint) continue;
        if (form.paths.size() == 1) {
            form.coefficients = record.paths[form.paths.front()].coefficients;
            form.weights = {1.0};
        } else {
            Average(record, form);
        }
        if (form.comparedPaths.size() >= 2) {
            std::vector<const NetworkCoefficients*> compared;
            for (const std::int32_t p : form.comparedPaths) compared.push_back(&record.paths[p].coefficients);
            form.drift = EqualityTest(record, compared);
        }
    }
}

// The coefficients of the equating's FROM form onto its TO form, with both
// kinds of error.
void EquatingCoefficients(const NetworkFile& network, NetworkRecord& record) {
    record.equatingPresent = true;
    record.equateFrom = FormIndex(network, network.equateFrom);
    record.equateTo = FormIndex(network, network.equateTo);
    const NetworkCoefficients relative = RelativeCoefficients(record.forms[record.equateFrom].coefficients,
                                                              record.forms[record.equateTo].coefficients);
    record.equateA = relative.A;
    record.equateK = relative.K;
    record.equateCoefficients = relative;
    if (record.joint) {
        JointRelativeJackknife(record, record.equateCoefficients);
    } else {
        AnchorChoiceCovariance(record.links, record.equateCoefficients);
    }
    EstimationCovariance(record, record.equateCoefficients);
}

}  // namespace

bool AnalyseNetwork(const NetworkFile& network, const NetworkInputs& inputs, NetworkRecord& record,
                    std::string& whyNot) {
    record = inputs.skeleton;
    record.programName = "cclink";
    record.programVersion = CCLINK_VERSION;
    record.weighted = network.weighted;
    if (record.joint && !AnalyseJoint(network, inputs, record, whyNot)) return false;
    if (!LinkEachPair(inputs, record, whyNot)) return false;
    for (std::size_t l = 0; l < record.links.size(); ++l) {
        record.links[l].direct = DirectCoefficients(record.links, static_cast<std::int32_t>(l));
        EstimationCovariance(record, record.links[l].direct);
    }
    for (NetworkPath& path : record.paths) {
        path.coefficients = ComposePath(record.links, path.links);
        EstimationCovariance(record, path.coefficients);
    }
    PlaceForms(record);
    for (NetworkCycle& cycle : record.cycles) cycle.test = IdentityTest(record.paths[cycle.path].coefficients);
    for (const NetworkLink& link : record.links) Warn(record, link, record.warnings);
    WarnOfChecks(record);
    WarnOfRecords(record);
    for (std::int32_t i = 0; i < CURVE_POINTS; ++i) {
        record.curveTheta.push_back(CURVE_LOW + (CURVE_HIGH - CURVE_LOW) * i / (CURVE_POINTS - 1));
    }
    for (std::size_t f = 0; f < record.forms.size(); ++f) {
        record.formCurves.push_back(FormCurve(inputs.tables[f].items, record.forms[f].coefficients, record.curveTheta));
    }
    if (network.equateGiven) EquatingCoefficients(network, record);
    return true;
}
