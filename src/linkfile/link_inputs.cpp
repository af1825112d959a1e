// The inputs of a link file made one problem: both item tables, the anchors
// paired by id, the grids of both scales.
#include <map>
#include <set>

#include "linkfile/covariance_table.h"
#include "linkfile/link_file.h"

namespace {

std::map<std::string, std::int32_t> IdIndex(const ItemTable& table) {
    std::map<std::string, std::int32_t> index;
    for (std::size_t i = 0; i < table.items.size(); ++i) index[table.items[i].id] = static_cast<std::int32_t>(i);
    return index;
}

}  // namespace

void ReadLinkInputs(const LinkFile& link, LinkInputs& inputs) {
    inputs = LinkInputs{};
    ReadItemTable(link.from, inputs.from);
    ReadItemTable(link.to, inputs.to);
    const std::map<std::string, std::int32_t> fromIds = IdIndex(inputs.from);
    const std::map<std::string, std::int32_t> toIds = IdIndex(inputs.to);
    std::vector<AnchorName> anchors = link.anchors;
    if (!link.anchorsGiven) {
        for (std::size_t i = 0; i < inputs.from.items.size(); ++i) {
            const std::string& id = inputs.from.items[i].id;
            if (toIds.count(id) == 0) continue;
            anchors.push_back(AnchorName{id, id, inputs.from.csv.fileName,
                                         SourcePlace{inputs.from.csv.line[i + 1], inputs.from.idColumn + 1}});
        }
        if (anchors.empty()) {
            throw LinkFileError{link.fileName, 0, 0,
                                "no item id is in both tables; name the anchor pairs in [anchors]"};
        }
    }
    std::set<std::string> usedFrom, usedTo;
    for (const AnchorName& anchor : anchors) {
        auto fault = [&](const std::string& what) {
            throw LinkFileError{anchor.file, anchor.place.line, anchor.place.column, what};
        };
        const auto from = fromIds.find(anchor.from);
        if (from == fromIds.end()) fault("anchor " + anchor.from + " is not in the FROM table " + inputs.from.csv.fileName);
        const auto to = toIds.find(anchor.to);
        if (to == toIds.end()) fault("anchor " + anchor.to + " is not in the TO table " + inputs.to.csv.fileName);
        if (!usedFrom.insert(anchor.from).second) fault("FROM item " + anchor.from + " is paired twice");
        if (!usedTo.insert(anchor.to).second) fault("TO item " + anchor.to + " is paired twice");
        const MixedItem& fromItem = inputs.from.items[from->second];
        const MixedItem& toItem = inputs.to.items[to->second];
        if (fromItem.model != toItem.model) {
            fault("anchors " + anchor.from + " and " + anchor.to + " have different models (" +
                  ModelName(fromItem.model) + ", " + ModelName(toItem.model) + "); a pair has one model");
        }
        if (CategoryCount(fromItem) != CategoryCount(toItem)) {
            fault("anchors " + anchor.from + " and " + anchor.to + " have different numbers of categories (" +
                  std::to_string(CategoryCount(fromItem)) + ", " + std::to_string(CategoryCount(toItem)) + ")");
        }
        inputs.fromIndex.push_back(from->second);
        inputs.toIndex.push_back(to->second);
        inputs.problem.fromAnchors.push_back(fromItem);
        inputs.problem.toAnchors.push_back(toItem);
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
