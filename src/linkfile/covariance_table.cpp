// The covariance file of a test's item estimates: its names matched to the
// item table's parameters, its matrix checked (square, symmetric, variances of
// at least 0, positive semi-definite), the anchors' part kept.
#include "linkfile/covariance_table.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// One of the engine's parameters of an item and how much it moves with a
// file's parameter.
struct Effect {
    ItemParameter which = ItemParameter::Slope;
    std::int32_t index = 0;
    double derivative = 1.0;
};

// One parameter of an item as a covariance file names it, its effects on the
// engine's parameters (their derivatives in it), and whether a calibration
// may have held it fixed (then it may be left out).
struct NamedParameter {
    std::string name;
    std::vector<Effect> effects;
    bool mayBeFixed = false;
};

// The parameters of an item in the IRT layout, each the engine's own: a, b, c;
// a, b1 ... bk; a1 ... am, c1 ... cm.
std::vector<NamedParameter> IrtParameters(const MixedItem& item, bool impliedSlope) {
    std::vector<NamedParameter> parameters;
    const bool commonSlope = item.model == ItemModel::OnePL || item.model == ItemModel::PCM;
    const auto own = [](ItemParameter which, std::size_t index) {
        return std::vector<Effect>{{which, static_cast<std::int32_t>(index), 1.0}};
    };
    if (item.model == ItemModel::NRM) {
        for (std::size_t h = 0; h < item.slopes.size(); ++h) {
            parameters.push_back({"a" + std::to_string(h + 1), own(ItemParameter::CategorySlope, h), item.slopes[h] == 0.0});
        }
        for (std::size_t h = 0; h < item.intercepts.size(); ++h) {
            parameters.push_back(
                {"c" + std::to_string(h + 1), own(ItemParameter::CategoryIntercept, h), item.intercepts[h] == 0.0});
        }
        return parameters;
    }
    if (!(commonSlope && impliedSlope)) parameters.push_back({"a", own(ItemParameter::Slope, 0), commonSlope});
    if (IsDichotomous(item.model)) {
        parameters.push_back({"b", own(ItemParameter::Location, 0), false});
        if (item.model == ItemModel::ThreePL) parameters.push_back({"c", own(ItemParameter::Asymptote, 0), item.c == 0.0});
        return parameters;
    }
    for (std::size_t k = 0; k < item.b.size(); ++k) {
        parameters.push_back({"b" + std::to_string(k + 1), own(ItemParameter::Location, k), false});
    }
    return parameters;
}

