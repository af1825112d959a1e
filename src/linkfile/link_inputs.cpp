// The inputs of a link file made one problem: both item tables, the anchors
// paired by id (exactly, or without regard to case where the link file says
// so), less those it excludes, and the grids of both scales.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "linkfile/covariance_table.h"
#include "linkfile/link_file.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The ids of a table by their index: exactly, and folded to lower case.
struct IdIndex {
    std::map<std::string, std::int32_t> exact;
    std::map<std::string, std::int32_t> folded;
};

IdIndex IndexIds(const ItemTable& table, bool ignoreCase) {
    IdIndex index;
    for (std::size_t i = 0; i < table.items.size(); ++i) {
        const std::string& id = table.items[i].id;
        const auto at = static_cast<std::int32_t>(i);
        index.exact[id] = at;
        const auto [earlier, fresh] = index.folded.emplace(Lower(id), at);
        if (!fresh && ignoreCase) {
            throw LinkFileError{table.csv.fileName, table.csv.line[i + 1], table.idColumn + 1,
                                "ids " + table.items[earlier->second].id + " and " + id +
                                    " are one id without regard to case, which [anchors] ignore_case = true asks for"};
        }
    }
    return index;
}

std::string RowPlace(const ItemTable& table, std::int32_t index) {
    return table.csv.fileName + ":" + std::to_string(table.csv.line[index + 1]);
}

// The index of id in table (-1: none). An id that matches only without regard
// to case is taken under ignoreCase and refused otherwise, naming both places.
std::int32_t FindId(const ItemTable& table, const IdIndex& index, const std::string& id, bool ignoreCase,
                    const std::string& file, const SourcePlace& place, const std::string& where) {
    if (const auto exact = index.exact.find(id); exact != index.exact.end()) return exact->second;
    const auto folded = index.folded.find(Lower(id));
    if (folded == index.folded.end()) return -1;
    if (ignoreCase) return folded->second;
    throw LinkFileError{file, place.line, place.column,
                        "id " + id + where + " matches " + table.items[folded->second].id + " of " +
                            RowPlace(table, folded->second) +
                            " only without regard to case; write the ids alike, or give [anchors] ignore_case = true"};
}

// The default anchors: every FROM id that the TO table has.
std::vector<AnchorName> SharedIds(const LinkFile& link, const LinkInputs& inputs, const IdIndex& toIds) {
    std::vector<AnchorName> anchors;
    const IdIndex fromIds = IndexIds(inputs.from, link.anchorsIgnoreCase);
    for (std::size_t i = 0; i < inputs.to.items.size(); ++i) {
        const std::string& id = inputs.to.items[i].id;
        const SourcePlace place{inputs.to.csv.line[i + 1], inputs.to.idColumn + 1};
        FindId(inputs.from, fromIds, id, link.anchorsIgnoreCase, inputs.to.csv.fileName, place, "");
    }
    for (std::size_t i = 0; i < inputs.from.items.size(); ++i) {
        const std::string& id = inputs.from.items[i].id;
        const SourcePlace place{inputs.from.csv.line[i + 1], inputs.from.idColumn + 1};
        const std::int32_t to = FindId(inputs.to, toIds, id, link.anchorsIgnoreCase, inputs.from.csv.fileName, place, "");
        if (to < 0) continue;
        anchors.push_back(AnchorName{id, inputs.to.items[to].id, inputs.from.csv.fileName, place});
    }
    if (anchors.empty()) {
        throw LinkFileError{link.fileName, link.from.itemsPlace.line, link.from.itemsPlace.column,
                            "no item id of " + inputs.from.csv.fileName + " is in " + inputs.to.csv.fileName +
                                "; name the anchor pairs in [anchors]"};
    }
    return anchors;
}

// The anchors less those that [anchors] exclude names (by the FROM or the TO id).
std::vector<AnchorName> LessExcluded(const LinkFile& link, const std::vector<AnchorName>& anchors) {
    auto same = [&](const std::string& a, const std::string& b) {
        return link.anchorsIgnoreCase ? Lower(a) == Lower(b) : a == b;
    };
    std::vector<AnchorName> kept;
    for (const AnchorName& anchor : anchors) {
        const bool out = std::any_of(link.excluded.begin(), link.excluded.end(), [&](const ExcludedAnchor& excluded) {
            return same(excluded.id, anchor.from) || same(excluded.id, anchor.to);
        });
        if (!out) kept.push_back(anchor);
    }
    for (const ExcludedAnchor& excluded : link.excluded) {
        const bool named = std::any_of(anchors.begin(), anchors.end(), [&](const AnchorName& anchor) {
            return same(excluded.id, anchor.from) || same(excluded.id, anchor.to);
        });
        if (!named) {
            throw LinkFileError{link.fileName, excluded.place.line, excluded.place.column,
                                "exclude names " + excluded.id + ", which is no anchor of the link"};
        }
    }
    if (kept.empty()) {
        throw LinkFileError{link.fileName, link.excluded.front().place.line, link.excluded.front().place.column,
                            "exclude leaves no anchor pair"};
    }
    return kept;
}

}  // namespace

