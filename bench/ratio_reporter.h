// A console reporter that keeps the mean real time of each benchmark, so a
// program can print the ratio of our time to a peer library's at the end.
//
// row() prints one line of the summary table that scripts/bench gathers
// from every benchmark program: the work, our time, the peer and its time,
// and the ratio (below 1 = Quenderlux faster). Given several peers of equal
// or better quality, the row takes the fastest of them. Row times are the
// process's CPU time per call: every benchmark runs on one thread, and on a
// shared machine the wall time also counts the time other programs held
// the core.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::pair<double, int>> times;     // in the benchmark's own unit
    std::map<std::string, std::pair<double, int>> seconds;   // CPU time per iteration
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                auto &t = times[r.run_name.function_name];
                t.first += r.GetAdjustedRealTime();
                t.second += 1;
                auto &s = seconds[r.run_name.function_name];
                s.first += r.iterations > 0 ? r.cpu_accumulated_time / static_cast<double>(r.iterations) : 0;
                s.second += 1;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    double mean(const std::string &name) const {
        auto it = times.find(name);
        return it == times.end() || it->second.second == 0 ? 0 : it->second.first / it->second.second;
    }
    // Mean CPU time per iteration in milliseconds (0 when the benchmark did not run).
    double ms(const std::string &name) const {
        auto it = seconds.find(name);
        return it == seconds.end() || it->second.second == 0 ? 0 : 1e3 * it->second.first / it->second.second;
    }
    // One table row against the fastest of the peers (label, benchmark name).
    void row(const std::string &work, const std::string &ours,
             std::initializer_list<std::pair<const char *, std::string>> peers) const {
        const double q = ms(ours);
        const char *best = nullptr;
        double p = 0;
        for (const auto &[label, name] : peers) {
            const double t = ms(name);
            if (t > 0 && (best == nullptr || t < p)) best = label, p = t;
        }
        if (q <= 0 || best == nullptr) return;
        std::printf("@row\t%s\t%.2f\t%s\t%.2f\t%.2f\n", work.c_str(), q, best, p, q / p);
    }
    void row(const std::string &work, const std::string &ours, const char *peer, const std::string &peerName) const {
        row(work, ours, {{peer, peerName}});
    }
    // A row whose times were measured outside the reporter (milliseconds).
    static void rowOf(const std::string &work, double oursMs, const char *peer, double peerMs) {
        if (oursMs > 0 && peerMs > 0)
            std::printf("@row\t%s\t%.2f\t%s\t%.2f\t%.2f\n", work.c_str(), oursMs, peer, peerMs, oursMs / peerMs);
    }
};
