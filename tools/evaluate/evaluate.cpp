/*
 * Scores phasing and crossover calls against the simulator's truth files. The phase path pairs
 * truth and annotation by line order, so both must list the same SNPs in the same order. The
 * crossover path groups intervals by gamete, turns neighbouring segments into boundaries, then
 * counts overlaps from both sides. Malformed lines and unopenable files throw, and the report
 * functions format the finished counts without reading files.
 */
#include "evaluate.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace quillon::eval {

namespace {
std::ifstream openOrThrow(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  return in;
}

struct Interval {
  int64_t left;
  int64_t right;
};

// Both ends are inclusive, so intervals that share a single position overlap: [100, 200] and [200,
// 300] do.
bool overlaps(const Interval& a, const Interval& b) { return a.left <= b.right && b.left <= a.right; }

[[noreturn]] void badLine(const std::string& path, size_t lineNo, const std::string& what) {
  throw std::runtime_error(path + ":" + std::to_string(lineNo) + ": " + what);
}

// A share whose denominator is 0 prints as "n/a".
std::string share(double value, int64_t denominator) {
  if (denominator == 0) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", value);
  return buf;
}
}  // namespace

std::vector<int> truthPhase(const std::string& truthHaplotype) {
  std::ifstream in = openOrThrow(truthHaplotype);
  std::string line;
  std::getline(in, line);
  std::vector<int> phase;
  for (size_t lineNo = 2; std::getline(in, line); ++lineNo) {
    std::istringstream fields(line);
    int64_t pos = 0;
    int hap = 0;
    if (!(fields >> pos >> hap) || (hap != 0 && hap != 1)) badLine(truthHaplotype, lineNo, "expected POS and 0 or 1");
    phase.push_back(hap);
  }
  return phase;
}

PhaseAccuracy phaseAccuracy(const std::string& truthHaplotype, const std::string& phasedAnnot) {
  const std::vector<int> truth = truthPhase(truthHaplotype);
  std::ifstream in = openOrThrow(phasedAnnot);
  std::string line;
  std::getline(in, line);
  PhaseAccuracy acc;
  int64_t same = 0;
  for (size_t k = 0; std::getline(in, line); ++k) {
    // Must come before truth[k] is read below, which would otherwise run past the end. k counts
    // data lines from 0, hence k + 2 for the file line.
    if (k == truth.size()) badLine(phasedAnnot, k + 2, "more SNPs than the truth's " + std::to_string(truth.size()));
    std::istringstream fields(line);
    std::string pos, ref, alt, phase;
    fields >> pos >> ref >> alt >> phase;
    if (phase != "0" && phase != "1" && phase != "-1") badLine(phasedAnnot, k + 2, "phase is not 0, 1 or -1");
    ++acc.snps;
    if (phase == "-1") continue;
    ++acc.phased;
    if ((phase == "1") == (truth[k] == 1)) ++same;
  }
  // The loop already stops on surplus lines, so this catches an annotation that ends early.
  if (acc.snps != static_cast<int64_t>(truth.size())) {
    throw std::runtime_error(phasedAnnot + ": " + std::to_string(acc.snps) + " SNPs, the truth has " +
                             std::to_string(truth.size()));
  }
  if (acc.snps > 0) acc.phasedShare = static_cast<double>(acc.phased) / acc.snps;
  if (acc.phased > 0) {
    const double agree = static_cast<double>(same) / acc.phased;
    // Which haplotype is called 0 is arbitrary, so the better of the two labelings counts. With 3
    // of 10 phased SNPs equal, agree is 0.3 and the result 0.7; it cannot fall below 0.5.
    acc.agreement = std::max(agree, 1.0 - agree);
  }
  return acc;
}

