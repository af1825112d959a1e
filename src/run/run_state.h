// The shared run state of one linking run: the dialogue's answers, the item
// parameters of both tests, the anchor lists, the ability grid, the coefficient
// pair and the transformed FROM items, with the limits of the data model.
//
// Tables are indexed from 0: item number j (1 to the test's item count) lives at
// index j - 1, ability point i at index i - 1, category or location column k at
// index k - 1. Fields and arguments that hold an item number (pairedToItem, the
// item argument of ResponseProbability, anchor ids) hold the 1-based number.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Limits of the data model.
constexpr std::int32_t MAX_ITEMS = 100;          // items per test
constexpr std::int32_t MAX_POINTS = 99;          // ability points a run may use
constexpr std::int32_t POINT_TABLE_SIZE = 100;   // the ability tables hold 100 points
constexpr std::int32_t MAX_CATEGORIES = 9;       // categories per item (typed as one digit)
// The nominal tables are sized for every run the dialogue accepts, so no nominal
// run can store outside them.
constexpr std::int32_t MAX_NOMINAL_ITEMS = MAX_ITEMS;
constexpr std::int32_t MAX_NOMINAL_POINTS = POINT_TABLE_SIZE;
constexpr std::int32_t TEXT_LENGTH = 64;         // title, file names and formats

// The units of a run: the listing and the files it reads and writes.
constexpr std::int32_t LISTING_UNIT = 9;
constexpr std::int32_t TO_ITEM_UNIT = 11;
constexpr std::int32_t FROM_ITEM_UNIT = 12;
constexpr std::int32_t TRANSFORMED_ITEM_UNIT = 13;
constexpr std::int32_t THETA_UNIT = 14;
constexpr std::int32_t TRANSFORMED_THETA_UNIT = 15;

// Test selectors, as the procedures receive them.
constexpr std::int32_t TO_TEST = 1;
constexpr std::int32_t FROM_TEST = 2;

// A fixed text field of 64 characters, padded with blanks on the right.
using TextField = std::array<char, TEXT_LENGTH>;

// The whole field, padding included, as text.
inline std::string_view FieldText(const TextField& field) { return std::string_view(field.data(), field.size()); }

struct RunSpecification {
    TextField title{};
    TextField toFileName{};
    TextField fromFileName{};
    TextField transformedItemFileName{};
    TextField thetaFileName{};
    TextField transformedThetaFileName{};
    TextField toFormat{};
    TextField fromFormat{};
    TextField thetaFormat{};
    char fromMetric = 0;        // 'L' logistic, 'N' normal ogive
    char toMetric = 0;
    char responseModel = 0;     // 'G' graded, 'N' nominal, anything else dichotomous
    char fromFileForm = 0;      // 'G' TOLVAR form, anything else MULTILOG form
    char toFileForm = 0;
    std::int32_t currentCategoryCount = 0;
    std::int32_t pointCount = 0;
    std::int32_t examineeCount = 0;
    std::int32_t iccParameterCount = 0;
    std::int32_t listingUnit = 0;
    std::int32_t toItemCount = 0;
    std::int32_t fromItemCount = 0;
    bool transformThetas = false;
    float pointDivisor = 0.0f;
};

struct ItemParameterTable {
    std::int32_t categoryCount[MAX_ITEMS]{};
    std::int32_t highWeightCategory[MAX_ITEMS]{};
    float slope[MAX_ITEMS]{};
    float location[MAX_ITEMS][MAX_CATEGORIES]{};
    float asymptote[MAX_ITEMS]{};
    float nominalSlope[MAX_NOMINAL_ITEMS][MAX_CATEGORIES]{};
};

struct AnchorList {
    std::int32_t isAnchor[MAX_ITEMS]{};
    std::int32_t pairedToItem[MAX_ITEMS]{};   // FROM test only: 1-based TO item number, or 0
};

struct AbilityGrid {
    float point[POINT_TABLE_SIZE]{};
};

struct TransformCoefficients {
    float A = 0.0f;
    float K = 0.0f;
};

struct TransformedItemTable {
    float slope[MAX_ITEMS]{};
    float location[MAX_ITEMS][MAX_CATEGORIES]{};
    float nominalSlope[MAX_NOMINAL_ITEMS][MAX_CATEGORIES]{};
};

// The criterion's TO side, built on the minimiser's first gradient call and then
// only read. The nominal table (360 KB) is not cleared when a run state is made:
// the first gradient call fills every row the criterion reads (each point, each
// TO item that an anchor is compared with, all MAX_CATEGORIES entries), and a
// run that never minimises never touches it.
struct ReferenceCurve {
    float expectedToScore[POINT_TABLE_SIZE]{};
    float toCategoryProbability[MAX_NOMINAL_POINTS][MAX_NOMINAL_ITEMS][MAX_CATEGORIES];
};

// The category probabilities of the item last computed by a nominal k = 1 call,
// one cache per test.
struct CategoryCache {
    float value[MAX_CATEGORIES]{};
};

// How the minimisation of a run ended.
enum class MinimisationEnd : std::int32_t {
    NotRun,            // the run stopped before the minimisation
    Converged,         // the decrease of the criterion met the tolerance
    IterationLimit,    // the iteration limit was reached
    LineSearchLimit,   // the tolerance was met, but a line search reached its own limit on the way
    UpdateFailed,      // the variable-metric update could not be formed (no change of the
                       // gradient, or a value that is not a finite number); stopped where it was
};

// What the driver records of the minimisation, for the analysis of a complete
// run; nothing in the run reads it.
struct RunOutcome {
    bool complete = false;             // the run wrote all its results
    float startA = 0.0f;
    float startK = 0.0f;
    float startCriterion = 0.0f;
    float A = 0.0f;
    float K = 0.0f;
    float criterion = 0.0f;
    std::int32_t iterations = 0;
    std::int32_t lineSearchLimits = 0;   // line minimisations that reached their iteration limit
    MinimisationEnd ended = MinimisationEnd::NotRun;
};

struct RunState {
    RunSpecification spec{};
    ItemParameterTable toItems{};
    ItemParameterTable fromItems{};
    AnchorList toAnchors{};
    AnchorList fromAnchors{};
    AbilityGrid grid{};
    TransformedItemTable transformed{};
    ReferenceCurve referenceCurve;   // default-initialised: see ReferenceCurve
    CategoryCache toCache{};
    CategoryCache fromCache{};
    RunOutcome outcome{};
};

// The item table, anchor list and cache of a test selector: FROM_TEST selects the
// FROM test, any other value the TO test.
inline ItemParameterTable& ItemTable(RunState& state, std::int32_t test) {
    return test == FROM_TEST ? state.fromItems : state.toItems;
}
inline AnchorList& Anchors(RunState& state, std::int32_t test) {
    return test == FROM_TEST ? state.fromAnchors : state.toAnchors;
}
