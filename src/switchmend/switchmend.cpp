#include "switchmend.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "console.hpp"
#include "fatal.hpp"
#include "format.hpp"
#include "settings.hpp"

namespace quillon::switchmend {

namespace {

constexpr std::string_view kAnnotRowsMessage =
    "phased snpAnnot file does not have the same number of rows with gtMtx";

// A sum of byte counts of the memory check, saturating at INT64_MAX (see bytesPlus).
int64_t satSum(std::initializer_list<int64_t> terms) {
  int64_t total = 0;
  for (int64_t t : terms) total = bytesPlus(total, t);
  return total;
}

// ---- window screening helpers ----

// Per-cell counters of one window (or of a part of one).
template <class Count>
struct CellCounts {
  std::vector<Count> ncompared;
  std::vector<Count> nmatch;

  explicit CellCounts(size_t ncells) : ncompared(ncells, 0), nmatch(ncells, 0) {}
  void clear() {
    std::fill(ncompared.begin(), ncompared.end(), 0);
    std::fill(nmatch.begin(), nmatch.end(), 0);
  }
  // The two arrays, without their few bytes of bookkeeping.
  static int64_t bytes(int64_t ncells) { return bytesTimes(ncells, 2 * int64_t{sizeof(Count)}); }
};

// The screening counts at most one window, binSize + 1 SNPs, per cell.
using WindowCount = uint16_t;
static_assert(binSize + 1 <= std::numeric_limits<WindowCount>::max());

// Adds the calls of one SNP to the counters: a cell is compared where both the
// phase and its call are known, and matches where the two are equal.
template <class Count>
void countRow(Genotype phase, const GenoRow& row, size_t ncells, CellCounts<Count>& into) {
  if (phase == gUnknown) return;
  const size_t n = std::min(ncells, row.size());
  const Genotype* g = row.data();
  Count* comp = into.ncompared.data();
  Count* match = into.nmatch.data();
  for (size_t k = 0; k < n; ++k) {
    comp[k] = static_cast<Count>(comp[k] + (g[k] != gUnknown));
    match[k] = static_cast<Count>(match[k] + (g[k] == phase));
  }
}

// The flag of a window from its per-cell counters.
template <class Count>
bool windowFlagged(const Count* ncompared, const Count* nmatch, size_t ncells) {
  const double upper = 1.0 - dissimThresh;
  int64_t total = 0;
  for (size_t k = 0; k < ncells; ++k) {
    // 0/0 gives NaN, which fails both comparisons.
    const double ratio = static_cast<double>(nmatch[k]) / static_cast<double>(ncompared[k]);
    if (dissimThresh < ratio && ratio < upper) ++total;
  }
  const auto threshold = static_cast<int64_t>(std::floor(static_cast<double>(ncells) * 0.5));
  return total >= threshold;
}

// What findHighRiskSnps holds at most: two sets of window counters, a flag per
// window, a seen mark per SNP and the risky list (every SNP at most once).
int64_t screeningBytes(int64_t nSnps, int64_t ncells) {
  const int64_t step = binSize - movingStep;
  return satSum({bytesTimes(CellCounts<WindowCount>::bytes(ncells), 2), nSnps / step + 1, nSnps,
                 bytesTimes(nSnps, int64_t{sizeof(int64_t)})});
}

// ---- switch score helpers ----

// The log10 likelihood of a context of n informative SNPs of which m match, for
// every (n, m) pair the scoring meets, each worked out once.
class ProbsCache {
 public:
  explicit ProbsCache(int64_t maxSites) {
    if (maxSites < kDenseLimit) {
      width_ = maxSites + 1;
      dense_.assign(static_cast<size_t>(width_ * width_),
                    std::numeric_limits<double>::quiet_NaN());
    }
  }

