// The network as a graph of forms joined by edges (forms that share anchors):
// the shortest path of every form to the base, a form's simple paths, and the
// closed paths.
#include <algorithm>
#include <functional>
#include <tuple>

#include "network/network.h"

namespace {

// Each form's neighbours in the file's order, with the anchors of the edge.
std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> Neighbours(std::int32_t formCount,
                                                                           const std::vector<NetworkEdge>& edges) {
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> next(static_cast<std::size_t>(formCount));
    for (const NetworkEdge& edge : edges) {
        next[edge.first].push_back({edge.second, edge.anchors});
        next[edge.second].push_back({edge.first, edge.anchors});
    }
    for (auto& list : next) std::sort(list.begin(), list.end());
    return next;
}

// The steps of every form from the base (-1: not reached).
std::vector<std::int32_t> Distances(std::int32_t formCount, const std::vector<NetworkEdge>& edges,
                                    std::int32_t base) {
    const auto next = Neighbours(formCount, edges);
    std::vector<std::int32_t> distance(static_cast<std::size_t>(formCount), -1);
    std::vector<std::int32_t> queue = {base};
    distance[base] = 0;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        for (const auto& [form, anchors] : next[queue[i]]) {
            if (distance[form] >= 0) continue;
            distance[form] = distance[queue[i]] + 1;
            queue.push_back(form);
        }
    }
    return distance;
}

std::int32_t PathAnchors(const std::vector<NetworkEdge>& edges, const std::vector<std::int32_t>& path) {
    std::int32_t anchors = 0;
    for (std::size_t s = 0; s + 1 < path.size(); ++s) anchors += EdgeAnchors(edges, path[s], path[s + 1]);
    return anchors;
}

}  // namespace

std::int32_t EdgeAnchors(const std::vector<NetworkEdge>& edges, std::int32_t a, std::int32_t b) {
    for (const NetworkEdge& edge : edges) {
        if ((edge.first == a && edge.second == b) || (edge.first == b && edge.second == a)) return edge.anchors;
    }
    return 0;
}

std::vector<std::int32_t> ShortestPaths(std::int32_t formCount, const std::vector<NetworkEdge>& edges,
                                        std::int32_t base) {
    const auto next = Neighbours(formCount, edges);
    const std::vector<std::int32_t> distance = Distances(formCount, edges, base);
    // Forms in order of their steps from the base; each takes, among its
    // neighbours one step nearer, the one whose path carries the most anchors
    // (the first in the file of those as good).
    std::vector<std::int32_t> order;
    for (std::int32_t f = 0; f < formCount; ++f) {
        if (distance[f] > 0) order.push_back(f);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int32_t x, std::int32_t y) { return distance[x] < distance[y]; });
    std::vector<std::int32_t> parent(static_cast<std::size_t>(formCount), -1);
    std::vector<std::int64_t> carried(static_cast<std::size_t>(formCount), 0);
    for (const std::int32_t f : order) {
        for (const auto& [form, anchors] : next[f]) {
            if (distance[form] != distance[f] - 1) continue;
            const std::int64_t through = carried[form] + anchors;
            if (parent[f] < 0 || through > carried[f]) {
                parent[f] = form;
                carried[f] = through;
            }
        }
    }
    return parent;
}

std::vector<std::vector<std::int32_t>> SimplePaths(std::int32_t formCount, const std::vector<NetworkEdge>& edges,
                                                   std::int32_t form, std::int32_t base, std::int32_t limit,
                                                   bool& more) {
    const auto next = Neighbours(formCount, edges);
    std::vector<std::vector<std::int32_t>> paths;
    std::vector<std::int32_t> path = {form};
    std::vector<bool> on(static_cast<std::size_t>(formCount), false);
    on[form] = true;
    // Depth first; the search stops once it holds far more paths than it keeps.
    const std::size_t cap = static_cast<std::size_t>(limit) * 64;
    std::function<void(std::int32_t)> walk = [&](std::int32_t at) {
        if (paths.size() > cap) return;
        if (at == base) {
            paths.push_back(path);
            return;
        }
        for (const auto& [to, anchors] : next[at]) {
            if (on[to]) continue;
            on[to] = true;
            path.push_back(to);
            walk(to);
            path.pop_back();
            on[to] = false;
        }
    };
    walk(form);
    std::vector<std::tuple<std::size_t, std::int32_t, std::vector<std::int32_t>>> ranked;
    for (const std::vector<std::int32_t>& p : paths) ranked.emplace_back(p.size(), -PathAnchors(edges, p), p);
    std::sort(ranked.begin(), ranked.end());
    more = ranked.size() > static_cast<std::size_t>(limit);
    std::vector<std::vector<std::int32_t>> kept;
    for (std::size_t i = 0; i < ranked.size() && i < static_cast<std::size_t>(limit); ++i) {
        kept.push_back(std::get<2>(ranked[i]));
    }
    return kept;
}

std::vector<std::vector<std::int32_t>> ClosedPaths(std::int32_t formCount, const std::vector<NetworkEdge>& edges,
                                                   std::int32_t base, std::int32_t limit, bool& more) {
    const auto next = Neighbours(formCount, edges);
    const std::vector<std::int32_t> distance = Distances(formCount, edges, base);
    // rank[f]: forms nearer the base first, then the file's order; a closed
    // path is found from its lowest-ranked form through higher-ranked ones.
    std::vector<std::int32_t> byRank;
    for (std::int32_t f = 0; f < formCount; ++f) byRank.push_back(f);
    auto key = [&](std::int32_t f) { return std::make_pair(distance[f] < 0 ? formCount : distance[f], f); };
    std::sort(byRank.begin(), byRank.end(), [&](std::int32_t x, std::int32_t y) { return key(x) < key(y); });
    std::vector<std::int32_t> rank(static_cast<std::size_t>(formCount));
    for (std::size_t r = 0; r < byRank.size(); ++r) rank[byRank[r]] = static_cast<std::int32_t>(r);
    std::vector<std::vector<std::int32_t>> cycles;
    more = false;
    for (const std::int32_t start : byRank) {
        std::vector<std::int32_t> path = {start};
        std::vector<bool> on(static_cast<std::size_t>(formCount), false);
        on[start] = true;
        std::function<void(std::int32_t)> walk = [&](std::int32_t at) {
            for (const auto& [to, anchors] : next[at]) {
                if (more) return;
                if (to == start && path.size() >= 3 && path[1] < path.back()) {
                    if (static_cast<std::int32_t>(cycles.size()) == limit) {
                        more = true;
                        return;
                    }
                    cycles.push_back(path);
                    cycles.back().push_back(start);
                    continue;
                }
                if (on[to] || rank[to] < rank[start]) continue;
                on[to] = true;
                path.push_back(to);
                walk(to);
                path.pop_back();
                on[to] = false;
            }
        };
        walk(start);
        if (more) break;
    }
    // Nearest the base first, then the shorter, then by their forms.
    std::stable_sort(cycles.begin(), cycles.end(), [&](const auto& x, const auto& y) {
        return std::make_tuple(rank[x.front()], x.size(), x) < std::make_tuple(rank[y.front()], y.size(), y);
    });
    return cycles;
}
