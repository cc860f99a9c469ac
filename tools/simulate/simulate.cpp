#include "simulate.hpp"

#include <htslib/bgzf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillon {

namespace {

// ---- random numbers: xoshiro256** seeded through splitmix64 ----------------------

uint64_t splitmix64(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

struct Rng {
  uint64_t s[4];

  // Each stream of one run gets its own generator, so that replaying one stream
  // (the read pass runs twice) never depends on how much another one consumed.
  Rng(uint64_t seed, uint64_t stream) {
    uint64_t st = seed ^ (0x5851f42d4c957f2dULL * (stream + 1));
    for (auto& w : s) w = splitmix64(st);
  }

  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  uint64_t next() {
    const uint64_t result = rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
  }

  // Uniform in [0, 1), 53 random bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  // Uniform integer in [0, n), n > 0 (multiply-high; bias below 2^-64 · n).
  uint64_t below(uint64_t n) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
  }

  bool bernoulli(double p) { return uniform() < p; }

  // Poisson by multiplication of uniforms; `limits` from poissonLimits(mean).
  int64_t poisson(const std::vector<double>& limits) {
    int64_t total = 0;
    for (const double limit : limits) {
      double prod = uniform();
      while (prod > limit) {
        ++total;
        prod *= uniform();
      }
    }
    return total;
  }
};

// exp(-piece) for the pieces of a Poisson mean: pieces of at most 16 keep the
// product of uniforms far from underflow, and a sum of independent Poisson variables
// is Poisson. A mean of 0 has no pieces and gives 0 without a draw.
std::vector<double> poissonLimits(double mean) {
  std::vector<double> limits;
  while (mean > 0.0) {
    const double piece = mean > 16.0 ? 16.0 : mean;
    mean -= piece;
    limits.push_back(std::exp(-piece));
  }
  return limits;
}

enum Stream : uint64_t { streamSnps = 0, streamGametes = 1, streamCoverage = 2, streamReads = 3 };

// ---- buffered output --------------------------------------------------------------

class OutFile {
 public:
  explicit OutFile(std::string path) : path_(std::move(path)), buf_(1 << 20) {
    f_ = std::fopen(path_.c_str(), "wb");
    if (!f_) throw std::runtime_error("cannot open file " + path_ + " for writing");
  }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile() {
    if (f_) std::fclose(f_);
  }

  void put(std::string_view s) {
    if (s.size() > buf_.size() - n_) flush();
    if (s.size() > buf_.size()) {
      write(s.data(), s.size());
      return;
    }
    std::copy(s.begin(), s.end(), buf_.data() + n_);
    n_ += s.size();
  }
  void put(char c) {
    if (n_ == buf_.size()) flush();
    buf_[n_++] = c;
  }
  void put(int64_t v) {
    if (buf_.size() - n_ < 24) flush();
    n_ = static_cast<size_t>(std::to_chars(buf_.data() + n_, buf_.data() + buf_.size(), v).ptr -
                             buf_.data());
  }

  // Room for at least `len` bytes at the returned pointer; commit(end) keeps them.
  char* reserve(size_t len) {
    if (buf_.size() - n_ < len) flush();
    return buf_.data() + n_;
  }
  void commit(const char* end) { n_ = static_cast<size_t>(end - buf_.data()); }

  void close() {
    flush();
    FILE* f = f_;
    f_ = nullptr;
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write file " + path_);
  }

 private:
  void flush() {
    write(buf_.data(), n_);
    n_ = 0;
  }
  void write(const char* p, size_t len) {
    if (len && std::fwrite(p, 1, len, f_) != len)
      throw std::runtime_error("cannot write file " + path_);
  }

