// A console reporter that also remembers each benchmark's time per iteration, so a benchmark
// program can print ratios between benchmarks measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace pixveil::bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so logs stay plain text.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                seconds_[run.benchmark_name()] = run.GetAdjustedRealTime() * unit_seconds(run);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of the named benchmark, or a negative value if it did not run.
    double seconds(const std::string& name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? -1.0 : it->second;
    }

    // Prints "label: a / b = ratio" when both ran.
    void print_ratio(const char* label, const std::string& a, const std::string& b) const {
        const double ta = seconds(a), tb = seconds(b);
        if (ta < 0 || tb <= 0) return;
        std::printf("%-58s %10.4f  (%s / %s)\n", label, ta / tb, a.c_str(), b.c_str());
    }

  private:
    static double unit_seconds(const Run& run) {
        switch (run.time_unit) {
            case benchmark::kNanosecond:
                return 1e-9;
            case benchmark::kMicrosecond:
                return 1e-6;
            case benchmark::kMillisecond:
                return 1e-3;
            case benchmark::kSecond:
                return 1.0;
        }
        return 1.0;
    }

    std::map<std::string, double> seconds_;
};

}  // namespace pixveil::bench
