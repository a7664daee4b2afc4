// A console reporter that keeps the mean real time of each benchmark, so a
// program can print the ratio of our time to a peer library's at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::pair<double, int>> times;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                auto &t = times[r.run_name.function_name];
                t.first += r.GetAdjustedRealTime();
                t.second += 1;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    double mean(const std::string &name) const {
        auto it = times.find(name);
        return it == times.end() || it->second.second == 0 ? 0 : it->second.first / it->second.second;
    }
};
