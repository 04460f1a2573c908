// The console report of a benchmark run that keeps each benchmark's real
// time, so that a benchmark's main can print the ratios it was written for
// (ours beside its baseline) after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace qst::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints "WHAT: WORDS = R", R the time of `ours` over that of `base` (or,
  // `inverse`, the other way round, for a ratio of throughputs); nothing
  // when either did not run.
  void PrintRatio(const char* what, const char* ours, const char* base, const char* words,
                  bool inverse = false) const {
    const auto a = times_.find(ours), b = times_.find(base);
    if (a == times_.end() || b == times_.end() || a->second <= 0 || b->second <= 0) return;
    std::cout << what << ": " << words << " = " << (inverse ? b->second / a->second : a->second / b->second) << "\n";
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace qst::bench