void ReadLinkInputs(const LinkFile& link, LinkInputs& inputs) {
    inputs = LinkInputs{};
    ReadItemTable(link.from, inputs.from);
    ReadItemTable(link.to, inputs.to);
    const IdIndex fromIds = IndexIds(inputs.from, link.anchorsIgnoreCase);
    const IdIndex toIds = IndexIds(inputs.to, link.anchorsIgnoreCase);
    const std::vector<AnchorName> anchors =
        LessExcluded(link, link.anchorsGiven ? link.anchors : SharedIds(link, inputs, toIds));
    std::set<std::int32_t> usedFrom, usedTo;
    for (const AnchorName& anchor : anchors) {
        auto fault = [&](const std::string& what) {
            throw LinkFileError{anchor.file, anchor.place.line, anchor.place.column, what};
        };
        const std::int32_t from = FindId(inputs.from, fromIds, anchor.from, link.anchorsIgnoreCase, anchor.file,
                                         anchor.place, " of the FROM table");
        if (from < 0) fault("anchor " + anchor.from + " is not in the FROM table " + inputs.from.csv.fileName);
        const std::int32_t to = FindId(inputs.to, toIds, anchor.to, link.anchorsIgnoreCase, anchor.file, anchor.place,
                                       " of the TO table");
        if (to < 0) fault("anchor " + anchor.to + " is not in the TO table " + inputs.to.csv.fileName);
        if (!usedFrom.insert(from).second) fault("FROM item " + anchor.from + " is paired twice");
        if (!usedTo.insert(to).second) fault("TO item " + anchor.to + " is paired twice");
        const MixedItem& fromItem = inputs.from.items[from];
        const MixedItem& toItem = inputs.to.items[to];
        if (fromItem.model != toItem.model) {
            fault("anchors " + anchor.from + " and " + anchor.to + " have different models (" +
                  ItemModelKey(fromItem.model) + ", " + ItemModelKey(toItem.model) + "); a pair has one model");
        }
        if (CategoryCount(fromItem) != CategoryCount(toItem)) {
            fault("anchors " + anchor.from + " and " + anchor.to + " have different numbers of categories (" +
                  std::to_string(CategoryCount(fromItem)) + ", " + std::to_string(CategoryCount(toItem)) + ")");
        }
        inputs.fromIndex.push_back(from);
        inputs.toIndex.push_back(to);
        inputs.problem.fromAnchors.push_back(fromItem);
        inputs.problem.toAnchors.push_back(toItem);
    }
    if (!link.abilities.empty()) {
        inputs.abilitiesGiven = true;
        ReadAbilityTable(link.abilities, inputs.abilities);
    }
    MixedLinkProblem& problem = inputs.problem;
    // The equating's errors need every item's parameters, the link's the anchors'.
    if (!link.from.covarianceFile.empty()) {
        ReadCovarianceTable(link.from.covarianceFile, inputs.from, inputs.fromIndex, link.equateGiven,
                            inputs.fromCovariance);
        AnchorPart(inputs.fromCovariance, inputs.fromIndex, problem.fromCovariance, inputs.fromAnchorRows);
    }
    if (!link.to.covarianceFile.empty()) {
        ReadCovarianceTable(link.to.covarianceFile, inputs.to, inputs.toIndex, link.equateGiven,
                            inputs.toCovariance);
        AnchorPart(inputs.toCovariance, inputs.toIndex, problem.toCovariance, inputs.toAnchorRows);
    }
    problem.symmetric = link.symmetric;
    MakeLinkGrid(link.toScale, link.fileName, problem.toGrid);
    if (link.symmetric) MakeLinkGrid(link.fromScale, link.fileName, problem.fromGrid);
    if (link.fixAGiven) {
        problem.fixA = link.fixA;
    } else {
        problem.fixA = true;
        for (const MixedItem& item : problem.fromAnchors) {
            if (item.model != ItemModel::OnePL && item.model != ItemModel::PCM) problem.fixA = false;
        }
    }
}
