// What the programs share about genotypes: the Genotype type, the Genotype table
// and the genotype matrix reader.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "readers.hpp"
#include "textio.hpp"

namespace quillon {

// One cell's call at one SNP, one byte. The matrix value of a call is its ordinal;
// its text (and its value under the encoding "01") is the ordinal minus 1.
enum Genotype : uint8_t { gUnknown = 0, gREF = 1, gALT = 2 };

using GenoRow = std::vector<Genotype>;
// A dense table of rows of equal length: [cell][snp] or [snp][cell].
using GtMtx = std::vector<GenoRow>;

// "01": 1 -> gALT, 0 -> gREF, -1 -> gUnknown; any other encoding text: 1 -> gREF,
// 2 -> gALT. Any other code ends the program.
Genotype toBinaryGeno(int64_t code, std::string_view encoding);

// "-1", "0" or "1".
std::string_view genoText(Genotype g);

// x to the power n by multiplication, whose order fixes the last digits of every
// likelihood built from it: 1, x, x*x and x*x*x for n = 0 to 3; beyond, repeated
// squaring, the result multiplied by the current square for every set bit of n from
// the lowest up. A negative n gives 1.0.
double intPow(double x, int64_t n);

// The machine's physical memory in bytes (INT64_MAX when it cannot be told).
int64_t physicalMemoryBytes();
// The memory this process can have: the lower of physical memory and the
// address-space limit (RLIMIT_AS); INT64_MAX when neither can be told. Up-front
// size checks compare their totals with this.
int64_t memoryLimitBytes();
// The memory the machine can still give without swapping (MemAvailable of
// /proc/meminfo); INT64_MAX when it cannot be told. A buffer that grows with an
// input of unknown length (a line without a line feed) stops within it, so that
// the kernel never has to kill the process for it.
int64_t availableMemoryBytes();

// Byte counts of up-front size checks. They saturate at INT64_MAX instead of
// overflowing, so a sum of them can be compared with memoryLimitBytes() whatever
// the sizes of a size line.
int64_t bytesTimes(int64_t count, int64_t each);
int64_t bytesPlus(int64_t a, int64_t b);
// What the allocator takes for one block of n bytes: 0 for none; below 128 KiB a
// chunk of n plus its 8-byte header rounded up to 16 bytes, at least 32; above, n
// plus 16 rounded up to the 4096-byte page (the larger of glibc's two costs).
int64_t heapBytes(int64_t n);
// A std::vector of count elements of each bytes: its 24-byte header and its block.
int64_t vectorBytes(int64_t count, int64_t each);

// Bytes a table of rows x cols takes: the outer vector of row headers and every
// row's block.
int64_t gtMtxBytes(int64_t rows, int64_t cols);

// A table of rows x cols entries, all gUnknown. Negative sizes and a table that
// does not fit in memory end the program with a message naming the file.
GtMtx makeGtMtx(int64_t rows, int64_t cols, const LineReader& source);

// Reads the entry lines "snp cell value" (readMtxEntries) from the stream's current
// position to its end into gtMtx. With rowFirst the SNP index is the outer index,
// otherwise the cell index is. Returns 0.
int readGtMtxToSeq(LineReader& in, GtMtx& gtMtx, bool rowFirst);

}  // namespace quillon

// ===========================================================================
// Crossover calling: the per-gamete Viterbi lattice records and the emission
// and transition model. Scores are natural logarithms.
// ===========================================================================

#include <array>
#include <unordered_map>

namespace quillon {

// One hidden state of a gamete at one covered SNP, one byte. Written to the output
// files as its value plus one.
enum ViState : uint8_t {
  stateRef = 0,  // the gamete carries the template haplotype
  stateAlt = 1,  // the gamete carries the other parental haplotype
  stateN = 2,    // no state: back-pointers of a first node, its state before decoding
};

// A gamete's phase-oriented counts at one SNP: reads of the template haplotype's
// allele and reads of the other allele.
struct SeqCount {
  int64_t cref = 0;
  int64_t calt = 0;
};

// Two values indexed by ViState (element 0 stateRef, element 1 stateAlt).
using StatePair = std::array<double, 2>;

// The distinct count pairs of one chromosome's lattices. A node refers to its pair
// by number, which keeps nodes small and lets every emission pair be worked out
// once per distinct pair.
class CountPairTable {
 public:
  // The number of the pair, adding it when it is new.
  uint32_t intern(SeqCount counts);
  const SeqCount& pair(uint32_t id) const { return pairs_[id]; }
  size_t size() const { return pairs_.size(); }

 private:
  static constexpr int64_t kDirect = 64;  // pairs with both counts below this: direct look-up
  std::vector<uint32_t> direct_;          // id + 1, 0 for a pair not seen yet
  std::unordered_map<uint64_t, std::vector<uint32_t>> others_;  // hash -> ids
  std::vector<SeqCount> pairs_;
};

// One node of a gamete's lattice at one SNP.
struct ViNode {
  int64_t pos = 0;                        // the SNP's position (1-based, base pairs)
  StatePair pathScore = {0.0, 0.0};       // best path score ending here in each state
  uint32_t counts = 0;                    // the node's (cRef, cAlt) in the CountPairTable
  std::array<ViState, 2> pathState = {stateN, stateN};  // previous node's state on each best path
  ViState state = stateN;                 // decoded state (set by the trace-back)
};
static_assert(sizeof(ViNode) == 32, "lattice nodes stay compact");

// The lattice of one gamete.
struct ViGraph {
  std::vector<ViNode> viNodeseq;
  // Element n - 1 is the snpRow of node number n (the node's row in the output
  // matrices). 32 bits are enough: every kept SNP needs a row of entries in the
  // total matrix, and the lattice builder stops at a snpRow beyond them.
  std::vector<uint32_t> spermSnpIndexLookUp;
};

// Emission pairs of the count pairs of a CountPairTable, each worked out once by
// getEmission for the model constants it was last asked with.
class EmissionCache {
 public:
  const StatePair& get(const CountPairTable& table, uint32_t id, double thetaRef, double thetaAlt);

 private:
  uint64_t thetaRefBits_ = 0;
  uint64_t thetaAltBits_ = 0;
  std::vector<StatePair> values_;
  std::vector<uint8_t> known_;
};

// The lattices of one chromosome (`viGraphs`): element g of graphs belongs to gamete
// index g; the count pairs and their emissions are shared by all of them.
struct ViGraphs {
  std::vector<ViGraph> graphs;
  CountPairTable countPairs;
  EmissionCache emissions;

  explicit ViGraphs(size_t nCells = 0) : graphs(nCells) {}
  SeqCount nodeCounts(const ViNode& node) const { return countPairs.pair(node.counts); }
};

// Log binomial density of cAlt successes in cRef + cAlt trials, with success
// probability thetaRef (element 0) and thetaAlt (element 1), from Rmath's dbinom.
StatePair getEmission(int64_t cRef, int64_t cAlt, double thetaRef, double thetaAlt);

// Switch probability between two consecutive covered SNPs of one gamete:
// 1 - exp((-d * 1e-8) * rate). A second position below the first ends the program
// with "Wrong order of snps".
double getTrans(int64_t firstPos, int64_t secondPos, double rate);

}  // namespace quillon
