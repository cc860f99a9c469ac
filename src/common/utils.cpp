/*
 * Supplies two groups of helpers: genotype tables with their up-front memory checks, and the
 * arithmetic behind a gamete's Viterbi lattice. A table is sized with saturating byte counts,
 * compared with the memory limit, filled with gUnknown and then overwritten from matrix entries.
 * For a lattice, count pairs are interned to small ids, and the emission cache turns an id into
 * log likelihoods, so an id must be interned before it is looked up. The table and cache keep
 * state between calls; the other functions keep none.
 */
#include "utils.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "fatal.hpp"

namespace quillon {

Genotype toBinaryGeno(int64_t code, std::string_view encoding) {
  if (encoding == "01") {
    switch (code) {
      case 1: return gALT;
      case 0: return gREF;
      case -1: return gUnknown;
      default: fatal("mtx file geno is not 0,1 or -1");
    }
  }
  switch (code) {
    case 1: return gREF;
    case 2: return gALT;
    default: fatal("mtx file geno is not 1 or 2");
  }
}

std::string_view genoText(Genotype g) {
  switch (g) {
    case gREF: return "0";
    case gALT: return "1";
    default: return "-1";
  }
}

double intPow(double x, int64_t n) {
  switch (n) {
    case 0: return 1.0;
    case 1: return x;
    case 2: return x * x;
    case 3: return x * x * x;
    default: break;
  }
  if (n < 0) return 1.0;
  // For n = 5 (binary 101) the first pass gives x, the second only squares to x^4, and the third
  // multiplies to x * x^4.
  double result = 1.0;
  double square = x;
  for (;;) {
    if (n & 1) result *= square;
    n >>= 1;
    if (n == 0) break;
    square *= square;
  }
  return result;
}

int64_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // INT64_MAX acts as "no limit", so a size check against it cannot refuse a table.
  if (pages <= 0 || pageSize <= 0) return INT64_MAX;
  return static_cast<int64_t>(pages) * static_cast<int64_t>(pageSize);
}

int64_t memoryLimitBytes() {
  int64_t limit = physicalMemoryBytes();
  struct rlimit rl {};
  // Compared as unsigned, and only a value below limit is taken, so the cast back to int64_t
  // cannot turn negative.
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
      rl.rlim_cur < static_cast<rlim_t>(limit)) {
    limit = static_cast<int64_t>(rl.rlim_cur);
  }
  return limit;
}

int64_t availableMemoryBytes() {
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return INT64_MAX;
  char text[4096];
  // One byte is held back for the terminator that strstr and strtoll rely on.
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return INT64_MAX;
  text[n] = '\0';
  const char* field = std::strstr(text, "MemAvailable:");
  if (field == nullptr) return INT64_MAX;
  const long long kib = std::strtoll(field + std::strlen("MemAvailable:"), nullptr, 10);
  // Checked before the multiplication, which could otherwise overflow; text without digits parses
  // as 0 and also lands here.
  if (kib <= 0 || kib > INT64_MAX / 1024) return INT64_MAX;
  return static_cast<int64_t>(kib) * 1024;
}

int64_t bytesTimes(int64_t count, int64_t each) {
  int64_t bytes = 0;
  if (count <= 0 || each <= 0) return 0;
  return __builtin_mul_overflow(count, each, &bytes) ? INT64_MAX : bytes;
}

int64_t bytesPlus(int64_t a, int64_t b) {
  int64_t bytes = 0;
  return __builtin_add_overflow(a, b, &bytes) ? INT64_MAX : bytes;
}

int64_t heapBytes(int64_t n) {
  if (n <= 0) return 0;
  if (n > INT64_MAX - 4096) return INT64_MAX;
  // 100 bytes cost (100 + 23) / 16 * 16 = 112; 1 byte rounds to 16 and is raised to 32.
  if (n < 128 * 1024) return std::max<int64_t>(32, (n + 8 + 15) / 16 * 16);
  // 131072 bytes cost 33 pages, 135168 bytes, because the extra 16 spill into another page.
  return (n + 16 + 4095) / 4096 * 4096;
}

int64_t vectorBytes(int64_t count, int64_t each) {
  return bytesPlus(int64_t{sizeof(std::vector<char>)}, heapBytes(bytesTimes(count, each)));
}

// With 24-byte row headers, 2 x 100 gives 88 for the outer vector, 136 for the prototype and 2 *
// 112 for the rows: 448 bytes.
int64_t gtMtxBytes(int64_t rows, int64_t cols) {
  // The row headers lie in the outer vector's block; the prototype row that every
  // row is copied from counts as one row more.
  return bytesPlus(bytesPlus(vectorBytes(rows, sizeof(GenoRow)), vectorBytes(cols, 1)),
                   bytesTimes(rows, heapBytes(cols)));
}

