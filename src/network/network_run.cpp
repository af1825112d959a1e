// A network file in, its record out.
#include "network/network_run.h"

#include "linkfile/equating_request.h"

bool RunNetworkFile(const std::string& fileName, NetworkRun& run, const NetworkRunSteps& steps) {
    ReadNetworkFile(fileName, run.network);
    ReadNetworkInputs(run.network, run.inputs);
    if (steps.beforeLinks) steps.beforeLinks(run.network, run.inputs);
    if (!AnalyseNetwork(run.network, run.inputs, run.record, run.whyNot)) return false;
    // Every carried parameter and population point must be a number.
    for (std::size_t f = 0; f < run.inputs.tables.size(); ++f) {
        const NetworkCoefficients& c = run.record.forms[f].coefficients;
        CheckCarriedItems(run.inputs.tables[f], c.A, c.K);
    }
    if (run.record.equatingPresent) CheckCarriedPopulation(run.network.equate, run.record.equateA, run.record.equateK);
    EquateThroughNetwork(run.network, run.inputs, run.record);
    return true;
}
