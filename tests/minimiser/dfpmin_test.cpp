// The line minimisation and the variable-metric minimiser on run states built
// here: dichotomous anchors whose true transformation is known.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "criterion/criterion.h"
#include "minimiser/minimiser.h"
#include "recordio/record_format.h"
#include "support/process_run.h"

namespace {

constexpr std::int32_t LISTING = 9;
constexpr float TOLERANCE = 1.0E-4f;

struct Anchor {
    float slope;
    float location;
    float asymptote;
};

// The TO anchors; the FROM anchors are these carried back by (trueA, trueK), so
// that (trueA, trueK) maps them exactly onto the TO anchors.
const std::vector<Anchor> TO_ANCHORS = {
    {0.8f, -1.5f, 0.0f}, {1.0f, -0.5f, 0.0f}, {1.2f, 0.0f, 0.0f}, {1.5f, 0.7f, 0.0f}, {0.9f, 1.6f, 0.0f},
};

// A dichotomous run state with pointCount points from -4 in steps of 8/(N-1).
// FROM anchor j has slope a_j * trueA and location (b_j - trueK) / trueA.
std::unique_ptr<RunState> LinkingState(std::int32_t parameterCount, float trueA, float trueK,
                                       std::int32_t pointCount = 21,
                                       const std::vector<Anchor>& anchors = TO_ANCHORS) {
    auto state = std::make_unique<RunState>();
    RunSpecification& spec = state->spec;
    spec.responseModel = 'D';
    spec.iccParameterCount = parameterCount;
    spec.pointCount = pointCount;
    spec.pointDivisor = static_cast<float>(pointCount);
    const float step = 8.0f / static_cast<float>(pointCount - 1);
    state->grid.point[0] = -4.0f;
    for (std::int32_t i = 1; i < pointCount; ++i) {
        state->grid.point[i] = state->grid.point[i - 1] + step;
    }
    const std::int32_t count = static_cast<std::int32_t>(anchors.size());
    spec.toItemCount = count;
    spec.fromItemCount = count;
    for (std::int32_t j = 0; j < count; ++j) {
        state->toAnchors.isAnchor[j] = 1;
        state->fromAnchors.isAnchor[j] = 1;
        state->toItems.slope[j] = anchors[j].slope;
        state->toItems.location[j][0] = anchors[j].location;
        state->toItems.asymptote[j] = anchors[j].asymptote;
        state->fromItems.slope[j] = anchors[j].slope * trueA;
        state->fromItems.location[j][0] = (anchors[j].location - trueK) / trueA;
        state->fromItems.asymptote[j] = anchors[j].asymptote;
    }
    return state;
}

// Binds the console to strings for one test and restores it afterwards.
struct ConsoleCapture {
    std::istringstream keyboard;
    std::ostringstream screen;
    std::ostringstream errors;
    explicit ConsoleCapture(const std::string& typed = "") : keyboard(typed) {
        BindConsole(&keyboard, &screen, &errors);
    }
    ~ConsoleCapture() { BindConsole(nullptr, nullptr, nullptr); }
};

struct MinimiserResult {
    TransformCoefficients P;
    std::int32_t iter = -1;
    float fret = 0.0f;
    std::vector<std::string> listing;
    std::string screen;
};

MinimiserResult Minimise(RunState& state, float startA, float startK) {
    MinimiserResult result;
    result.P.A = startA;
    result.P.K = startK;
    ConnectMemoryUnit(LISTING, {});
    {
        ConsoleCapture console(std::string(400, '\n'));
        DFPMIN(state, result.P, 2, TOLERANCE, result.iter, result.fret, LISTING);
        result.screen = console.screen.str();
    }
    result.listing = MemoryUnitRecords(LISTING);
    DisconnectUnit(LISTING);
    return result;
}

// The iteration lines for iterations 1 to count, as the console shows them.
std::string IterationLines(std::int32_t count) {
    std::vector<std::string> lines;
    for (std::int32_t i = 1; i <= count; ++i) {
        std::string number = std::to_string(i);
        lines.push_back(" ITERATION = " + std::string(4 - number.size(), ' ') + number);
    }
    return testsupport::Records(lines);
}

// value under F12.6 (a zero before the point, as there is room for it).
std::string Fixed12_6(float value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr;
    const std::string digits(text, end);
    return std::string(12 - digits.size(), ' ') + digits;
}

}  // namespace

