// Several peers' runs timed in rounds, interleaved: each round runs every peer in turn
// (ours, plain, LuaJIT, ours, ...) a few times, so that a neighbour's load on a shared
// machine falls on all of them alike instead of on whichever ran while it lasted. Each
// row's figure is the median of its rounds (each round's figure the mean of its runs),
// beside the fastest and slowest round and the spread between them; the ratios are the
// medians'. The table goes out after the benchmark's own lines (PeerRatioReporter prints
// it), with the load average the rounds began at.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The tables made so far in this program, printed by the reporter at the end.
inline std::string& InterleavedTables()
{
    static std::string tables;
    return tables;
}

class Interleaved {
public:
    // One run of a peer, timed by itself: its time, in the table's unit. Untimed work
    // around it (a collection, a drawn frame before it) stays out of the figure.
    using Run = std::function<double()>;

    Interleaved(std::string title, std::string unit) : m_title(std::move(title)), m_unit(std::move(unit)) {}

    void Peer(const std::string& row, Run run)
    {
        m_peers.push_back({row, std::move(run)});
        RowOf(row);
    }
    // Within a peer's run: another figure of that run, as a row of its own (the driver's
    // share of a drawn frame).
    void Also(const std::string& row, double value) { Add(RowOf(row), value); }

    // rounds of runsPerRound runs of each peer in turn.
    void Go(int rounds, int runsPerRound)
    {
        m_load = LoadAverage();
        m_rounds = rounds;
        m_runs = runsPerRound;
        for (int r = 0; r < rounds; ++r) {
            for (Row& row : m_rows) row.sum = 0, row.count = 0;
            for (const PeerRun& peer : m_peers)
                for (int i = 0; i < runsPerRound; ++i) {
                    const double value = peer.run();   // first: a run may add a row
                    Add(RowOf(peer.row), value);
                }
            for (Row& row : m_rows)
                if (row.count > 0) row.rounds.push_back(row.sum / double(row.count));
        }
    }

    double Median(const std::string& row) const
    {
        const Row* found = Find(row);
        return found == nullptr ? 0 : Quantile(found->rounds, 0.5);
    }

    // Each row's median as a counter, the ratios of the medians of ours to each peer's
    // likewise ("<ours>_to_<peer>"), and the table for the end of the program.
    void Report(benchmark::State& state, const std::vector<std::pair<std::string, std::string>>& ratios) const
    {
        std::string text;
        char line[160];
        std::snprintf(line, sizeof line, "\n%s: %d rounds of %d runs of each peer, interleaved; load average %.2f at the start\n",
                      m_title.c_str(), m_rounds, m_runs, m_load);
        text += line;
        std::snprintf(line, sizeof line, "%-38s %10s %10s %10s %8s\n", ("row (" + m_unit + ")").c_str(), "median",
                      "fastest", "slowest", "spread");
        text += line;
        for (const Row& row : m_rows) {
            if (row.rounds.empty()) continue;
            const double median = Quantile(row.rounds, 0.5), lo = Quantile(row.rounds, 0), hi = Quantile(row.rounds, 1);
            std::snprintf(line, sizeof line, "%-38s %10.4g %10.4g %10.4g %7.1f%%\n", row.name.c_str(), median, lo, hi,
                          median > 0 ? 100 * (hi - lo) / median : 0.0);
            text += line;
            state.counters[row.name] = median;
        }
        for (const auto& [ours, peer] : ratios) {
            const double a = Median(ours), b = Median(peer);
            if (a <= 0 || b <= 0) continue;
            std::snprintf(line, sizeof line, "%-38s %9.2fx\n", (ours + " / " + peer).c_str(), a / b);
            text += line;
            state.counters[ours + "_to_" + peer] = a / b;
        }
        InterleavedTables() += text;
    }

private:
    struct PeerRun {
        std::string row;
        Run run;
    };
    struct Row {
        std::string name;
        double sum = 0;
        int count = 0;
        std::vector<double> rounds;        // each round's mean
    };

    Row& RowOf(const std::string& name)
    {
        for (Row& row : m_rows)
            if (row.name == name) return row;
        m_rows.push_back({name, 0, 0, {}});
        return m_rows.back();
    }
    const Row* Find(const std::string& name) const
    {
        for (const Row& row : m_rows)
            if (row.name == name) return &row;
        return nullptr;
    }
    static void Add(Row& row, double value)
    {
        row.sum += value;
        ++row.count;
    }
    // The value at q of the sorted values, the middle two's mean for the median of an
    // even count.
    static double Quantile(std::vector<double> values, double q)
    {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        if (q == 0.5 && n % 2 == 0) return (values[n / 2 - 1] + values[n / 2]) / 2;
        return values[std::min(n - 1, size_t(q * double(n - 1) + 0.5))];
    }
    static double LoadAverage()
    {
        double load = -1;
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf", &load) != 1) load = -1;
            std::fclose(f);
        }
        return load;
    }

    std::string m_title, m_unit;
    std::vector<PeerRun> m_peers;
    std::vector<Row> m_rows;           // in the order they first appeared
    double m_load = -1;
    int m_rounds = 0, m_runs = 0;
};