GtMtx makeGtMtx(int64_t rows, int64_t cols, const LineReader& source) {
  // Must come first: the byte counts treat a negative size as 0, so it would pass the memory check
  // and then become huge as a size_t.
  if (rows < 0 || cols < 0) source.fail("the size line holds a negative count");
  // Memory is over-committed: a table larger than the machine would be filled row by
  // row until the process is killed, so it is refused before any row is made.
  if (gtMtxBytes(rows, cols) > memoryLimitBytes()) {
    source.fail("a genotype table of " + std::to_string(rows) + " x " + std::to_string(cols) +
                " does not fit in memory");
  }
  try {
    // Allocation can still fail after the check, which ignores memory already in use; both
    // handlers are empty so that control falls to the message below.
    return GtMtx(static_cast<size_t>(rows), GenoRow(static_cast<size_t>(cols), gUnknown));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  source.fail("a genotype table of " + std::to_string(rows) + " x " + std::to_string(cols) +
              " does not fit in memory");
}

int readGtMtxToSeq(LineReader& in, GtMtx& gtMtx, bool rowFirst) {
  const int64_t outer = static_cast<int64_t>(gtMtx.size());
  // With no rows at all the inner count is unknown: every entry fails the outer check.
  const int64_t inner = outer > 0 ? static_cast<int64_t>(gtMtx[0].size()) : 0;
  const int64_t nSnps = rowFirst ? outer : inner;
  const int64_t nCells = rowFirst ? inner : outer;
  readMtxEntries(in, nSnps, nCells, rowFirst, [&](const MtxEntry& e) {
    // Cells without an entry keep the value the table already had, gUnknown after makeGtMtx.
    const Genotype g = toBinaryGeno(e.value, "12");
    if (rowFirst) {
      gtMtx[e.row - 1][e.col - 1] = g;
    } else {
      // Entry indices start at 1: "3 7 2" stores gALT at [6][2] here, and at [2][6] with rowFirst.
      gtMtx[e.col - 1][e.row - 1] = g;
    }
  });
  return 0;
}

}  // namespace quillon

// ===========================================================================
// Crossover calling: the per-gamete Viterbi lattice records and the emission
// and transition model.
// ===========================================================================

#include <algorithm>
#include <bit>
#include <cmath>

#include "libraries.hpp"

namespace quillon {

namespace {
uint64_t pairHash(SeqCount c) {
  uint64_t h = static_cast<uint64_t>(c.cref) * 0x9E3779B97F4A7C15ull;
  // Different pairs may share a hash; intern compares the counts themselves, so a collision costs
  // time but never merges pairs.
  h ^= static_cast<uint64_t>(c.calt) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  return h;
}
}  // namespace

uint32_t CountPairTable::intern(SeqCount c) {
  const bool small = c.cref >= 0 && c.cref < kDirect && c.calt >= 0 && c.calt < kDirect;
  uint32_t* slot = nullptr;
  std::vector<uint32_t>* bucket = nullptr;
  if (small) {
    if (direct_.empty()) direct_.assign(kDirect * kDirect, 0);
    // Counts 3 and 5 use slot 3 * 64 + 5 = 197.
    slot = &direct_[static_cast<size_t>(c.cref * kDirect + c.calt)];
    if (*slot != 0) return *slot - 1;
  } else {
    // Large or negative counts go here. The lookup creates an empty bucket for a new hash, which
    // the new id joins below.
    bucket = &others_[pairHash(c)];
    for (uint32_t id : *bucket) {
      if (pairs_[id].cref == c.cref && pairs_[id].calt == c.calt) return id;
    }
  }
  // Keeps the largest id at UINT32_MAX - 1, so id + 1 in a direct slot cannot wrap to 0, the mark
  // for an unseen pair.
  if (pairs_.size() >= UINT32_MAX) fatal("too many distinct count pairs in one chromosome");
  const auto id = static_cast<uint32_t>(pairs_.size());
  // May move the stored pairs, so a reference obtained from pair() must not be held across intern.
  pairs_.push_back(c);
  if (small) {
    *slot = id + 1;
  } else {
    bucket->push_back(id);
  }
  return id;
}

// The returned reference lasts only until a later call clears or grows the cache. Ids are not tied
// to a table, so one cache must stay with one table.
const StatePair& EmissionCache::get(const CountPairTable& table, uint32_t id, double thetaRef,
                                    double thetaAlt) {
  const uint64_t refBits = std::bit_cast<uint64_t>(thetaRef);
  const uint64_t altBits = std::bit_cast<uint64_t>(thetaAlt);
  // Comparing bits makes any change of a constant drop all cached pairs, while a NaN still matches
  // itself.
  if (refBits != thetaRefBits_ || altBits != thetaAltBits_) {
    thetaRefBits_ = refBits;
    thetaAltBits_ = altBits;
    values_.clear();
    known_.clear();
  }
  if (id >= values_.size()) {
    // Growing to the whole table at once avoids a resize for each new id.
    const size_t n = std::max<size_t>(table.size(), size_t{id} + 1);
    values_.resize(n);
    known_.resize(n, 0);
  }
  if (!known_[id]) {
    const SeqCount& c = table.pair(id);
    values_[id] = getEmission(c.cref, c.calt, thetaRef, thetaAlt);
    known_[id] = 1;
  }
  return values_[id];
}

StatePair getEmission(int64_t cRef, int64_t cAlt, double thetaRef, double thetaAlt) {
  int64_t size = 0;
  // Checked on integers, since signed overflow is undefined and the conversion to double would
  // come too late.
  if (__builtin_add_overflow(cRef, cAlt, &size)) {
    fatal("the read counts " + std::to_string(cRef) + " and " + std::to_string(cAlt) +
          " of one SNP add up beyond a signed 64-bit integer");
  }
  const auto x = static_cast<double>(cAlt);
  const auto n = static_cast<double>(size);
  // The final 1 asks for logarithms. With no reads, both elements are 0, so neither state is
  // favoured.
  return {dbinom(x, n, thetaRef, 1), dbinom(x, n, thetaAlt, 1)};
}

double getTrans(int64_t firstPos, int64_t secondPos, double rate) {
  if (secondPos < firstPos) fatal("Wrong order of snps");
  // The distance taken without overflow, whatever the two positions.
  const uint64_t d = static_cast<uint64_t>(secondPos) - static_cast<uint64_t>(firstPos);
  // With rate 1, a distance of 1000000 gives x = -0.01 and a result of about 0.00995; equal
  // positions give 0.
  double x = -static_cast<double>(d) * 1e-8;
  x = x * rate;
  return 1.0 - std::exp(x);
}

}  // namespace quillon