TEST(LineMinimise, MovesToTheLineMinimumByTheStepItReturns) {
    auto state = LinkingState(2, 2.0f, 1.0f);
    float value = 0.0f;
    float gradient[2] = {};
    CriterionGradient(*state, value, TransformCoefficients{2.0f, 4.0f}, gradient, 1);

    // From (2, 4) along (0, 1): fb > fa at the start, so the search runs towards
    // negative positions and finds K = 1 at position -3.
    float P[2] = {2.0f, 4.0f};
    float xi[2] = {0.0f, 1.0f};
    float fret = -1.0f;
    LineMinimise(*state, P, xi, 2, fret);
    EXPECT_EQ(P[0], 2.0f);
    EXPECT_NEAR(P[1], 1.0f, 2.0f * (1.0E-4f * 3.0f + 1.0E-10f));
    EXPECT_EQ(xi[0], 0.0f);
    EXPECT_NEAR(xi[1], -3.0f, 2.0f * (1.0E-4f * 3.0f + 1.0E-10f));
    EXPECT_EQ(P[1], 4.0f + xi[1]) << "the new P is the old P plus the returned step, exactly";
    EXPECT_EQ(fret, CriterionValue(*state, TransformCoefficients{P[0], P[1]}));
}

TEST(LineMinimise, WithoutALineToSearchPStays) {
    auto state = LinkingState(2, 2.0f, 1.0f);
    float value = 0.0f;
    float gradient[2] = {};
    CriterionGradient(*state, value, TransformCoefficients{1.5f, 0.5f}, gradient, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float direction[2];
    } cases[] = {
        {"zero direction", {0.0f, -0.0f}},
        {"direction not a number", {nan, 1.0f}},
        {"infinite direction", {inf, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        float P[2] = {1.5f, 0.5f};
        float xi[2] = {c.direction[0], c.direction[1]};
        float fret = -1.0f;
        LineMinimise(*state, P, xi, 2, fret);
        EXPECT_EQ(P[0], 1.5f);
        EXPECT_EQ(P[1], 0.5f);
        EXPECT_EQ(xi[0], 0.0f);
        EXPECT_EQ(xi[1], 0.0f);
        EXPECT_EQ(fret, CriterionValue(*state, TransformCoefficients{1.5f, 0.5f}));
        EXPECT_EQ(console.screen.str(), "") << "no pause";
    }
}

TEST(DFPMIN, FindsTheKnownCoefficients) {
    auto state = LinkingState(2, 2.0f, 1.0f);
    const MinimiserResult result = Minimise(*state, 1.5f, 0.5f);
    EXPECT_NEAR(result.P.A, 2.0f, 1.0E-3f);
    EXPECT_NEAR(result.P.K, 1.0f, 1.0E-3f);
    EXPECT_GE(result.iter, 1);
    EXPECT_LT(result.iter, 200);
    EXPECT_EQ(result.fret, CriterionValue(*state, result.P));
    EXPECT_LT(result.fret, 1.0E-6f);

    // The criterion at the start, then two empty records; one console line per
    // iteration and no pause.
    const std::vector<std::string> expectedListing = {
        " FUNCTION AT INITIAL VALUES = " + Fixed12_6(CriterionValue(*state, TransformCoefficients{1.5f, 0.5f})),
        "", ""};
    EXPECT_EQ(result.listing, expectedListing);
    EXPECT_EQ(result.screen, IterationLines(result.iter)) << "[" << result.screen << "]";

    // The outcome holds the start and the end as the run wrote them.
    const RunOutcome& outcome = state->outcome;
    EXPECT_EQ(outcome.startA, 1.5f);
    EXPECT_EQ(outcome.startK, 0.5f);
    EXPECT_EQ(outcome.startCriterion, CriterionValue(*state, TransformCoefficients{1.5f, 0.5f}));
    EXPECT_EQ(outcome.A, result.P.A);
    EXPECT_EQ(outcome.K, result.P.K);
    EXPECT_EQ(outcome.criterion, result.fret);
    EXPECT_EQ(outcome.iterations, result.iter);
    EXPECT_EQ(outcome.ended, MinimisationEnd::Converged);
    EXPECT_FALSE(outcome.complete) << "only the driver knows that the run wrote all its results";
}

TEST(DFPMIN, OneParameterModelKeepsA) {
    auto state = LinkingState(1, 2.0f, 1.0f);
    const float start = CriterionValue(*state, TransformCoefficients{1.5f, 0.5f});
    const MinimiserResult result = Minimise(*state, 1.5f, 0.5f);
    EXPECT_EQ(result.P.A, 1.5f);
    EXPECT_NE(result.P.K, 0.5f);
    EXPECT_LT(result.fret, start);
    EXPECT_LT(result.iter, 200);
    EXPECT_EQ(result.screen, IterationLines(result.iter)) << "[" << result.screen << "]";
}

TEST(DFPMIN, IdenticalAnchorsStopAfterOneIteration) {
    // FROM and TO hold the same anchors: (1, 0) maps them exactly, the gradient
    // there is zero and so is the first direction.
    auto state = LinkingState(2, 1.0f, 0.0f);
    const MinimiserResult result = Minimise(*state, 1.0f, 0.0f);
    EXPECT_EQ(result.iter, 1);
    EXPECT_EQ(result.P.A, 1.0f);
    EXPECT_EQ(result.P.K, 0.0f);
    EXPECT_EQ(result.fret, 0.0f);
    EXPECT_EQ(result.screen, IterationLines(1)) << "[" << result.screen << "]";
}

TEST(DFPMIN, ValuesThatAreNotNumbersEndTheSearch) {
    std::vector<Anchor> certain = TO_ANCHORS;
    for (Anchor& anchor : certain) {
        anchor.asymptote = 1.0f;
    }
    // A = 0 and a lower asymptote of 1 make the gradient not a number, so the
    // first line search has no direction and leaves P; without ability points the
    // criterion itself is not a number (0 / 0) and the first update is degenerate.
    const struct {
        const char* name;
        std::int32_t parameterCount;
        std::int32_t pointCount;
        std::vector<Anchor> anchors;
        float startA;
        MinimisationEnd ended;
    } cases[] = {
        // A criterion that does not change over the (empty) step meets the tolerance.
        {"A starts at 0", 2, 21, TO_ANCHORS, 0.0f, MinimisationEnd::Converged},
        {"lower asymptote 1", 3, 21, certain, 1.5f, MinimisationEnd::Converged},
        {"no ability points", 2, 0, TO_ANCHORS, 1.5f, MinimisationEnd::UpdateFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = LinkingState(c.parameterCount, 2.0f, 1.0f, c.pointCount, c.anchors);
        const MinimiserResult result = Minimise(*state, c.startA, 0.5f);
        EXPECT_EQ(result.iter, 1);
        EXPECT_EQ(result.P.A, c.startA);
        EXPECT_EQ(result.P.K, 0.5f);
        const float start = CriterionValue(*state, TransformCoefficients{c.startA, 0.5f});
        EXPECT_TRUE(result.fret == start || (std::isnan(result.fret) && std::isnan(start)))
            << result.fret << " against " << start;
        EXPECT_EQ(result.screen, IterationLines(1)) << "[" << result.screen << "]";
        EXPECT_EQ(state->outcome.ended, c.ended);
        EXPECT_EQ(state->outcome.iterations, 1);
    }
}
