// The record of a link's analysis: everything the linking report, its JSON
// form and the picture of the link show, computed once. The writers take this
// record alone and only format it; nothing here refers to the run state, so a
// record may be filled from a finished dialogue run or from any other engine
// that links two tests (per-anchor models, weighted ability points, either
// criterion, one way or symmetric).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "equating/equating_result.h"
#include "models/item_model.h"

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// The linking methods the record compares; the criterion methods (HB, SL) also
// name the criterion that carries a result.
enum class LinkMethod : std::int32_t { MeanMean, MeanSigma, Haebara, StockingLord };
constexpr std::int32_t LINK_METHOD_COUNT = 4;
const char* LinkMethodKey(LinkMethod method);    // "MM", "MS", "HB", "SL"
const char* LinkMethodName(LinkMethod method);   // "mean/mean", "mean/sigma", "Haebara", "Stocking-Lord"

// The metric an item file's slopes are in.
enum class SlopeMetric : std::int32_t { Logistic, NormalOgive };

// How the run's own minimisation ended.
enum class RunEnding : std::int32_t { NotRun, Converged, IterationLimit, LineSearchLimit, UpdateFailed };

struct CoefficientEstimate {
    double A = NOT_A_NUMBER;
    double K = NOT_A_NUMBER;
    double criterion = NOT_A_NUMBER;   // the method's own criterion at (A, K), where it has one
};

// The constants of a run's phases (single precision), as they define them.
struct RunConstants {
    double normalOgiveFactor = NOT_A_NUMBER;      // slopes of a normal-ogive file times this
    double nominalRatioBound = NOT_A_NUMBER;      // nominal start: slope ratios held within +- this
    double nominalDifferenceBound = NOT_A_NUMBER; // and scaled intercept differences
    double fallbackA = NOT_A_NUMBER;              // the start when the anchors give no finite one
    double fallbackK = NOT_A_NUMBER;
    double convergenceTolerance = NOT_A_NUMBER;   // on the decrease of the criterion
    double convergenceFloor = NOT_A_NUMBER;       // absolute floor of that test
    std::int32_t iterationLimit = 0;
    double lineSearchTolerance = NOT_A_NUMBER;    // relative tolerance of Brent's method
    std::int32_t lineSearchLimit = 0;             // steps of one line search
    double logisticCutOff = NOT_A_NUMBER;         // beyond this exponent the run's curve is 0 or 1
    double nominalCutOff = NOT_A_NUMBER;          // nominal exponents are clamped to +- this
};

// The constants of the analysis's rules (double precision), as the policy and
// the minimiser define them.
struct LinkConstants {
    std::int32_t newtonStepLimit = 0;
    double disagreementFactor = NOT_A_NUMBER;     // methods further apart than this many SEs disagree
    double sameMinimum = NOT_A_NUMBER;            // minima this close (relative) are one
    double roundingLevel = NOT_A_NUMBER;          // criteria below this are at rounding level
};

// The parameters of one item, named by its model: a (slope), b (difficulty, or
// the boundaries or steps), c (the lower asymptote); nominal items have a
// slope and an intercept per category.
struct ItemParameters {
    double a = NOT_A_NUMBER;
    std::vector<double> b;
    double c = NOT_A_NUMBER;                  // 3PL only
    std::vector<double> slopes;               // nominal
    std::vector<double> intercepts;
    // A link file's item: its scaling constant, with a as its table gives it
    // (the logistic-metric slope is D a); NaN for a run's item, whose a is
    // already in the logistic metric.
    double D = NOT_A_NUMBER;
};

struct AnchorItem {
    std::int32_t item = 0;                    // 1-based item number in its test, 0: none
    ItemModel model = ItemModel::TwoPL;
    std::int32_t categoryCount = 0;           // graded, partial credit and nominal items
    ItemParameters parameters;                // as the criterion used them (logistic metric)
    std::string id;                           // its id in its table; "": known by its number alone
};

// The item as the reports name it: its id, else its number.
std::string ItemName(const AnchorItem& item);

