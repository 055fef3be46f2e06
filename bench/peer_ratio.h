// A console reporter that ends a benchmark program with the ratio of our time to the
// peer's, for every run whose peer ran in the same program. A rule names the part of a
// run's name that marks it as ours and the part that names its peer in its place
// ("/Manager/" and "/Mimalloc/"). Suffixes that differ between the two sides
// ("/iterations:5", "/real_time") are ignored, and with --benchmark_repetitions the
// medians are compared. The tables of interleaved rounds (interleaved.h) follow.
// Programs use it through TW_BENCHMARK_MAIN_WITH_PEERS in place of the library's main.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "interleaved.h"

struct PeerRule {
    std::string ours;                             // part of our run's name
    std::string peer;                             // what stands there in the peer's name
};

class PeerRatioReporter : public benchmark::ConsoleReporter {
public:
    // Coloured only on a terminal, as the library's own main does.
    explicit PeerRatioReporter(std::vector<PeerRule> rules)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular), rules_(std::move(rules))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const std::string key = Key(run.run_name.str());
            if (times_.count(key) == 0)
                order_.push_back(key);
            times_[key] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        bool heading = false;
        for (const std::string& ours : order_) {
            for (const PeerRule& rule : rules_) {
                const size_t at = ours.find(rule.ours);
                if (at == std::string::npos)
                    continue;
                std::string peer = ours;
                peer.replace(at, rule.ours.size(), rule.peer);
                const auto found = times_.find(peer);
                if (found == times_.end())
                    continue;
                if (!heading) {
                    std::printf("\n%-56s %10s %10s\n", "ours / peer", "real", "cpu");
                    heading = true;
                }
                const Times& a = times_[ours];
                const Times& b = found->second;
                // The peer's part without the slashes that fence it in the run's name.
                const size_t first = rule.peer.find_first_not_of('/'), last = rule.peer.find_last_not_of('/');
                const std::string peerName =
                    first == std::string::npos ? rule.peer : rule.peer.substr(first, last - first + 1);
                std::printf("%-56s %9.2fx %9.2fx\n", (ours + " / " + peerName).c_str(), a.real / b.real, a.cpu / b.cpu);
            }
        }
        // The interleaved rounds' tables: the figures to judge by.
        std::fputs(InterleavedTables().c_str(), stdout);
    }

private:
    struct Times {
        double real = 0;
        double cpu = 0;
    };

    static std::string Key(const std::string& name)
    {
        static const std::regex kSuffixes("/(iterations:[0-9]+|real_time|manual_time|repeats:[0-9]+)");
        return std::regex_replace(name, kSuffixes, "");
    }

    std::vector<PeerRule> rules_;
    std::map<std::string, Times> times_;
    std::vector<std::string> order_;
};

#define TW_BENCHMARK_MAIN_WITH_PEERS(...)                        \
    int main(int argc, char** argv)                              \
    {                                                            \
        benchmark::Initialize(&argc, argv);                      \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))  \
            return 1;                                            \
        PeerRatioReporter reporter({__VA_ARGS__});               \
        benchmark::RunSpecifiedBenchmarks(&reporter);            \
        benchmark::Shutdown();                                   \
        return 0;                                                \
    }