CrossoverAccuracy crossoverAccuracy(const std::string& truthCrossovers, const std::string& segments) {
  std::map<int64_t, std::vector<Interval>> truth;
  {
    std::ifstream in = openOrThrow(truthCrossovers);
    std::string line;
    std::getline(in, line);
    for (size_t lineNo = 2; std::getline(in, line); ++lineNo) {
      std::istringstream fields(line);
      int64_t gamete = 0, startHap = 0, left = 0, right = 0;
      if (!(fields >> gamete >> startHap >> left >> right)) {
        badLine(truthCrossovers, lineNo, "expected gamete, startHap, leftPos and rightPos");
      }
      // A negative leftPos marks a row without a crossover interval, which must not enter the
      // recall denominator.
      if (left < 0) continue;
      truth[gamete].push_back({left, right});
    }
  }
  // Segments of one gamete, as (start, end) positions.
  std::map<int64_t, std::vector<Interval>> segs;
  {
    std::ifstream in = openOrThrow(segments);
    std::string line;
    for (size_t lineNo = 1; std::getline(in, line); ++lineNo) {
      std::istringstream fields(line);
      std::string id;
      int64_t start = 0, end = 0;
      // The prefix takes 8 characters; at least one digit and nothing but digits may follow, so
      // stoll below sees no sign or trailing text.
      if (!(fields >> id >> start >> end) || id.rfind("ithSperm", 0) != 0 || id.size() == 8 ||
          id.find_first_not_of("0123456789", 8) != std::string::npos) {
        badLine(segments, lineNo, "expected ithSperm<gamete>, start and end");
      }
      segs[std::stoll(id.substr(8))].push_back({start, end});
    }
  }
  CrossoverAccuracy acc;
  std::map<int64_t, std::vector<Interval>> boundaries;
  for (auto& [gamete, list] : segs) {
    std::sort(list.begin(), list.end(), [](const Interval& a, const Interval& b) { return a.left < b.left; });
    // Sorting first makes list neighbours adjacent on the chromosome. Segments 100-500 and
    // 800-1200 give the boundary [500, 800]; a gamete with one segment gives none.
    for (size_t i = 1; i < list.size(); ++i) boundaries[gamete].push_back({list[i - 1].right, list[i].left});
  }
  for (const auto& [gamete, list] : truth) {
    acc.trueCrossovers += static_cast<int64_t>(list.size());
    // Indexing adds an empty list for a gamete without boundaries, which adds 0 to the called
    // count below.
    const auto& called = boundaries[gamete];
    for (const Interval& t : list) {
      if (std::any_of(called.begin(), called.end(), [&](const Interval& b) { return overlaps(t, b); })) {
        ++acc.foundCrossovers;
      }
    }
  }
  // Matches are counted separately from this side because they need not pair one to one: a
  // boundary [150, 350] finds both [100, 200] and [300, 400], yet is one match.
  for (const auto& [gamete, list] : boundaries) {
    acc.calledBoundaries += static_cast<int64_t>(list.size());
    const auto it = truth.find(gamete);
    for (const Interval& b : list) {
      if (it != truth.end() &&
          std::any_of(it->second.begin(), it->second.end(), [&](const Interval& t) { return overlaps(t, b); })) {
        ++acc.matchedBoundaries;
      }
    }
  }
  // With a zero denominator the share keeps its default 0, and the report prints n/a instead.
  if (acc.trueCrossovers > 0) acc.recall = static_cast<double>(acc.foundCrossovers) / acc.trueCrossovers;
  if (acc.calledBoundaries > 0) acc.precision = static_cast<double>(acc.matchedBoundaries) / acc.calledBoundaries;
  return acc;
}

std::string phaseReport(const PhaseAccuracy& a) {
  return "snps " + std::to_string(a.snps) + " phased " + std::to_string(a.phased) + " phasedShare " +
         share(a.phasedShare, a.snps) + " agreement " + share(a.agreement, a.phased);
}

std::string crossoverReport(const CrossoverAccuracy& a) {
  return "true " + std::to_string(a.trueCrossovers) + " called " + std::to_string(a.calledBoundaries) +
         " recall " + share(a.recall, a.trueCrossovers) + " precision " + share(a.precision, a.calledBoundaries);
}

}  // namespace quillon::eval