// One anchor pair, with its leave-one-out influence.
struct AnchorPair {
    AnchorItem from;
    AnchorItem to;                            // to.item 0: paired with nothing
    std::vector<std::string> flags;           // what cannot be right about the pair
    double leaveOutA = NOT_A_NUMBER;          // the criterion minimised without this pair
    double leaveOutK = NOT_A_NUMBER;
    double changeA = NOT_A_NUMBER;            // leaveOut minus the estimate with every pair
    double changeK = NOT_A_NUMBER;
    // |change - mean of the others' changes| / SD of the others' changes.
    double statisticA = NOT_A_NUMBER;
    double statisticK = NOT_A_NUMBER;
    double share = NOT_A_NUMBER;              // its share of the criterion (NaN: at rounding level)
};

// The setting's rules in words, as the reports give them: filled with the
// record from the problem the way in built, so that each says what this link did.
struct SettingWords {
    std::string points;         // the ability points and their weights, after their count and range
    std::string criterion;      // the criterion that carries the result, with the points of each scale
    std::string analysis;       // how the analysis evaluates the criteria
    std::string direction;      // how the FROM test is carried onto the TO scale
    std::string metricRule;     // how the slopes' metrics are used
    std::string startRule;
    std::string stoppingRule;
    std::string carrier;        // the carrier's mark in the table of the methods
    std::string criteria;       // what each method's criterion compares
};

// The setting of the linking.
struct LinkSetting {
    std::string title;                        // without the blanks, tabs and NULs around it
    ItemModel model = ItemModel::TwoPL;       // the model of every anchor unless mixed
    bool mixedModels = false;                 // the anchors' models differ: see each anchor
    bool fixedSlopes = false;                 // A is held at 1 (one-parameter and partial credit models)
    std::vector<double> grid;                 // the ability points
    std::vector<double> weights;              // one per point
    // The points and the items' parameters are single-precision numbers (a
    // run's tables, widened to double): each is written as the shortest
    // decimal that reads back to the same float.
    bool singlePrecision = false;
    // Every slope is in the logistic metric as read (a run's items); else each
    // item's a is as its table gives it, with its own scaling constant D.
    bool logisticSlopes = false;
    // The TO scale's points and weights in words where their source names
    // their kind; an even grid of unit weights (a run's) has none and is told
    // by its step.
    std::optional<std::string> weightsWords;
    // A symmetric link's FROM scale: its points, weights and their words.
    std::vector<double> fromGrid;
    std::vector<double> fromWeights;
    std::string fromWeightsWords;
    LinkMethod criterion = LinkMethod::StockingLord;   // the criterion that carries the result
    bool symmetric = false;                   // both directions in one criterion
    SlopeMetric fromMetric = SlopeMetric::Logistic;
    SlopeMetric toMetric = SlopeMetric::Logistic;
    LinkConstants constants;
    SettingWords words;
    std::vector<std::string> excludedIds;     // the anchors left out of the link
    std::vector<std::string> excludedReasons; // why, as given ("" where none is)
    // The items whose model no cell or section gave, decided by the cells they
    // fill: "id model" of each table, in its rows' order.
    std::vector<std::string> fromModelsFromCells;
    std::vector<std::string> toModelsFromCells;
    bool fromCovariance = false;              // the test's item estimates come with their covariances;
    bool toCovariance = false;                // without, its items are taken as known without error
};

// A program's own run that the record restates: its minimisation (single
// precision) and the constants of its phases.
struct RunResult {
    float startA = 0.0f, startK = 0.0f, startCriterion = 0.0f;
    float A = 0.0f, K = 0.0f, criterion = 0.0f;
    std::int32_t iterations = 0;
    RunEnding ended = RunEnding::NotRun;
    RunConstants constants;
    // The run's result minus the refined minimum of the criterion that carries
    // the result, and their distance; not a number where there is no refined
    // minimum.
    double minusRefinedA = NOT_A_NUMBER;
    double minusRefinedK = NOT_A_NUMBER;
    double distance = NOT_A_NUMBER;
};

// A method's A and K as carried from the covariances of the item estimates
// by the delta method: Var(A, K) = J Sigma J' with J their derivatives in the
// estimated parameters.
struct EstimationErrors {
    bool defined = false;
    std::string whyNot;                       // when not defined
    double seA = NOT_A_NUMBER;                // 0 with A held at 1
    double seK = NOT_A_NUMBER;
    double covAK = NOT_A_NUMBER;
};