  std::string path_;
  FILE* f_ = nullptr;
  std::vector<char> buf_;
  size_t n_ = 0;
};

// ---- the individual and its gametes -----------------------------------------------

struct Plan {
  std::vector<int64_t> pos;     // SNP positions, strictly increasing
  std::vector<char> ref, alt;   // bases
  std::vector<uint8_t> hap0;    // allele of parental haplotype 0 (0 REF, 1 ALT)
  std::vector<uint8_t> startHap;        // per gamete
  std::vector<int64_t> xoBegin;         // per gamete + 1: offsets into xoSnp
  std::vector<int64_t> xoSnp;           // k: crossover between SNP k-1 and SNP k (0-based)
};

Plan makePlan(const SimConfig& cfg) {
  Plan plan;
  const auto nSnps = static_cast<size_t>(cfg.nSnps);
  const auto len = static_cast<uint64_t>(cfg.chromLength);

  Rng snpRng(cfg.seed, streamSnps);
  std::vector<int64_t>& pos = plan.pos;
  pos.reserve(nSnps);
  while (pos.size() < nSnps) {
    const size_t missing = nSnps - pos.size();
    for (size_t i = 0; i < missing; ++i) pos.push_back(1 + static_cast<int64_t>(snpRng.below(len)));
    std::sort(pos.begin(), pos.end());
    pos.erase(std::unique(pos.begin(), pos.end()), pos.end());
  }

  static constexpr char bases[4] = {'A', 'C', 'G', 'T'};
  plan.ref.resize(nSnps);
  plan.alt.resize(nSnps);
  plan.hap0.resize(nSnps);
  for (size_t i = 0; i < nSnps; ++i) {
    const uint64_t r = snpRng.below(4);
    const uint64_t a = (r + 1 + snpRng.below(3)) % 4;
    plan.ref[i] = bases[r];
    plan.alt[i] = bases[a];
    plan.hap0[i] = static_cast<uint8_t>(snpRng.next() >> 63);
  }

  Rng gamRng(cfg.seed, streamGametes);
  const auto nGametes = static_cast<size_t>(cfg.nGametes);
  plan.startHap.resize(nGametes);
  plan.xoBegin.assign(nGametes + 1, 0);
  std::vector<int64_t> ks;
  const std::vector<double> xoLimits = poissonLimits(cfg.meanCrossovers);
  for (size_t g = 0; g < nGametes; ++g) {
    plan.startHap[g] = static_cast<uint8_t>(gamRng.next() >> 63);
    const int64_t n = gamRng.poisson(xoLimits);
    ks.clear();
    for (int64_t j = 0; j < n; ++j) {
      const int64_t x = 1 + static_cast<int64_t>(gamRng.below(len));
      // SNPs at or left of x keep the haplotype, SNPs right of x take the other one.
      const int64_t k = std::upper_bound(pos.begin(), pos.end(), x) - pos.begin();
      if (k >= 1 && k < cfg.nSnps) ks.push_back(k);
    }
    std::sort(ks.begin(), ks.end());
    // Two crossovers between the same pair of SNPs cancel.
    for (size_t j = 0; j < ks.size();) {
      size_t e = j;
      while (e < ks.size() && ks[e] == ks[j]) ++e;
      if ((e - j) % 2 == 1) plan.xoSnp.push_back(ks[j]);
      j = e;
    }
    plan.xoBegin[g + 1] = static_cast<int64_t>(plan.xoSnp.size());
  }
  return plan;
}

// Runs the reads of every covered (SNP, gamete) pair, SNP by SNP and gamete by gamete
// within a SNP, and hands each to sink(snp, gamete, total, alt, call). The random
// streams start afresh on every call, so two calls see the same pairs.
template <class Sink>
void generateReads(const SimConfig& cfg, const Plan& plan, Sink&& sink) {
  Rng covRng(cfg.seed, streamCoverage);
  Rng readRng(cfg.seed, streamReads);
  const int64_t nGametes = cfg.nGametes;
  const double p = cfg.coverage;
  const double logMiss = p > 0.0 && p < 1.0 ? std::log1p(-p) : 0.0;
  // Uncovered gametes skipped before the next covered one (geometric).
  auto skip = [&]() -> int64_t {
    if (p >= 1.0) return 0;
    if (p <= 0.0) return nGametes;
    const double u = 1.0 - covRng.uniform();  // in (0, 1]
    const double k = std::floor(std::log(u) / logMiss);
    return k >= static_cast<double>(nGametes) ? nGametes : static_cast<int64_t>(k);
  };
  const std::vector<double> depthLimits = poissonLimits(cfg.meanDepth - 1.0);

  std::vector<int64_t> next(plan.xoBegin.begin(), plan.xoBegin.end() - 1);
  std::vector<uint8_t> hap(plan.startHap);
  for (int64_t i = 0; i < cfg.nSnps; ++i) {
    for (int64_t g = skip(); g < nGametes; g += 1 + skip()) {
      while (next[g] < plan.xoBegin[g + 1] && plan.xoSnp[next[g]] <= i) {
        hap[g] ^= 1;
        ++next[g];
      }
      const int allele = plan.hap0[i] ^ hap[g];
      const int64_t depth = 1 + readRng.poisson(depthLimits);
      int64_t alt = 0;
      for (int64_t r = 0; r < depth; ++r) alt += allele ^ static_cast<int>(readRng.bernoulli(cfg.readError));
      int call;
      if (2 * alt > depth) call = 2;
      else if (2 * alt < depth) call = 1;
      else call = 1 + static_cast<int>(readRng.next() >> 63);
      sink(i, g, depth, alt, call);
    }
  }
}

std::string pathIn(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / name).string();
}

