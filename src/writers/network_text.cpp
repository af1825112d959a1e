// The network's text report: the network, each form onto the base with its
// anchors' standard errors, the direct links, the paths and their
// compositions, the checks, the equating through the network, the warnings.
#include <cmath>
#include <cstdio>

#include "writers/equating_tables.h"
#include "writers/network_report.h"

namespace {

// Gives a value to six decimals, or "-" where it is infinite or NaN. A tiny negative value such as
// -0.0000003 prints as "-0.000000", so that one result is replaced by "0.000000"; -0.0000007 still
// prints as "-0.000001".
std::string Number(double value) {
    if (!std::isfinite(value)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    const std::string result = text;
    return result == "-0.000000" ? "0.000000" : result;
}

// The flag decides between a number and "-", not the size of the variance. fmax lifts a variance
// that rounding has left slightly below zero to 0, so the cell reads 0.000000 instead of the "-"
// that the square root of a negative number would give.
std::string Se(const NetworkCoefficients& c, double variance) {
    return c.seDefined ? Number(std::sqrt(std::fmax(variance, 0.0))) : "-";
}

// Text that already fills the width comes back whole, never cut, so an overlong cell pushes the
// rest of its line to the right. The test also keeps width - text.size() from wrapping round,
// since both are unsigned.
std::string Right(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

void Line(std::string& out, const std::string& text = "") { out += text + "\n"; }

// text in lines of at most REPORT_WIDTH columns, the first after first, the
// others after as many blanks.
constexpr std::size_t REPORT_WIDTH = 100;
// Fills lines greedily, word by word. The caller's first part is joined to the first word with no
// blank between, so it has to bring its own gap, as "  - " does; later lines start with that many
// blanks. Empty text still writes first as a line of its own.
void Wrapped(std::string& out, const std::string& first, const std::string& text) {
    std::string line = first;
    std::size_t start = 0;
    bool empty = true;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the blank before the word: a line of 95 columns takes a word of 4 (95 + 1 + 4 =
        // 100) but not one of 5. While empty is true nothing is broken off, so a word too long for
        // any line is written past the limit instead of looping or leaving a blank line.
        if (!empty && line.size() + 1 + word.size() > REPORT_WIDTH) {
            Line(out, line);
            line = std::string(first.size(), ' ');
            empty = true;
        }
        line += (empty ? "" : " ") + word;
        empty = false;
        // Steps over the blank. After the last word end is text.size(), so start passes it and the
        // loop ends.
        start = end + 1;
    }
    Line(out, line);
}

// Joins the ids in the order the path visits its forms. The numbers index record.formIds without a
// check, so they must be valid positions there.
std::string PathWords(const NetworkRecord& record, const std::vector<std::int32_t>& forms) {
    std::string words;
    for (const std::int32_t f : forms) words += (words.empty() ? "" : " -> ") + record.formIds[f];
    return words;
}

// One form with a covariance is enough to switch the whole report to its wider layout. Header,
// rows and explanations each ask this same question, which is what keeps them in step.
bool AnyCovariance(const NetworkRecord& record) {
    for (const AnchorCovariance& covariance : record.covariances) {
        if (covariance.given) return true;
    }
    return false;
}

// The counterpart of Se for the errors from the item estimates. It looks at its own flag, so in
// one row the "est" cell can hold a number while the "anchors" cell is "-", or the reverse.
std::string EstimationSe(const NetworkCoefficients& c, double variance) {
    return c.estimationDefined ? Number(std::sqrt(std::fmax(variance, 0.0))) : "-";
}

// A and K with their SEs: from the choice of anchors alone, or (where forms
// have covariances) from the item estimates and from the anchors.
std::string CoefficientColumns(const NetworkRecord& record, const NetworkCoefficients& c) {
    if (!AnyCovariance(record)) {
        // Four columns of 11, 44 in all. CoefficientHeader repeats these widths, so a change here
        // must be made there too.
        return Right(Number(c.A), 11) + Right(Se(c, c.varA), 11) + Right(Number(c.K), 11) + Right(Se(c, c.varK), 11);
    }
    // Six columns, 11 + 10 + 10 for A and again for K, 62 in all. The estimation error stands
    // before the anchor error, in the order of the header's "est" and "anchors".
    return Right(Number(c.A), 11) + Right(EstimationSe(c, c.estimationVarA), 10) + Right(Se(c, c.varA), 10) +
           Right(Number(c.K), 11) + Right(EstimationSe(c, c.estimationVarK), 10) + Right(Se(c, c.varK), 10);
}

// Takes the same branch as CoefficientColumns for the same record. Callers must pass the width
// they use for the first cell of the rows, or the headings drift from their numbers.
std::string CoefficientHeader(const NetworkRecord& record, const std::string& first, std::size_t width) {
    if (!AnyCovariance(record)) {
        return Left(first, width) + Right("A", 11) + Right("SE(A)", 11) + Right("K", 11) + Right("SE(K)", 11);
    }
    return Left(first, width) + Right("A", 11) + Right("est", 10) + Right("anchors", 10) + Right("K", 11) +
           Right("est", 10) + Right("anchors", 10);
}

std::string TestWords(const NetworkTest& test) {
    // An undefined test gives its reason, and its statistic, degrees of freedom and p are not
    // read.
    if (!test.defined) return "no test: " + test.whyNot;
    char text[96];
    std::snprintf(text, sizeof text, "Wald chi-squared %.4f on %d df, p = %.4f", test.statistic,
                  static_cast<int>(test.df), test.p);
    return text;
}

// The width of a table's path column: the longest path in words plus a gap of 2, but at least
// least. Paths of 6 and 11 characters with a least of 6 give 13. The entries of paths are
// positions in record.paths, not form numbers.
std::size_t PathWidth(const NetworkRecord& record, const std::vector<std::int32_t>& paths, std::size_t least) {
    std::size_t width = least;
    for (const std::int32_t p : paths) width = std::max(width, PathWords(record, record.paths[p].forms).size() + 2);
    return width;
}

void NetworkSection(std::string& out, const NetworkRecord& record) {
    Line(out, "1. The network");
    Line(out);
    // The floor of 6 is "form" and its gap of 2; a longer id widens the column.
    std::size_t idWidth = 6;
    for (const std::string& id : record.formIds) idWidth = std::max(idWidth, id.size() + 2);
    Line(out, "  " + Left("form", idWidth) + Right("items", 7) + "  table");
    // formIds, formItemCounts and formFiles are read by the same index, so they must run in
    // parallel, one entry for each form.
    for (std::size_t f = 0; f < record.formIds.size(); ++f) {
        Line(out, "  " + Left(record.formIds[f], idWidth) + Right(std::to_string(record.formItemCounts[f]), 7) + "  " +
                      record.formFiles[f] + (static_cast<std::int32_t>(f) == record.base ? "  (base)" : ""));
    }
    Line(out);
    Line(out, "  Links (forms whose tables share anchors):");
    for (const NetworkEdge& edge : record.edges) {
        // Room for two ids and the " - " between them. Each id is at most idWidth - 2 long, so the
        // longest pair takes 2 * idWidth - 1 and leaves 4 blanks before the count.
        Line(out, "  " + Left(record.formIds[edge.first] + " - " + record.formIds[edge.second], 2 * idWidth + 3) +
                      Right(std::to_string(edge.anchors), 5) + " anchors" +
                      (edge.given ? "  (as [[links]] names them)" : "  (their shared ids)"));
    }
    Line(out);
}

// How each form is placed onto the base scale, in words.
std::string WayInWords(const NetworkRecord& record) {
    const std::string criterion =
        record.jointCriterion == CurveCriterion::Haebara ? "Haebara" : "Stocking-Lord";
    // The order of the cases matters: jointHaberman counts only when joint is set, average only
    // when it is not, and weighted only when average holds. These sentences state the formulas by
    // hand, so they must follow any change in how the coefficients are computed.
    return record.joint && !record.jointHaberman
                          ? "Every form at once by the sum over forms of each form's " + criterion +
                                " criterion between its items carried onto the base scale by (A_t, K_t) and the "
                                "common-scale parameters of the " + std::to_string(record.commonItems) +
                                " items in two or more forms (each the mean of its carried parameters over the "
                                "forms that hold it), on the link's grid, the base held at (1, 0); minimised from "
                                "Haberman's least squares."
                      : record.joint
                          ? "Every form at once by Haberman's least squares over the " +
                                std::to_string(record.commonItems) +
                                " items in two or more forms: log(D a_jt) = alpha_j + log A_t over the slopes "
                                "(nominal items and the fixed slopes of 1PL and PCM items take no part), then "
                                "A_t b_jt + K_t = beta_j over every location, the base held at (1, 0)."
                      : !record.average ? "Each form by one chain of direct links to the base."
                      : record.weighted
                          ? "Each form by the weighted average of its paths, A = sum u_p A_p, K likewise, the weights u_p "
                            "(adding to 1) those that minimise the trace of Var(A, K) from the item estimates."
                          : "Each form by the bisector of its paths: A = sum w_p A_p / sum w_p, K likewise, "
                            "w_p = (1 + A_p^2)^(-1/2).";
}

// Where the standard errors come from, in words.
std::string ErrorsInWords(const NetworkRecord& record) {
    std::string how;
    std::string known;
    for (std::size_t f = 0; f < record.covariances.size(); ++f) {
        // Collects the forms without a covariance. The list is used only when some other form has
        // one: if just the second of three forms lacks it, the sentence ends with that form's
        // items taken as known without error.
        if (!record.covariances[f].given) known += (known.empty() ? "" : ", ") + record.formIds[f];
    }
    if (AnyCovariance(record)) {
        how += std::string("Standard errors from the item estimates (est): the delta method ") +
               (record.joint ? std::string(record.jointHaberman ? "through the least-squares solution"
                                                              : "through the implicit function of the joint minimum") +
                                 ", each form's covariance counted once"
                             : "through every link, each form's covariance counted once however many links it "
                               "enters") +
               (known.empty() ? std::string(".") : "; the items of " + known + " taken as known without error.");
    } else {
        how += "No standard errors from the item estimates: no form has a covariance file.";
    }
    // Added in both cases, since the anchor errors do not depend on the covariances. The label
    // "(anchors)" appears only when the table has a column of that name beside "est".
    how += " From the choice of anchors" + std::string(AnyCovariance(record) ? " (anchors)" : "") +
           (record.joint ? ": the jackknife over the common items, each left out in turn."
                         : ": each link's jackknife, carried through the paths by the delta method, the links "
                           "taken as independent.");
    return how;
}

void FormsSection(std::string& out, const NetworkRecord& record) {
    Line(out, "2. Each form onto the base scale of " + record.formIds[record.base] + ": theta(" +
                  record.formIds[record.base] + ") = A theta + K");
    Line(out);
    Wrapped(out, "  ", WayInWords(record) + " " + ErrorsInWords(record));
    Line(out);
    std::size_t width = 8;
    for (const std::string& id : record.formIds) width = std::max(width, id.size() + 2);
    Line(out, "  " + CoefficientHeader(record, "form", width));
    // The results in record.forms are matched to formIds by position, base included; its row is
    // marked so that the reader knows which scale the others are carried to.
    for (std::size_t f = 0; f < record.forms.size(); ++f) {
        Line(out, "  " + Left(record.formIds[f], width) + CoefficientColumns(record, record.forms[f].coefficients) +
                      (static_cast<std::int32_t>(f) == record.base ? "  (base)" : ""));
    }
    Line(out);
    // The joint way places the forms without paths, so the list below would have nothing to show.
    if (record.joint) return;
    Line(out, std::string("  Each form's ") + (record.average ? "paths (with their weights):" : "path:"));
    for (std::size_t f = 0; f < record.forms.size(); ++f) {
        if (static_cast<std::int32_t>(f) == record.base) continue;
        const NetworkFormResult& form = record.forms[f];
        std::string paths;
        for (std::size_t i = 0; i < form.paths.size(); ++i) {
            paths += (paths.empty() ? "" : "; ") + PathWords(record, record.paths[form.paths[i]].forms);
            // A weight is written only where several paths share the form, since a single path
            // needs none. weights runs in parallel with form.paths, so a form with two paths might
            // read "(0.6000)" after one and "(0.4000)" after the other.
            if (form.paths.size() > 1) {
                char weight[32];
                std::snprintf(weight, sizeof weight, " (%.4f)", form.weights[i]);
                paths += weight;
            }
        }
        // The padded id serves as the first part, so a long list of paths continues under its own
        // column and not under the id.
        Wrapped(out, "  " + Left(record.formIds[f], width), paths);
    }
    Line(out);
}

void LinksSection(std::string& out, const NetworkRecord& record) {
    Line(out, "3. The direct links (each a two-test link of the first form onto the second's scale)");
    Line(out);
    // Besides telling the reader why the table is absent, this return protects
    // record.links.front() further down, which needs at least one link.
    if (record.links.empty()) {
        Line(out, "  None: the joint way takes every form at once.");
        Line(out);
        return;
    }
    std::size_t width = 10;
    for (const NetworkLink& link : record.links) {
        // The 8 is " onto " (6) and a gap of 2: ids of 3 and 4 characters need 3 + 4 + 8 = 15.
        width = std::max(width, record.formIds[link.from].size() + record.formIds[link.to].size() + 8);
    }
    // Mean/sigma beside them where the line has room (no errors from the estimates).
    const bool moments = !AnyCovariance(record);
    // The two moment headings depend on the same flag as the cells in the loop below. With the
    // wider error columns a row would take 2 + 62 + 8 + 25 = 97 columns before the link's name,
    // which has at least 10 more.
    Line(out, "  " + CoefficientHeader(record, "link", width) + Right("pairs", 8) +
                  (moments ? Right("mean/sigma A", 14) + Right("K", 11) : ""));
    for (const NetworkLink& link : record.links) {
        const MethodResult& meanSigma = Method(link.record, LinkMethod::MeanSigma);
        std::string line = "  " + Left(record.formIds[link.from] + " onto " + record.formIds[link.to], width) +
                           CoefficientColumns(record, link.direct) +
                           Right(std::to_string(link.record.pairs.size()), 8);
        if (moments) {
            // Mean/sigma can fail for a link whose main method succeeded; its cells then show "-"
            // and the estimate is not read.
            line += Right(meanSigma.defined ? Number(meanSigma.estimate.A) : "-", 14) +
                    Right(meanSigma.defined ? Number(meanSigma.estimate.K) : "-", 11);
        }
        Line(out, line);
    }
    // The first link's setting speaks for the whole table, so the sentence below holds only while
    // every link is made with the same criterion and symmetry.
    const LinkSetting& setting = record.links.front().record.setting;
    Line(out);
    Line(out, std::string("  A and K by ") + LinkMethodName(setting.criterion) +
                  (setting.symmetric ? ", symmetric" : ", one way") + "; the JSON report holds each link's whole record.");
    Line(out);
}

void PathsSection(std::string& out, const NetworkRecord& record) {
    // With A' = 1.1 and K' = 0.2 from the steps before, a step of A_s = 0.9 and K_s = 0.1 gives A
    // = 0.99 and K = 0.9 * 0.2 + 0.1 = 0.28. The order of the steps matters for K.
    Line(out, "4. The paths and their compositions (each step s: A = A_s A', K = A_s K' + K_s, from the steps before)");
    Line(out);
    if (record.paths.empty()) {
        Line(out, "  None: the joint way takes every form at once.");
        Line(out);
        return;
    }
    std::vector<std::int32_t> all;
    // PathWidth takes positions, so the whole table is measured by listing each one.
    for (std::size_t p = 0; p < record.paths.size(); ++p) all.push_back(static_cast<std::int32_t>(p));
    const std::size_t width = PathWidth(record, all, 6);
    Line(out, "  " + CoefficientHeader(record, "path", width));
    for (const NetworkPath& path : record.paths) {
        Line(out, "  " + Left(PathWords(record, path.forms), width) + CoefficientColumns(record, path.coefficients));
    }
    Line(out);
}

void ChecksSection(std::string& out, const NetworkRecord& record) {
    Line(out, "5. Checks of the network");
    Line(out);
    // Tests joint itself, where the two sections before test for empty lists, because a network
    // with paths may still have no closed ones and is then reported further down.
    if (record.joint) {
        Line(out, "  None: the joint way has no paths to close or to compare.");
        Line(out);
        return;
    }
    Wrapped(out, "  ",
            AnyCovariance(record)
                ? "Each check is tested by the Wald statistic on the covariance from the item estimates, on "
                  "chi-squared (a closed path: (A - 1, K) against 0, 2 df; a form's paths: their differences from "
                  "the first, 2 df for each further path)."
                : "No test is made: no form has a covariance of its item estimates. The coefficients stand side "
                  "by side with their standard errors from the choice of anchors.");
    Line(out);
    if (record.cycles.empty()) {
        Line(out, "  Closed paths: none (no form is reached from the base by two links that meet again).");
    } else {
        std::vector<std::int32_t> paths;
        // A cycle holds only the position of its path; forms and coefficients are read from
        // record.paths, for the width here and for the rows below.
        for (const NetworkCycle& cycle : record.cycles) paths.push_back(cycle.path);
        const std::size_t width = PathWidth(record, paths, 6);
        Line(out, "  Closed paths against the identity (A = 1, K = 0):");
        Line(out, "  " + CoefficientHeader(record, "path", width) + Right("A - 1", 11));
        for (const NetworkCycle& cycle : record.cycles) {
            const NetworkPath& path = record.paths[cycle.path];
            // A path that returns to its start should change nothing, so A - 1 shows the misfit
            // directly: A = 1.02 gives 0.020000. K needs no such column, as it is already compared
            // with 0.
            Line(out, "  " + Left(PathWords(record, path.forms), width) + CoefficientColumns(record, path.coefficients) +
                          Right(Number(path.coefficients.A - 1.0), 11));
            // The test stands on a line of its own, indented to the end of the path column.
            // Without covariances it is left out, as the opening paragraph of the section has
            // already said that no test is made.
            if (AnyCovariance(record)) Line(out, "  " + std::string(width, ' ') + TestWords(cycle.test));
        }
        if (record.moreCycles) Line(out, "  (the network has more closed paths than the " + std::to_string(MAX_CYCLES) + " shown)");
    }
    Line(out);
    // Set by the first form that qualifies. It keeps the heading from being repeated for later
    // forms, and if it is still false after the loop the "none" line is written instead.
    bool any = false;
    for (std::size_t f = 0; f < record.forms.size(); ++f) {
        const NetworkFormResult& form = record.forms[f];
        if (form.comparedPaths.size() < 2) continue;
        if (!any) Line(out, "  Forms reached by two or more paths, the paths side by side:");
        any = true;
        // Measured anew for each form, so the small tables may differ in width from one another.
        const std::size_t width = PathWidth(record, form.comparedPaths, 6);
        Line(out, "  " + CoefficientHeader(record, record.formIds[f], width));
        for (const std::int32_t p : form.comparedPaths) {
            Line(out, "  " + Left(PathWords(record, record.paths[p].forms), width) +
                          CoefficientColumns(record, record.paths[p].coefficients));
        }
        if (form.morePaths) Line(out, "  (the form has more paths than the " + std::to_string(MAX_FORM_PATHS) + " shown)");
        if (AnyCovariance(record)) Line(out, "  " + std::string(width, ' ') + TestWords(form.drift));
    }
    if (!any) Line(out, "  Forms reached by two or more paths: none.");
    Line(out);
}

}  // namespace

// Builds the report in one string, each section appending to it in turn. The section numbers are
// fixed in the headings, so moving or adding a section means renumbering by hand.
std::string NetworkText(const NetworkRecord& record) {
    std::string out;
    Line(out, record.title);
    // joint is tested before average, as in WayInWords, so a joint network is named so whatever
    // average says.
    Line(out, record.programName + " " + record.programVersion + ", network of " + std::to_string(record.formIds.size()) +
                  " forms (" + (record.joint ? "joint" : record.average ? "average" : "chain") + ") from " + record.fileName);
    Line(out);
    NetworkSection(out, record);
    FormsSection(out, record);
    LinksSection(out, record);
    PathsSection(out, record);
    ChecksSection(out, record);
    // Follows the five sections above, which are written for every network even when they have
    // nothing to list.
    const std::int32_t section = 6;
    // equateFrom and equateTo index formIds, and they are read only under this flag.
    if (record.equatingPresent) {
        out += EquatingReportSection(record.equating, section);
        Line(out);
        Wrapped(out, "  ",
                "FROM is form " + record.formIds[record.equateFrom] + ", TO is form " + record.formIds[record.equateTo] +
                    ": " + record.formIds[record.equateFrom] + " onto " + record.formIds[record.equateTo] +
                    " by A = " + Number(record.equateA) + ", K = " + Number(record.equateK) +
                    ", both forms' coefficients onto the base composed.");
        Line(out);
    }
    // The heading is written even with no warnings, so that a reader can tell "none" from a report
    // cut short.
    Line(out, "Warnings:" + std::string(record.warnings.empty() ? " none." : ""));
    for (const std::string& warning : record.warnings) Wrapped(out, "  - ", warning);
    return out;
}
