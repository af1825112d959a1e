// The network's graph: shortest paths with their ties, a form's simple paths
// in their order, and every closed path once, from its form nearest the base.
#include <gtest/gtest.h>

#include "network/network.h"

namespace {

std::vector<NetworkEdge> Edges(const std::vector<std::array<std::int32_t, 3>>& list) {
    std::vector<NetworkEdge> edges;
    for (const auto& [a, b, anchors] : list) edges.push_back(NetworkEdge{a, b, anchors, false, {}});
    return edges;
}

}  // namespace

TEST(NetworkGraph, ShortestPathTakesFewestStepsThenMostAnchorsThenTheFileOrder) {
    const struct {
        const char* name;
        std::vector<std::array<std::int32_t, 3>> edges;
        std::vector<std::int32_t> parent;   // base 0
    } cases[] = {
        // 3 reaches 0 in two steps through 1 (5 + 4 anchors) or 2 (6 + 4): through 2.
        {"more anchors", {{0, 1, 5}, {0, 2, 6}, {1, 3, 4}, {2, 3, 4}}, {-1, 0, 0, 2}},
        // As many anchors both ways: through 1, the first in the file.
        {"file order", {{0, 1, 5}, {0, 2, 5}, {1, 3, 4}, {2, 3, 4}}, {-1, 0, 0, 1}},
        // A direct link of 3 anchors beats two steps of 20.
        {"fewer steps", {{0, 1, 20}, {1, 2, 20}, {0, 2, 3}}, {-1, 0, 0}},
        // Anchors add up along the path: 4 -> 3 -> 1 -> 0 (1 + 9 + 2) over 4 -> 3 -> 2 -> 0 (1 + 2 + 8).
        {"whole path", {{0, 1, 2}, {0, 2, 8}, {1, 3, 9}, {2, 3, 2}, {3, 4, 1}}, {-1, 0, 0, 1, 3}},
        {"unreached", {{0, 1, 3}, {2, 3, 3}}, {-1, 0, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortestPaths(static_cast<std::int32_t>(c.parent.size()), Edges(c.edges), 0), c.parent);
    }
}

TEST(NetworkGraph, SimplePathsShortestFirstThenMoreAnchorsCutAtTheLimit) {
    // A square 0-1-3-2-0 with the diagonal 1-2.
    const std::vector<NetworkEdge> edges = Edges({{0, 1, 5}, {0, 2, 6}, {1, 3, 4}, {2, 3, 4}, {1, 2, 3}});
    bool more = false;
    const auto paths = SimplePaths(4, edges, 3, 0, 16, more);
    const std::vector<std::vector<std::int32_t>> expected = {{3, 2, 0}, {3, 1, 0}, {3, 1, 2, 0}, {3, 2, 1, 0}};
    EXPECT_EQ(paths, expected);
    EXPECT_FALSE(more);
    const auto cut = SimplePaths(4, edges, 3, 0, 2, more);
    EXPECT_EQ(cut, std::vector<std::vector<std::int32_t>>(expected.begin(), expected.begin() + 2));
    EXPECT_TRUE(more);
}

TEST(NetworkGraph, EveryClosedPathOnceFromTheFormNearestTheBase) {
    bool more = false;
    // The square with its diagonal: two triangles and the square itself; base 0.
    const std::vector<NetworkEdge> edges = Edges({{0, 1, 5}, {0, 2, 6}, {1, 3, 4}, {2, 3, 4}, {1, 2, 3}});
    const auto cycles = ClosedPaths(4, edges, 0, 64, more);
    const std::vector<std::vector<std::int32_t>> expected = {{0, 1, 2, 0}, {0, 1, 3, 2, 0}, {1, 2, 3, 1}};
    EXPECT_EQ(cycles, expected);
    EXPECT_FALSE(more);
    // Base 3: the closed path through 1, 2 and 3 starts at 3, the others at 1
    // (one step from 3, before 2 in the file).
    const std::vector<std::vector<std::int32_t>> fromThree = {{3, 1, 2, 3}, {3, 1, 0, 2, 3}, {1, 0, 2, 1}};
    EXPECT_EQ(ClosedPaths(4, edges, 3, 64, more), fromThree);
    // A tree has none; a limit cuts.
    EXPECT_TRUE(ClosedPaths(3, Edges({{0, 1, 3}, {1, 2, 3}}), 0, 64, more).empty());
    EXPECT_EQ(ClosedPaths(4, edges, 0, 1, more).size(), 1u);
    EXPECT_TRUE(more);
}