constexpr std::string_view banner = "%%MatrixMarket matrix coordinate integer general\n";

void putSizeLine(OutFile& f, int64_t rows, int64_t cols, int64_t entries) {
  f.put(banner);
  f.put(rows);
  f.put(' ');
  f.put(cols);
  f.put(' ');
  f.put(entries);
  f.put('\n');
}

// One entry line; `row` is the row number's text followed by a blank.
void putEntry(OutFile& f, std::string_view row, int64_t col, int64_t value) {
  char* p = f.reserve(row.size() + 42);
  p = std::copy(row.begin(), row.end(), p);
  p = std::to_chars(p, p + 20, col).ptr;
  *p++ = ' ';
  p = std::to_chars(p, p + 20, value).ptr;
  *p++ = '\n';
  f.commit(p);
}

void writeVcf(const SimConfig& cfg, const Plan& plan, const std::string& path) {
  BGZF* fp = bgzf_open(path.c_str(), "w");
  if (!fp) throw std::runtime_error("cannot open file " + path + " for writing");
  std::string text;
  bool ok = true;
  auto flush = [&]() {
    if (!text.empty() && bgzf_write(fp, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      ok = false;
    text.clear();
  };
  text += "##fileformat=VCFv4.2\n##contig=<ID=" + cfg.chrom +
          ",length=" + std::to_string(cfg.chromLength) + ">\n";
  text += "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
  text += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t" + cfg.sample + "\n";
  char num[24];
  for (size_t i = 0; i < plan.pos.size(); ++i) {
    text += cfg.chrom;
    text += '\t';
    text.append(num, std::to_chars(num, num + sizeof num, plan.pos[i]).ptr);
    text += "\t.\t";
    text += plan.ref[i];
    text += '\t';
    text += plan.alt[i];
    text += "\t.\t.\t.\tGT\t0/1\n";
    if (text.size() > (1u << 20)) flush();
  }
  flush();
  if (bgzf_close(fp) != 0) ok = false;
  if (!ok) throw std::runtime_error("cannot write file " + path);
}

bool hasBlank(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c <= ' ' || c == 127; });
}

}  // namespace

std::string checkSimConfig(const SimConfig& cfg) {
  if (cfg.chromLength < 1 || cfg.chromLength > 2147483647)
    return "chromosome length must be from 1 to 2147483647";
  if (cfg.nSnps < 1 || cfg.nSnps > cfg.chromLength)
    return "SNP count must be from 1 to the chromosome length";
  if (cfg.nSnps > 2147483647) return "SNP count must be at most 2147483647";
  if (cfg.nGametes < 1 || cfg.nGametes > 2147483647) return "gamete count must be from 1 to 2147483647";
  if (!(cfg.coverage >= 0.0 && cfg.coverage <= 1.0)) return "coverage must be from 0 to 1";
  if (!(cfg.meanDepth >= 1.0 && cfg.meanDepth <= 1000.0)) return "mean depth must be from 1 to 1000";
  if (!(cfg.readError >= 0.0 && cfg.readError <= 1.0)) return "read error must be from 0 to 1";
  if (!(cfg.meanCrossovers >= 0.0 && cfg.meanCrossovers <= 1000.0))
    return "mean crossover count must be from 0 to 1000";
  if (cfg.chrom.empty() || hasBlank(cfg.chrom) || cfg.chrom.find('/') != std::string::npos ||
      cfg.chrom.find(',') != std::string::npos || cfg.chrom.find('>') != std::string::npos)
    return "chromosome name must be non-empty, without blanks, '/', ',' or '>'";
  if (cfg.sample.empty() || hasBlank(cfg.sample)) return "sample name must be non-empty, without blanks";
  return "";
}