// The parameters of row r's item in the slope-intercept layout, as mirt
// estimates them, with the derivatives of the engine's parameters in them:
//   dichotomous a1, d, g (g on the logit scale): a = a1, b = -d / a1, c = g, so
//     da/da1 = 1, db/da1 = -b / a1, db/dd = -1 / a1, dc/dlogit(g) = c (1 - c);
//   graded a1, d1 ... dk: b_k = -d_k / a1;
//   partial credit a1, d0 ... dm (ak_k = k fixed): the step
//     b_k = -(d_k - d_(k-1)) / a1 moves by -1 / a1 with d_k, by 1 / a1 with
//     d_(k-1);
//   nominal a1, ak0 ... akm, d0 ... dm: a_k = D a1 ak_k, c_k = D d_k.
std::vector<NamedParameter> SlopeInterceptParameters(const ItemTable& table, std::size_t r) {
    const MixedItem& item = table.items[r];
    const bool impliedSlope = table.impliedSlope[r];
    const double a1 = item.a;
    std::vector<NamedParameter> parameters;
    const auto cell = [&](std::int32_t column) {
        double value = 0.0;
        CellNumber(table.csv, r + 1, column, value);
        return value;
    };
    if (item.model == ItemModel::NRM) {
        const std::size_t m = item.slopes.size();
        std::vector<double> scores(m);
        for (std::size_t k = 0; k < m; ++k) scores[k] = cell(table.nominalSlopeColumns[k]);
        const double slope = cell(table.slopeColumn);
        NamedParameter a{"a1", {}, false};
        for (std::size_t k = 0; k < m; ++k) {
            a.effects.push_back({ItemParameter::CategorySlope, static_cast<std::int32_t>(k), item.D * scores[k]});
        }
        parameters.push_back(a);
        for (std::size_t k = 0; k < m; ++k) {
            // mirt holds ak0 = 0 and the last score at m - 1.
            parameters.push_back({"ak" + std::to_string(k),
                                  {{ItemParameter::CategorySlope, static_cast<std::int32_t>(k), item.D * slope}},
                                  k == 0 || k + 1 == m});
        }
        for (std::size_t k = 0; k < m; ++k) {
            parameters.push_back({"d" + std::to_string(k),
                                  {{ItemParameter::CategoryIntercept, static_cast<std::int32_t>(k), item.D}},
                                  cell(table.nominalInterceptColumns[k]) == 0.0});
        }
        return parameters;
    }
    const bool commonSlope = item.model == ItemModel::OnePL || item.model == ItemModel::PCM;
    if (!(commonSlope && impliedSlope)) {
        NamedParameter a{"a1", {{ItemParameter::Slope, 0, 1.0}}, commonSlope};
        for (std::size_t k = 0; k < item.b.size(); ++k) {
            a.effects.push_back({ItemParameter::Location, static_cast<std::int32_t>(k), -item.b[k] / a1});
        }
        parameters.push_back(a);
    }
    if (IsDichotomous(item.model)) {
        parameters.push_back({"d", {{ItemParameter::Location, 0, -1.0 / a1}}, false});
        if (item.model == ItemModel::ThreePL) {
            parameters.push_back({"g", {{ItemParameter::Asymptote, 0, item.c * (1.0 - item.c)}}, item.c == 0.0});
        }
        return parameters;
    }
    if (item.model == ItemModel::GRM) {
        for (std::size_t k = 0; k < item.b.size(); ++k) {
            parameters.push_back(
                {"d" + std::to_string(k + 1), {{ItemParameter::Location, static_cast<std::int32_t>(k), -1.0 / a1}}, false});
        }
        return parameters;
    }
    const std::size_t m = item.b.size() + 1;
    for (std::size_t k = 0; k < m; ++k) {
        NamedParameter d{"d" + std::to_string(k), {}, cell(table.nominalInterceptColumns[k]) == 0.0 && k == 0};
        if (k > 0) d.effects.push_back({ItemParameter::Location, static_cast<std::int32_t>(k - 1), -1.0 / a1});
        if (k + 1 < m) d.effects.push_back({ItemParameter::Location, static_cast<std::int32_t>(k), 1.0 / a1});
        parameters.push_back(d);
    }
    return parameters;
}

// The parameters of the table's item r in its layout.
std::vector<NamedParameter> ParametersOf(const ItemTable& table, std::size_t r) {
    return table.layout == ParameterLayout::SlopeIntercept ? SlopeInterceptParameters(table, r)
                                                           : IrtParameters(table.items[r], table.impliedSlope[r]);
}

std::string NameList(const std::vector<NamedParameter>& parameters) {
    std::string list;
    for (const NamedParameter& parameter : parameters) list += (list.empty() ? "" : ", ") + parameter.name;
    return list;
}

// A name of the file: the item (its row in the table) and its parameter.
struct FileParameter {
    std::int32_t item = 0;
    NamedParameter parameter;
};

[[noreturn]] void Refuse(const CsvRows& csv, std::size_t row, std::size_t column, const std::string& what) {
    throw LinkFileError{csv.fileName, csv.line[row], static_cast<std::int64_t>(column) + 1, what};
}

// The header's names as parameters of the table's items (Out: named).
void ReadNames(const CsvRows& csv, const ItemTable& table, std::vector<FileParameter>& named) {
    std::map<std::string, std::int32_t> itemOf;
    for (std::size_t i = 0; i < table.items.size(); ++i) itemOf[table.items[i].id] = static_cast<std::int32_t>(i);
    std::map<std::string, std::size_t> seen;
    const std::vector<std::string>& header = csv.rows[0];
    for (std::size_t column = 1; column < header.size(); ++column) {
        const std::string& name = header[column];
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
            Refuse(csv, 0, column, "'" + name + "' is not a parameter name: each is ITEM.PARAM (as I01.a), ITEM an id "
                                   "of " + table.csv.fileName + " and PARAM one of its parameters");
        }
        const std::string id = name.substr(0, dot);
        const std::string what = name.substr(dot + 1);
        const auto item = itemOf.find(id);
        if (item == itemOf.end()) {
            Refuse(csv, 0, column, "'" + name + "' names item " + id + ", which is not in " + table.csv.fileName);
        }
        const MixedItem& mixed = table.items[static_cast<std::size_t>(item->second)];
        const std::vector<NamedParameter> parameters = ParametersOf(table, static_cast<std::size_t>(item->second));
        const auto parameter = std::find_if(parameters.begin(), parameters.end(),
                                            [&](const NamedParameter& p) { return p.name == what; });
        if (parameter == parameters.end()) {
            Refuse(csv, 0, column, "'" + name + "': item " + id + " is a " + ItemModelKey(mixed.model) + " item of " +
                                   table.csv.fileName + ", whose estimated parameters are " + NameList(parameters));
        }
        if (!seen.emplace(name, column).second) {
            Refuse(csv, 0, column, "'" + name + "' is named twice in the header (also column " +
                                   std::to_string(seen[name] + 1) + ")");
        }
        named.push_back({item->second, *parameter});
    }
}