  double get(int64_t n, int64_t m) {
    if (width_ > 0) {
      double& slot = dense_[static_cast<size_t>(n * width_ + m)];
      // Every value is a logarithm of a number in [0, 1]: never NaN itself.
      if (std::isnan(slot)) slot = probsLog10FromCounts(n - m, m, genotypeError);
      return slot;
    }
    auto [it, added] = sparse_.try_emplace({n, m}, 0.0);
    if (added) it->second = probsLog10FromCounts(n - m, m, genotypeError);
    return it->second;
  }

  // The dense table's bytes at most, for contexts of up to maxSites SNPs.
  static int64_t bytes(int64_t maxSites) {
    const int64_t width = std::clamp<int64_t>(maxSites, 0, kDenseLimit - 1) + 1;
    return width * width * int64_t{sizeof(double)};
  }

 private:
  static constexpr int64_t kDenseLimit = 2048;
  int64_t width_ = 0;
  std::vector<double> dense_;
  std::map<std::pair<int64_t, int64_t>, double> sparse_;  // very long contexts only
};

// The informative SNPs of every cell, ascending, each packed as (snp << 1) | match.
template <class Packed>
struct InformativeSites {
  std::vector<size_t> offset;  // ncells + 1 entries
  std::vector<Packed> sites;
};

// The informative lists of ncells cells holding `calls` calls in all, while they are
// built (offsets, a cursor per cell, the packed entries) and then scored (one cell's
// positions and prefix counts, each at most one entry per SNP).
int64_t informativeBytes(int64_t nSnps, int64_t ncells, int64_t calls) {
  const int64_t packed = nSnps < (int64_t{1} << 31) ? 4 : 8;
  const int64_t perCell = bytesTimes(std::min(calls, nSnps), 2 * int64_t{sizeof(int64_t)});
  return satSum({bytesTimes(ncells, 2 * int64_t{sizeof(size_t)}), 8, bytesTimes(calls, packed), perCell,
                 16});
}

// What calSwitchScore holds at most besides its inputs: the scores, a mark per SNP,
// the target SNPs and their two sums, the scored list (at most one entry per SNP of a
// risky list without repeats), the informative lists and the likelihood table.
int64_t scoringBytes(int64_t nSnps, int64_t ncells, int64_t calls, int64_t maxContextSnps) {
  const int64_t reach =
      std::max<int64_t>(maxContextSnps, 0) + std::max<int64_t>(maxContextSnps, 1);
  return satSum({bytesTimes(nSnps, 8), nSnps, bytesTimes(nSnps, 8), bytesTimes(nSnps, 16), bytesTimes(nSnps, 8),
                 informativeBytes(nSnps, ncells, calls), ProbsCache::bytes(reach)});
}

template <class Packed>
InformativeSites<Packed> collectInformative(const GtMtx& gtMtx, const GenoRow& fullGeno,
                                            size_t ncells) {
  InformativeSites<Packed> out;
  const size_t nSnps = gtMtx.size();
  // Cell c's count goes to offset[c + 1], then the running sums make the offsets.
  out.offset.assign(ncells + 1, 0);
  for (size_t s = 0; s < nSnps; ++s) {
    if (fullGeno[s] == gUnknown) continue;
    const Genotype* g = gtMtx[s].data();
    size_t* cnt = out.offset.data() + 1;
    for (size_t c = 0; c < ncells; ++c) cnt[c] += g[c] != gUnknown;
  }
  for (size_t c = 0; c < ncells; ++c) out.offset[c + 1] += out.offset[c];
  out.sites.resize(out.offset[ncells]);
  std::vector<size_t> cursor(out.offset.begin(), out.offset.end() - 1);
  for (size_t s = 0; s < nSnps; ++s) {
    const Genotype phase = fullGeno[s];
    if (phase == gUnknown) continue;
    const Genotype* g = gtMtx[s].data();
    const Packed base = static_cast<Packed>(s) << 1;
    size_t c = 0;
    // Most calls are missing: pass over eight empty cells at a time.
    static_assert(gUnknown == 0, "an empty call is a zero byte");
    for (; c + 8 <= ncells; c += 8) {
      uint64_t word;
      std::memcpy(&word, g + c, sizeof word);
      if (word == 0) continue;
      for (size_t k = c; k < c + 8; ++k) {
        if (g[k] != gUnknown) out.sites[cursor[k]++] = base | static_cast<Packed>(g[k] == phase);
      }
    }
    for (; c < ncells; ++c) {
      if (g[c] != gUnknown) out.sites[cursor[c]++] = base | static_cast<Packed>(g[c] == phase);
    }
  }
  return out;
}

// Adds, cell by cell in ascending order, each cell's unswitched and switched log10
// likelihood at every target SNP (ascending, phase known) into sumUn and sumSw.
//
// For one cell the contexts of a target s are runs of its informative list: the
// left context is the up to maxContextSnps entries just below s, SNP 0 excluded;
// the right context is s itself when informative, then the entries above s, up to
// maxContextSnps entries in all (s is taken even when maxContextSnps is below 1).
// The likelihoods depend only on the sizes of the two runs and their numbers of
// matches; a switch turns every match of the right run into a mismatch and back.
// Every target between two neighbouring informative SNPs of the cell therefore gets
// the same pair of terms. A cell with both runs empty adds log10(0.5 * 2) = 0.0, and
// x + 0.0 == x for every sum here (no term and no sum is ever -0.0), so such targets
// are skipped.
template <class Packed>
void addCellTerms(const InformativeSites<Packed>& info, size_t ncells,
                  std::span<const int64_t> targets, int64_t maxContextSnps,
                  std::vector<double>& sumUn, std::vector<double>& sumSw) {
  const int64_t leftMax = std::max<int64_t>(maxContextSnps, 0);
  const int64_t rightMaxWithout = std::max<int64_t>(maxContextSnps, 0);
  const int64_t rightMoreWith = std::max<int64_t>(maxContextSnps - 1, 0);

  size_t longest = 0;
  for (size_t c = 0; c < ncells; ++c) {
    longest = std::max(longest, info.offset[c + 1] - info.offset[c]);
  }
  const int64_t reach = leftMax + std::max<int64_t>(rightMaxWithout, 1);
  ProbsCache cache(std::min<int64_t>(reach, static_cast<int64_t>(longest)));

  std::vector<int64_t> pos;
  std::vector<int64_t> prefix;  // prefix[i] = matches among the first i entries
  pos.reserve(longest);
  prefix.reserve(longest + 1);
  const int64_t* const tBegin = targets.data();
  const int64_t* const tEnd = targets.data() + targets.size();
  double* const un = sumUn.data();
  double* const sw = sumSw.data();
  for (size_t c = 0; c < ncells; ++c) {
    const int64_t cnt = static_cast<int64_t>(info.offset[c + 1] - info.offset[c]);
    if (cnt == 0) continue;
    const Packed* sites = info.sites.data() + info.offset[c];
    pos.resize(static_cast<size_t>(cnt));
    prefix.resize(static_cast<size_t>(cnt) + 1);
    prefix[0] = 0;
    for (int64_t i = 0; i < cnt; ++i) {
      pos[i] = static_cast<int64_t>(sites[i] >> 1);
      prefix[i + 1] = prefix[i] + static_cast<int64_t>(sites[i] & 1);
    }
    const int64_t lowest = pos[0] == 0 ? 1 : 0;  // SNP 0 never joins a left context

    // The terms of one context: the left run ends just below entry idx, the right
    // run starts at entry idx.
    auto add = [&](const int64_t* from, const int64_t* to, int64_t idx, bool atSite) {
      if (from == to) return;
      const int64_t nLeft = std::min(leftMax, std::max<int64_t>(idx - lowest, 0));
      const int64_t nRight = atSite ? 1 + std::min(rightMoreWith, cnt - idx - 1)
                                    : std::min(rightMaxWithout, cnt - idx);
      const int64_t n = nLeft + nRight;
      if (n == 0) return;
      const int64_t matchLeft = prefix[idx] - prefix[idx - nLeft];
      const int64_t matchRight = prefix[idx + nRight] - prefix[idx];
      const double u = cache.get(n, matchLeft + matchRight);
      const double w = cache.get(n, matchLeft + (nRight - matchRight));
      for (const int64_t* t = from; t < to; ++t) {
        un[t - tBegin] += u;
        sw[t - tBegin] += w;
      }
    };

    const int64_t* t = tBegin;
    for (int64_t idx = 0; idx <= cnt && t < tEnd; ++idx) {
      // Targets below entry idx (and above entry idx - 1) have no call of the cell.
      const int64_t* gapEnd = idx < cnt ? std::lower_bound(t, tEnd, pos[idx]) : tEnd;
      add(t, gapEnd, idx, false);
      t = gapEnd;
      if (idx < cnt && t < tEnd && *t == pos[idx]) {
        add(t, t + 1, idx, true);
        ++t;
      }
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Driver and main procedure

namespace {

// The program itself beside its data: code, libraries, stack, file buffers.
constexpr int64_t kProgramBytes = int64_t{64} << 20;

// The most one run holds at once, in bytes, for a genotype matrix of nSnps x ncells
// with at most `calls` known calls: the table, with the row that its rows are copied
// from while it is made; then, beside the table and the phase vector, either the
// screening or the scoring with the risky list it is given.
int64_t switchmendBytes(int64_t nSnps, int64_t ncells, int64_t calls, int64_t maxContextSnps) {
  const int64_t table = gtMtxBytes(nSnps, ncells);
  const int64_t phases = heapBytes(nSnps);
  const int64_t risky = bytesTimes(nSnps, int64_t{sizeof(int64_t)});
  const int64_t making = satSum({table, heapBytes(ncells)});
  const int64_t screening = satSum({table, phases, screeningBytes(nSnps, ncells)});
  const int64_t scoring =
      satSum({table, phases, risky, scoringBytes(nSnps, ncells, calls, maxContextSnps)});
  return satSum({kProgramBytes, std::max({making, screening, scoring})});
}

// Ends the run before the table is made (or, once the entries are read, before the
// informative lists are) when the run cannot fit in the memory the process can have.
void checkRunFits(const LineReader& mtx, int64_t nSnps, int64_t ncells, int64_t entryLines,
                  int64_t maxContextSnps) {
  if (nSnps < 0 || ncells < 0) return;  // makeGtMtx reports it
  const int64_t calls = entryLines < 0 ? 0 : std::min(entryLines, bytesTimes(nSnps, ncells));
  const int64_t needed = switchmendBytes(nSnps, ncells, calls, maxContextSnps);
  const int64_t limit = memoryLimitBytes();
  if (needed <= limit) return;
  std::string what = "a genotype matrix of " + std::to_string(nSnps) + " SNPs x " +
                     std::to_string(ncells) + " cells";
  if (entryLines >= 0) what += " with " + std::to_string(entryLines) + " entry lines";
  what += needed == INT64_MAX ? " needs more than " : " needs ";
  what += std::to_string(needed) + " bytes to correct, more than the " + std::to_string(limit) +
          " bytes of memory this process can have";
  if (entryLines < 0) mtx.fail(what);
  fatal(mtx.path() + ": " + what);
}

}  // namespace

void runAllChromosomes() {
  for (const std::string& chrom : settings::chromosomes) {
    const std::string gtMtxFile = settings::inputPrefix + chrom + "_gtMtx.mtx";
    const std::string phaseSnpAnnotFile = settings::inputPrefix + chrom + "_phased_snpAnnot.txt";
    const std::string switchedPhasedAnnotFile =
        settings::outputPrefix + chrom + "_corrected_phased_snpAnnot.txt";
    const std::string switchScoreFile = settings::outputPrefix + chrom + "_switch_score.txt";
    switchmend(gtMtxFile, phaseSnpAnnotFile, switchedPhasedAnnotFile, switchScoreFile,
               settings::maxContextSnps, settings::minBlockSites, settings::minSwitchScore);
  }
}

int switchmend(const std::string& gtMtxFile, const std::string& phaseSnpAnnotFile,
               const std::string& switchedPhasedAnnotFile, const std::string& switchScoreFile,
               int64_t maxContextSnps, int64_t minBlockSites, double minSwitchScore) {
  LineReader mtx;
  LineReader annot;
  OutFile scoreOut;
  if (!mtx.open(gtMtxFile)) cannotOpen(gtMtxFile);
  if (!annot.open(phaseSnpAnnotFile)) cannotOpen(phaseSnpAnnotFile);
  if (!scoreOut.open(switchScoreFile)) cannotOpen(switchScoreFile);

  say("reading gtMtx to by cell");
  skipMtxBanner(mtx);
  annot.skipLine();  // header
  const MtxSize size = readSizeLine(mtx);
  const int64_t nSnps = size.rows;
  const int64_t ncells = size.cols;
  say("nSnps " + std::to_string(nSnps));
  say("ncells " + std::to_string(ncells));
  say("totalEntries " + std::to_string(size.entries));
  const MemoryScope building("building the genotype table of", gtMtxFile);
  // The screening needs at least one SNP and one cell.
  if (nSnps == 0) mtx.fail("the genotype matrix has no SNPs; at least one is needed");
  if (ncells == 0) mtx.fail("the genotype matrix has no cells; at least one is needed");

  checkRunFits(mtx, nSnps, ncells, -1, maxContextSnps);
  GtMtx gtMtx = makeGtMtx(nSnps, ncells, mtx);
  readGtMtxToSeq(mtx, gtMtx, true);
  checkRunFits(mtx, nSnps, ncells, mtx.lineNo() - 2, maxContextSnps);
  const GenoRow fullGeno = readPhasedSnpAnnot(annot, nSnps);
  const MemoryScope mending("finding the switch errors of", phaseSnpAnnotFile);

  const std::vector<int64_t> riskySnps = findHighRiskSnps(fullGeno, gtMtx);
  say("riskySnps.len " + std::to_string(riskySnps.size()));

  SwitchScores scored = calSwitchScore(riskySnps, gtMtx, fullGeno, maxContextSnps);
  GtMtx().swap(gtMtx);  // not needed any more

  const std::vector<int64_t> switchSites =
      findSwitchSites(scored.scores, scored.scoredSites, minBlockSites, minSwitchScore);

  std::vector<char> isScored(scored.scores.size(), 0);
  for (int64_t s : scored.scoredSites) isScored[static_cast<size_t>(s)] = 1;
  std::string text = "#";
  text += listText(std::span<const int64_t>(switchSites));
  scoreOut.line(text);
  for (size_t k = 0; k < scored.scores.size(); ++k) {
    if (isScored[k]) {
      text.clear();
      appendNumText(text, scored.scores[k]);
      scoreOut.line(text);
    } else {
      scoreOut.line("NA");
    }
  }

  mtx.close();
  annot.close();
  scoreOut.close();

  writeSwitchedPhase(switchSites, switchedPhasedAnnotFile, phaseSnpAnnotFile);
  return 0;
}

GenoRow readPhasedSnpAnnot(LineReader& in, int64_t nSnps) {
  if (nSnps < 0) fatal("a negative SNP count for " + in.path());
  GenoRow phases(static_cast<size_t>(nSnps), gUnknown);
  int64_t row = 0;
  std::string_view line;
  PhasedFields fields;
  while (in.next(line)) {
    if (row == nSnps) fatal(kAnnotRowsMessage);
    splitPhasedLine(line, in, fields);
    const int64_t phase = parseInt(fields.phase, in);
    phases[static_cast<size_t>(row)] = toBinaryGeno(phase, "01");
    ++row;
  }
  if (row != nSnps) fatal(kAnnotRowsMessage);
  return phases;
}

// ---------------------------------------------------------------------------
// Window screening

bool hasCrossover(std::span<const Genotype> phases, std::span<const GenoRow> rows) {
  const size_t ncells = rows.empty() ? 0 : rows[0].size();
  CellCounts<int64_t> counts(ncells);  // a window of any length
  const size_t n = std::min(phases.size(), rows.size());
  for (size_t j = 0; j < n; ++j) countRow(phases[j], rows[j], ncells, counts);
  return windowFlagged(counts.ncompared.data(), counts.nmatch.data(), ncells);
}

std::vector<int64_t> findHighRiskSnps(const GenoRow& fullGeno, const GtMtx& gtMtx) {
  const int64_t nSnps = static_cast<int64_t>(gtMtx.size());
  std::vector<int64_t> risky;
  if (nSnps == 0) return risky;
  if (static_cast<int64_t>(fullGeno.size()) < nSnps) {
    fatal("the phase vector is shorter than the genotype table");
  }
  const size_t ncells = gtMtx[0].size();
  const int64_t step = binSize - movingStep;
  const auto nWindows =
      static_cast<int64_t>(std::ceil(static_cast<double>(nSnps) / static_cast<double>(step)));

  // One pass over the table. Window w is chunk w (the SNPs w*step .. w*step+step-1)
  // followed by the head of chunk w+1 (its first movingStep+1 SNPs), cut at the last
  // SNP; the last window is its own chunk.
  std::vector<char> flagged(static_cast<size_t>(nWindows), 0);
  CellCounts<WindowCount> head(ncells);
  CellCounts<WindowCount> chunk(ncells);  // the whole of the previous chunk, then of this one
  for (int64_t w = 0; w < nWindows; ++w) {
    const int64_t start = w * step;
    const int64_t headEnd = std::min(start + movingStep, nSnps - 1);
    const int64_t chunkEnd = std::min(start + step - 1, nSnps - 1);
    head.clear();
    for (int64_t s = start; s <= headEnd; ++s) countRow(fullGeno[s], gtMtx[s], ncells, head);
    if (w > 0) {
      for (size_t k = 0; k < ncells; ++k) {
        chunk.ncompared[k] = static_cast<WindowCount>(chunk.ncompared[k] + head.ncompared[k]);
        chunk.nmatch[k] = static_cast<WindowCount>(chunk.nmatch[k] + head.nmatch[k]);
      }
      flagged[w - 1] = windowFlagged(chunk.ncompared.data(), chunk.nmatch.data(), ncells);
    }
    chunk.ncompared = head.ncompared;
    chunk.nmatch = head.nmatch;
    for (int64_t s = headEnd + 1; s <= chunkEnd; ++s) {
      countRow(fullGeno[s], gtMtx[s], ncells, chunk);
    }
  }
  flagged[nWindows - 1] = windowFlagged(chunk.ncompared.data(), chunk.nmatch.data(), ncells);

  // The indices of the flagged windows, then the tail, each kept at its first place.
  const int64_t tailStart = std::max<int64_t>(nSnps - binSize, 0);
  int64_t listed = flagged[nWindows - 1] ? nSnps - tailStart : 0;
  for (int64_t w = 0; w < nWindows; ++w) {
    if (flagged[w]) listed += std::min(w * step + binSize, nSnps - 1) - w * step + 1;
  }
  risky.reserve(static_cast<size_t>(std::min(listed, nSnps)));
  std::vector<char> seen(static_cast<size_t>(nSnps), 0);
  const auto add = [&](int64_t s) {
    if (seen[s]) return;
    seen[s] = 1;
    risky.push_back(s);
  };
  for (int64_t w = 0; w < nWindows; ++w) {
    if (!flagged[w]) continue;
    const int64_t start = w * step;
    const int64_t end = std::min(start + binSize, nSnps - 1);
    for (int64_t s = start; s <= end; ++s) add(s);
  }
  if (flagged[nWindows - 1]) {
    // The last binSize SNPs; a shorter chromosome gives all of its SNPs.
    for (int64_t s = tailStart; s < nSnps; ++s) add(s);
  }
  return risky;
}

// ---------------------------------------------------------------------------
// Switch scores

Genotype binarySwitch(Genotype g) {
  switch (g) {
    case gREF: return gALT;
    case gALT: return gREF;
    default: return gUnknown;
  }
}

GenoRow switchHap(std::span<const Genotype> hap) {
  GenoRow out(hap.size());
  std::transform(hap.begin(), hap.end(), out.begin(), binarySwitch);
  return out;
}

GenoRow getIthCellHap(const GtMtx& gtMtx, int64_t cellIndex) {
  GenoRow out;
  out.reserve(gtMtx.size());
  for (const GenoRow& row : gtMtx) out.push_back(row[static_cast<size_t>(cellIndex)]);
  return out;
}

double probsLog10FromCounts(int64_t mismatches, int64_t matches, double errorRate) {
  const double e = errorRate;
  const int64_t k = mismatches;
  const int64_t m = matches;
  return std::log10(0.5 * (intPow(1 - e, k) * intPow(e, m) + intPow(e, k) * intPow(1 - e, m)));
}

double calculateProbslog10(std::span<const Genotype> hap, std::span<const Genotype> cellGeno,
                           double errorRate) {
  int64_t n = 0;
  int64_t m = 0;
  const size_t len = std::min(hap.size(), cellGeno.size());
  for (size_t j = 0; j < len; ++j) {
    if (hap[j] == gUnknown || cellGeno[j] == gUnknown) continue;
    ++n;
    if (hap[j] == cellGeno[j]) ++m;
  }
  return probsLog10FromCounts(n - m, m, errorRate);
}

SwitchScores calSwitchScore(std::span<const int64_t> riskySnps, const GtMtx& gtMtx,
                            const GenoRow& fullGeno, int64_t maxContextSnps) {
  SwitchScores out;
  const int64_t nSnps = static_cast<int64_t>(gtMtx.size());
  out.scores.assign(static_cast<size_t>(nSnps), 0.0);
  for (int64_t s : riskySnps) {
    if (s < 0 || s >= nSnps) {
      fatal("risky SNP index " + std::to_string(s) + " is outside 0.." +
            std::to_string(nSnps - 1));
    }
  }
  if (riskySnps.empty()) return out;
  if (static_cast<int64_t>(fullGeno.size()) < nSnps) {
    fatal("the phase vector is shorter than the genotype table");
  }
  const size_t ncells = gtMtx[0].size();

  // Each risky SNP of known phase is scored once, however often it is listed.
  std::vector<char> wanted(static_cast<size_t>(nSnps), 0);
  for (int64_t s : riskySnps) {
    if (fullGeno[s] != gUnknown) wanted[s] = 1;
  }
  std::vector<int64_t> targets;
  targets.reserve(static_cast<size_t>(std::count(wanted.begin(), wanted.end(), 1)));
  for (int64_t s = 0; s < nSnps; ++s) {
    if (wanted[s]) targets.push_back(s);
  }
  std::vector<double> sumUn(targets.size(), 0.0);
  std::vector<double> sumSw(targets.size(), 0.0);
  if (!targets.empty() && ncells > 0) {
    if (nSnps < (int64_t{1} << 31)) {
      const auto info = collectInformative<uint32_t>(gtMtx, fullGeno, ncells);
      addCellTerms(info, ncells, targets, maxContextSnps, sumUn, sumSw);
    } else {
      const auto info = collectInformative<uint64_t>(gtMtx, fullGeno, ncells);
      addCellTerms(info, ncells, targets, maxContextSnps, sumUn, sumSw);
    }
  }

  const double logSwitch = std::log10(switchPrior);
  const double logStay = std::log10(1 - switchPrior);
  for (size_t t = 0; t < targets.size(); ++t) {
    out.scores[targets[t]] = ((sumSw[t] + logSwitch) - logStay) - sumUn[t];
  }
  out.scoredSites.reserve(static_cast<size_t>(std::count_if(
      riskySnps.begin(), riskySnps.end(), [&](int64_t s) { return fullGeno[s] != gUnknown; })));
  for (int64_t s : riskySnps) {
    if (fullGeno[s] != gUnknown) out.scoredSites.push_back(s);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Switch sites and the corrected annotation

std::vector<int64_t> findSwitchSites(std::span<const double> scores,
                                     std::span<const int64_t> scoredSites, int64_t minBlockSites,
                                     double minSwitchScore) {
  const int64_t nScores = static_cast<int64_t>(scores.size());
  std::vector<char> isScored(scores.size(), 0);
  for (int64_t s : scoredSites) {
    if (s >= 0 && s < nScores) isScored[s] = 1;
  }
  const bool anyScored = !scoredSites.empty();
  const int64_t lastScored = anyScored ? scoredSites.back() : -1;

  std::vector<int64_t> switchSites;
  // The open block: its size, largest score and the first SNP holding it.
  bool open = false;
  int64_t blockSize = 0;
  double largest = 0.0;
  int64_t largestAt = -1;

  std::string line;
  for (int64_t i = 0; i < nScores; ++i) {
    const double score = scores[i];
    line = "site, ";
    line += std::to_string(i);
    line += " score: ";
    appendNumText(line, score);
    say(line);

    if (!isScored[i]) continue;
    // A score that is not a number counts as positive.
    const bool positive = !(score <= 0.0);
    if (positive && i != lastScored) {
      if (!open) {
        open = true;
        blockSize = 1;
        largest = score;
        largestAt = i;
      } else {
        ++blockSize;
        if (score > largest) {
          largest = score;
          largestAt = i;
        }
      }
      continue;
    }
    if (open) {
      if (blockSize > minBlockSites && largest >= minSwitchScore) switchSites.push_back(largestAt);
      open = false;
    }
  }
  // A block still open after the last SNP gives nothing.
  return switchSites;
}

std::string switchPhaseString(std::string_view phase) {
  if (phase == "0") return "1";
  if (phase == "1") return "0";
  if (phase == "-1") return "-1";
  return "";
}

int writeSwitchedPhase(std::span<const int64_t> switchSites, const std::string& outPath,
                       const std::string& inPath) {
  OutFile out;
  LineReader in;
  if (!out.open(outPath)) cannotOpen(outPath);
  if (!in.open(inPath)) cannotOpen(inPath);

  std::string_view line;
  if (in.next(line)) out.line(line);  // header
  if (switchSites.empty()) {
    while (in.next(line)) out.line(line);
  } else {
    std::vector<int64_t> sites(switchSites.begin(), switchSites.end());
    std::sort(sites.begin(), sites.end());
    bool toggle = false;
    int64_t index = 0;
    std::string_view lead[4];
    while (in.next(line)) {
      if (std::binary_search(sites.begin(), sites.end(), index)) toggle = !toggle;
      if (toggle && leadingFields(line, 4, lead) < 4) phasedLineTooShort(in);
      // The fields joined by single tabs, written as they are scanned.
      FieldScanner scan(line);
      std::string_view field;
      for (size_t f = 0; scan.next(field); ++f) {
        if (f > 0) out.put('\t');
        out.write(toggle && f == 3 ? std::string_view(switchPhaseString(field)) : field);
      }
      out.put('\n');
      ++index;
    }
  }
  out.close();
  in.close();
  return 0;
}

}  // namespace quillon::switchmend