void simulate(const SimConfig& cfg, const std::string& outDir) {
  if (std::string why = checkSimConfig(cfg); !why.empty()) throw std::invalid_argument(why);
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) throw std::runtime_error("cannot create directory " + outDir + ": " + ec.message());

  const Plan plan = makePlan(cfg);
  const std::string& chrom = cfg.chrom;

  // SNP annotation and the haplotype truth.
  {
    OutFile annot(pathIn(outDir, chrom + "_snpAnnot.txt"));
    OutFile truth(pathIn(outDir, "truth_haplotype.txt"));
    annot.put("POS\tREF\tALT\n");
    truth.put("POS\tHAP0\n");
    for (size_t i = 0; i < plan.pos.size(); ++i) {
      annot.put(plan.pos[i]);
      annot.put('\t');
      annot.put(plan.ref[i]);
      annot.put('\t');
      annot.put(plan.alt[i]);
      annot.put('\n');
      truth.put(plan.pos[i]);
      truth.put('\t');
      truth.put(static_cast<char>('0' + plan.hap0[i]));
      truth.put('\n');
    }
    annot.close();
    truth.close();
  }

  // Barcodes: the gamete index in base 4 over ACGT, 16 letters, then "-1".
  {
    OutFile bc(pathIn(outDir, "barcodes.tsv"));
    static constexpr char bases[4] = {'A', 'C', 'G', 'T'};
    char code[19];
    code[16] = '-';
    code[17] = '1';
    code[18] = '\n';
    for (int64_t g = 0; g < cfg.nGametes; ++g) {
      auto v = static_cast<uint64_t>(g);
      for (int j = 15; j >= 0; --j, v >>= 2) code[j] = bases[v & 3];
      bc.put(std::string_view(code, sizeof code));
    }
    bc.close();
  }

  // Crossover truth; a gamete without crossover gets one line with positions -1.
  {
    OutFile xo(pathIn(outDir, "truth_crossovers.txt"));
    xo.put("gamete\tstartHap\tleftPos\trightPos\n");
    for (int64_t g = 0; g < cfg.nGametes; ++g) {
      const int64_t b = plan.xoBegin[g], e = plan.xoBegin[g + 1];
      auto line = [&](int64_t left, int64_t right) {
        xo.put(g);
        xo.put('\t');
        xo.put(static_cast<char>('0' + plan.startHap[g]));
        xo.put('\t');
        xo.put(left);
        xo.put('\t');
        xo.put(right);
        xo.put('\n');
      };
      if (b == e) line(-1, -1);
      for (int64_t j = b; j < e; ++j) line(plan.pos[plan.xoSnp[j] - 1], plan.pos[plan.xoSnp[j]]);
    }
    xo.close();
  }

  writeVcf(cfg, plan, pathIn(outDir, chrom + ".vcf.gz"));

  // Reads: a counting pass for the size lines, then the same pairs again to write.
  int64_t nEntries = 0, nAltEntries = 0;
  generateReads(cfg, plan, [&](int64_t, int64_t, int64_t, int64_t alt, int) {
    ++nEntries;
    nAltEntries += alt > 0;
  });

  OutFile gt(pathIn(outDir, chrom + "_gtMtx.mtx"));
  OutFile total(pathIn(outDir, chrom + "_totalMtx.mtx"));
  OutFile altM(pathIn(outDir, chrom + "_altMtx.mtx"));
  putSizeLine(gt, cfg.nSnps, cfg.nGametes, nEntries);
  putSizeLine(total, cfg.nSnps, cfg.nGametes, nEntries);
  putSizeLine(altM, cfg.nSnps, cfg.nGametes, nAltEntries);
  char rowText[24];
  std::string_view row;
  int64_t rowOf = -1;
  generateReads(cfg, plan, [&](int64_t i, int64_t g, int64_t depth, int64_t alt, int call) {
    if (i != rowOf) {
      char* e = std::to_chars(rowText, rowText + 20, i + 1).ptr;
      *e++ = ' ';
      row = std::string_view(rowText, static_cast<size_t>(e - rowText));
      rowOf = i;
    }
    putEntry(gt, row, g + 1, call);
    putEntry(total, row, g + 1, depth);
    if (alt > 0) putEntry(altM, row, g + 1, alt);
  });
  gt.close();
  total.close();
  altM.close();
}

}  // namespace quillon