// The matrix (Out: sigma, row-major) from the rows under the header, each
// named as the header names its column.
void ReadMatrix(const CsvRows& csv, std::vector<double>& sigma) {
    const std::vector<std::string>& header = csv.rows[0];
    const std::size_t n = header.size() - 1;
    if (csv.rows.size() - 1 != n) {
        const std::size_t row = std::min(csv.rows.size() - 1, n + 1);
        Refuse(csv, row, 0, "the matrix is not square: the header names " + std::to_string(n) +
                            " parameters and there are " + std::to_string(csv.rows.size() - 1) +
                            " rows (one row per parameter, in the header's order)");
    }
    sigma.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<std::string>& row = csv.rows[i + 1];
        if (row.size() != n + 1) {
            Refuse(csv, i + 1, std::min(row.size(), n + 1) - 1,
                   "the row has " + std::to_string(row.size()) + " cells and the header " + std::to_string(n + 1) +
                       ": the matrix is not square");
        }
        if (row[0] != header[i + 1]) {
            Refuse(csv, i + 1, 0, "the row is named '" + row[0] + "' where the header's column " +
                                  std::to_string(i + 2) + " is '" + header[i + 1] +
                                  "': the rows name the parameters in the header's order");
        }
        for (std::size_t j = 0; j < n; ++j) {
            double value = 0.0;
            if (!CellNumber(csv, i + 1, static_cast<std::int32_t>(j + 1), value)) {
                Refuse(csv, i + 1, j + 1, "the covariance of " + row[0] + " and " + header[j + 1] +
                                          " is empty: every cell of the matrix is a number");
            }
            sigma[i * n + j] = value;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (sigma[i * n + i] < 0.0) {
            Refuse(csv, i + 1, i + 1, "the variance of " + header[i + 1] + " is " + RoundTripDecimal(sigma[i * n + i]) +
                                      ": a variance is at least 0");
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const double bound = COVARIANCE_SYMMETRY * std::sqrt(sigma[i * n + i] * sigma[j * n + j]);
            if (std::fabs(sigma[i * n + j] - sigma[j * n + i]) > bound) {
                Refuse(csv, i + 1, j + 1, "the matrix is not symmetric: the covariance of " + header[i + 1] + " and " +
                                          header[j + 1] + " is " + RoundTripDecimal(sigma[i * n + j]) +
                                          " here and " + RoundTripDecimal(sigma[j * n + i]) + " at line " +
                                          std::to_string(csv.line[j + 1]) + ", column " + std::to_string(i + 2));
            }
        }
    }
    using Matrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    const Eigen::Map<const Matrix> matrix(sigma.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
    // The lower triangle, as it was checked against the upper one.
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(Eigen::MatrixXd(matrix), Eigen::EigenvaluesOnly);
    if (solver.info() != Eigen::Success) Refuse(csv, 0, 0, "the matrix's eigenvalues cannot be computed");
    const Eigen::VectorXd& eigenvalues = solver.eigenvalues();   // ascending
    const double largest = std::max(std::fabs(eigenvalues(0)), std::fabs(eigenvalues(eigenvalues.size() - 1)));
    if (eigenvalues(0) < -COVARIANCE_DEFINITENESS * static_cast<double>(n) * largest) {
        Refuse(csv, 0, 0, "the matrix is not positive semi-definite: its most negative eigenvalue is " +
                          RoundTripDecimal(eigenvalues(0)) + " (a covariance matrix has none below 0)");
    }
}

// Refuses a file in which an estimated parameter of a required item (the
// anchors, or every item) is missing.
void RequireEveryParameter(const CsvRows& csv, const ItemTable& table, const std::vector<FileParameter>& named,
                           const std::vector<std::int32_t>& anchorIndex, bool everyItem) {
    std::vector<std::int32_t> required = anchorIndex;
    if (everyItem) {
        required.resize(table.items.size());
        for (std::size_t i = 0; i < required.size(); ++i) required[i] = static_cast<std::int32_t>(i);
    }
    for (const std::int32_t item : required) {
        const MixedItem& mixed = table.items[static_cast<std::size_t>(item)];
        for (const NamedParameter& parameter : ParametersOf(table, static_cast<std::size_t>(item))) {
            const bool found = std::any_of(named.begin(), named.end(), [&](const FileParameter& f) {
                return f.item == item && f.parameter.name == parameter.name;
            });
            if (!found && !parameter.mayBeFixed) {
                Refuse(csv, 0, 0, (everyItem ? "item " : "anchor ") + mixed.id + " has no " + mixed.id + "." +
                                  parameter.name + ": every estimated parameter of " +
                                  (everyItem ? "an item (the equating uses them all)" : "an anchor") +
                                  " is in the matrix (only one held fixed in the calibration is left out)");
            }
        }
    }
}

// The covariance (Out) of the engine's parameters that the file's move, from
// the file's matrix sigma over its parameters named.
void CarryOntoEngineParameters(const ItemTable& table, const std::vector<FileParameter>& named,
                               const std::vector<double>& sigma, AnchorCovariance& covariance) {
    // The engine's parameters that the file's move, in the order of the items
    // and of their parameters (a, b..., c, the nominal slopes and intercepts),
    // and G, their derivatives in the file's: Sigma = G Sigma_file G'.
    const std::size_t n = named.size();
    std::vector<std::vector<std::pair<std::size_t, double>>> columns(n);   // per file parameter: (engine row, dG)
    const ItemParameter kinds[] = {ItemParameter::Slope, ItemParameter::Location, ItemParameter::Asymptote,
                                   ItemParameter::CategorySlope, ItemParameter::CategoryIntercept};
    for (std::size_t i = 0; i < table.items.size(); ++i) {
        std::vector<std::pair<std::size_t, const NamedParameter*>> ofItem;
        for (std::size_t f = 0; f < n; ++f) {
            if (named[f].item == static_cast<std::int32_t>(i)) ofItem.push_back({f, &named[f].parameter});
        }
        if (ofItem.empty()) continue;
        const MixedItem& item = table.items[i];
        const std::size_t count = std::max({item.b.size(), item.slopes.size(), std::size_t{1}});
        for (const ItemParameter kind : kinds) {
            for (std::size_t index = 0; index < count; ++index) {
                bool moved = false;
                for (const auto& [f, parameter] : ofItem) {
                    for (const Effect& effect : parameter->effects) {
                        if (effect.which != kind || effect.index != static_cast<std::int32_t>(index)) continue;
                        if (!moved) {
                            covariance.parameters.push_back({static_cast<std::int32_t>(i), kind,
                                                             static_cast<std::int32_t>(index)});
                            moved = true;
                        }
                        columns[f].push_back({covariance.parameters.size() - 1, effect.derivative});
                    }
                }
            }
        }
    }
    const std::size_t engine = covariance.parameters.size();
    Eigen::MatrixXd G = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(engine), static_cast<Eigen::Index>(n));
    for (std::size_t f = 0; f < n; ++f) {
        for (const auto& [row, derivative] : columns[f]) G(static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(f)) += derivative;
    }
    using Matrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    const Eigen::Map<const Matrix> file(sigma.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
    const Matrix carried = G * file * G.transpose();
    covariance.given = true;
    covariance.matrix.assign(carried.data(), carried.data() + carried.size());
}

}  // namespace

void ReadCovarianceTable(const std::string& fileName, const ItemTable& table,
                         const std::vector<std::int32_t>& anchorIndex, bool everyItem, AnchorCovariance& covariance) {
    covariance = AnchorCovariance{};
    CsvRows csv;
    ReadCsvRows(fileName, csv);
    if (csv.rows[0].size() < 2) {
        Refuse(csv, 0, 0, "the header names no parameter: a covariance file's header is an empty cell and the "
                          "names ITEM.PARAM");
    }
    std::vector<FileParameter> named;
    ReadNames(csv, table, named);
    std::vector<double> sigma;
    ReadMatrix(csv, sigma);
    RequireEveryParameter(csv, table, named, anchorIndex, everyItem);
    CarryOntoEngineParameters(table, named, sigma, covariance);
}