// One method's constants, or why it has none.
struct MethodResult {
    bool defined = false;
    std::string whyNot;                       // when not defined
    CoefficientEstimate estimate;
    std::int32_t iterations = 0;              // iterative methods
    bool beyondRunCutOff = false;             // some anchor's exponent passes the run's cut-off here
    EstimationErrors estimation;              // from the item estimates, where a test's covariances are given
};

struct JackknifeResult {
    bool defined = false;
    std::string whyNot;
    std::int32_t n = 0;                       // pairs
    double seA = NOT_A_NUMBER;
    double seK = NOT_A_NUMBER;
};

// A start of the check for other minima and where it went.
struct StabilityStart {
    std::string label;                        // "run's start", "mean/mean", "identity", "spread"
    CoefficientEstimate start;
    CoefficientEstimate reached;              // finite when it ended at a minimum
    bool minimum = false;                     // ended at a minimum
    std::string whyNot;                       // where it did not: no minimum in that direction, ...
};

struct StabilityResult {
    bool done = false;
    std::vector<StabilityStart> starts;
    std::vector<MethodResult> minima;         // distinct minima, lowest first
    bool runIsLowest = false;                 // the refined minimum is the lowest found
};

// A warning of the summary: a key for programs and plain words for people.
struct SummaryWarning {
    std::string key;
    std::string text;
};

// What to use: the refined minimum of the criterion that carries the result.
struct LinkSummary {
    bool defined = false;
    std::string whyNot;
    LinkMethod method = LinkMethod::StockingLord;
    CoefficientEstimate estimate;
    bool seDefined = false;
    double seA = NOT_A_NUMBER;                // NaN when A is held fixed or not identified
    double seK = NOT_A_NUMBER;
    bool identified = true;                   // A and K are determined by the data
    // Both kinds of error of what to use, taken as independent:
    // sqrt(SE^2 from the item estimates + SE^2 from the choice of anchors),
    // where the refined minimum has both.
    bool combinedDefined = false;
    double combinedSeA = NOT_A_NUMBER;
    double combinedSeK = NOT_A_NUMBER;
    std::vector<SummaryWarning> warnings;
};

// What the picture of a link draws, in the metric of the TO test.
constexpr std::int32_t CURVE_POINT_COUNT = 161;   // theta from -4 to 4 in steps of 0.05

struct LinkCurves {
    bool present = false;
    double A = NOT_A_NUMBER;                  // the after-curves' coefficients (what to use)
    double K = NOT_A_NUMBER;
    std::vector<double> theta;                // CURVE_POINT_COUNT points, -4 to 4
    std::vector<double> to;                   // the TO anchors' expected score
    std::vector<double> fromBefore;           // the FROM anchors' with A = 1, K = 0
    std::vector<double> fromAfter;            // with (A, K) (empty when not finite)
};

// The test of each anchor for drift after the link (linking/drift_test.h).
enum class DriftTest : std::int32_t { None, Studentized, Wald };
const char* DriftTestKey(DriftTest test);   // "none", "studentized", "wald"
const char* DriftTestName(DriftTest test);  // in words: "no", "studentized", "Wald"

// What is asked of the drift test: which test, the family-wise rate of Holm's
// rule, and whether to link again without the flagged anchors until none is
// flagged or no more than minAnchors would remain.
constexpr double DEFAULT_DRIFT_ALPHA = 0.05;
constexpr std::int32_t DEFAULT_MIN_ANCHORS = 5;
constexpr std::int32_t LEAST_MIN_ANCHORS = 3;
struct DriftRequest {
    DriftTest test = DriftTest::Studentized;
    double alpha = DEFAULT_DRIFT_ALPHA;
    bool purify = false;
    std::int32_t minAnchors = DEFAULT_MIN_ANCHORS;
};

// The studentized test's two values of one anchor: of its location (b, or the
// mean of its boundaries or steps) and of log a; NaN where it has none.
struct DriftValues {
    double location = NOT_A_NUMBER;
    double logA = NOT_A_NUMBER;
};

