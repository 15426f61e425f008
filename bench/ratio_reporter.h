// ratio_reporter.h - a console reporter that also prints, after the run, the ratio of the rate of
// each of our benchmarks to the rate of its yardstick (the same name with another prefix).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Pairs of name prefixes: {ours, yardstick}; a run named ours + suffix is set beside
    // yardstick + suffix.
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> prefixes)
        : benchmark::ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular), m_prefixes(std::move(prefixes)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) m_rates[BaseName(run.benchmark_name())] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatio of rates (ours / yardstick; above 1 is faster):\n");
        for (const auto& [ours, yardstick] : m_prefixes) {
            for (const auto& [name, rate] : m_rates) {
                if (name.rfind(ours, 0) != 0) continue;
                auto other = m_rates.find(yardstick + name.substr(ours.size()));
                if (other == m_rates.end() || other->second <= 0) continue;
                if (m_prefixes.size() > 1)
                    std::printf("  %-40s vs %-14s %6.2fx\n", name.c_str(), yardstick.c_str(), rate / other->second);
                else
                    std::printf("  %-40s %6.2fx\n", name.c_str(), rate / other->second);
            }
        }
    }

private:
    // The name without the run options ("/iterations:N", "/manual_time"), so that a yardstick
    // timed another way still pairs with ours.
    static std::string BaseName(std::string name) {
        for (const char* option : {"/manual_time", "/iterations:"}) {
            const size_t at = name.find(option);
            if (at != std::string::npos) name.erase(at);
        }
        return name;
    }

    std::vector<std::pair<std::string, std::string>> m_prefixes;
    std::map<std::string, double> m_rates;
};

// The main of a benchmark program that prints ratios.
#define RATIO_BENCHMARK_MAIN(...)                                         \
    int main(int argc, char** argv) {                                     \
        benchmark::Initialize(&argc, argv);                               \
        RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{__VA_ARGS__}); \
        benchmark::RunSpecifiedBenchmarks(&reporter);                     \
        benchmark::Shutdown();                                            \
        return 0;                                                         \
    }
