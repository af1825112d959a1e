// A console reporter that also keeps each benchmark's CPU time in microseconds
// (the median when repetitions are asked for), for a summary after the runs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            const double microseconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
            if (run.run_type == Run::RT_Iteration && !medianSeen_.count(name)) {
                microseconds_[name] = microseconds;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                microseconds_[name] = microseconds;
                medianSeen_[name] = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

protected:
    // The time of the benchmark name, 0 when it did not run.
    double Microseconds(const std::string& name) const {
        const auto found = microseconds_.find(name);
        return found == microseconds_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> microseconds_;
    std::map<std::string, bool> medianSeen_;
};