// One anchor's test: its TO parameters, its FROM parameters carried onto the
// TO scale, their differences (TO minus carried) and what the test finds.
struct DriftAnchor {
    std::string from;                         // the anchor's FROM and TO items by id or number
    std::string to;
    bool byNumber = false;                    // its items are known by their numbers alone
    ItemModel model = ItemModel::TwoPL;
    ItemParameters toParameters;              // logistic metric
    ItemParameters carried;
    ItemParameters differences;
    bool tested = false;                      // some value of it is tested
    std::string whyNot;                       // why it is not tested, or which value is not
    DriftValues difference;                   // the tested differences d
    DriftValues statistic;                    // t
    DriftValues df;                           // Student's t degrees of freedom
    DriftValues p;                            // two-sided
    DriftValues pAdjusted;                    // by Holm's rule over every p of the round
    // The Wald test: W = d' V^+ d over the item's free parameters, V the
    // covariance of d from both tests' item estimates, on as many degrees of
    // freedom as V's rank (below the parameters: V is singular, whyNot says so).
    std::int32_t waldParameters = 0;
    double waldStatistic = NOT_A_NUMBER;
    std::int32_t waldDf = 0;
    double waldP = NOT_A_NUMBER;
    double waldPAdjusted = NOT_A_NUMBER;
    bool flagged = false;                     // an adjusted p at most alpha
};

// One round of the test: the link it follows, the anchors dropped before it
// (those flagged in the round before) and each remaining anchor's test.
struct DriftRound {
    std::int32_t round = 1;
    std::vector<std::string> dropped;         // FROM ids
    double A = NOT_A_NUMBER;
    double K = NOT_A_NUMBER;
    std::int32_t tests = 0;                   // p-values in Holm's family
    std::vector<DriftAnchor> anchors;
    std::vector<std::string> flagged;         // FROM ids of the flagged anchors
};

struct DriftResult {
    DriftRequest request;
    std::string whyNot;                       // why nothing was tested ("" when a round was)
    std::vector<DriftRound> rounds;           // the last carries the link of the outputs
    bool stoppedAtMinimum = false;            // purification stopped at minAnchors with anchors flagged
};

struct LinkAnalysis {
    std::string programName;
    std::string programVersion;
    LinkSetting setting;
    std::vector<AnchorPair> pairs;
    std::optional<RunResult> run;              // where the record restates a completed run
    LinkSummary summary;
    MethodResult methods[LINK_METHOD_COUNT];   // by LinkMethod; the carrier's is the refined minimum
    JackknifeResult jackknife;
    StabilityResult stability;
    DriftResult drift;
    LinkCurves curves;                         // when asked for
    bool equatingPresent = false;              // a link file's equating after the link
    EquatingResult equating;
};

inline const MethodResult& Method(const LinkAnalysis& analysis, LinkMethod method) {
    return analysis.methods[static_cast<std::int32_t>(method)];
}
inline MethodResult& Method(LinkAnalysis& analysis, LinkMethod method) {
    return analysis.methods[static_cast<std::int32_t>(method)];
}
// The refined minimum of the criterion that carries the result.
inline const MethodResult& Refined(const LinkAnalysis& analysis) { return Method(analysis, analysis.setting.criterion); }

// The record's names and numbers in words, as the summary and the writers
// give them: an anchor of the drift test by its id, with the TO item's where
// that differs; a list of names ("a", "a and b", "a, b and c"); a value in at
// most twelve significant digits, as the words of the test give alpha.
std::string DriftAnchorName(const DriftAnchor& anchor);
std::string DriftNames(const std::vector<std::string>& names);
std::string ShortDecimal(double value);

// The summary (Out: analysis.summary, but for identified, which the engine
// sets): the refined minimum as what to use, its standard errors where the
// jackknife has them and A and K are identified, and every warning the
// record's findings call for.
void SummariseLink(LinkAnalysis& analysis);

// The summary (Out: analysis.summary, but for identified) of a link that gives
// no A and K, and why (whyNot): not identified, or no minimum found.
void SummariseFailedLink(LinkAnalysis& analysis, const std::string& whyNot);
