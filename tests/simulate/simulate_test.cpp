/*
 * Runs the read simulator on small configs and reads its output files back, checking them against
 * each other and not against stored copies. The tests call quillon::simulate directly, except the
 * last, which starts the built program through the shell. Each test works in scratch folders of
 * its own, and the helpers turn a file into raw bytes, lines or a sparse matrix. The strictest
 * test rebuilds every gamete's haplotype from the truth files and predicts the read counts from
 * it, which works only with the read error at 0.
 */
#include "simulate.hpp"

#include <gtest/gtest.h>
#include <htslib/bgzf.h>

#include <cmath>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using quillon::SimConfig;

namespace {

// Binary mode keeps the comparison byte for byte. A missing file reads as an empty string, so two
// missing files would compare equal without the existence check in the seed test.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Clears what an earlier run left and returns a path that does not exist yet, so simulate has to
// create the folder itself.
fs::path scratch(const std::string& name) {
  fs::path d = fs::path(::testing::TempDir()) / ("quillon_sim_" + name);
  fs::remove_all(d);
  return d;
}

// A sparse matrix as read from disk: entries maps the file's 1-based (row, column) to the value,
// and n is the entry count the header declares.
struct Mtx {
  int64_t rows = 0, cols = 0, n = 0;
  std::map<std::pair<int64_t, int64_t>, int64_t> entries;
};

Mtx readMtx(const fs::path& p) {
  std::vector<std::string> ls = lines(p);
  Mtx m;
  EXPECT_GE(ls.size(), 2u) << p;
  EXPECT_EQ(ls[0], "%%MatrixMarket matrix coordinate integer general");
  std::istringstream(ls[1]) >> m.rows >> m.cols >> m.n;
  for (size_t i = 2; i < ls.size(); ++i) {
    int64_t r, c, v;
    std::istringstream(ls[i]) >> r >> c >> v;
    // emplace reports false for a coordinate already present, so a cell listed twice fails here
    // instead of being silently dropped.
    EXPECT_TRUE(m.entries.emplace(std::make_pair(r, c), v).second) << p << " line " << i + 1;
  }
  // The header's count must equal the number of distinct coordinates actually read.
  EXPECT_EQ(static_cast<int64_t>(m.entries.size()), m.n) << p;
  return m;
}

const std::vector<std::string> kFiles = {"chr1_gtMtx.mtx", "chr1_snpAnnot.txt", "chr1_totalMtx.mtx",
                                         "chr1_altMtx.mtx", "barcodes.tsv", "chr1.vcf.gz",
                                         "truth_haplotype.txt", "truth_crossovers.txt"};

// The valid base config that other tests edit. It gives 400 * 60 * 0.2 = 4800 expected matrix
// entries: quick to simulate, yet enough for the range checks and for ties to turn up.
SimConfig small() {
  SimConfig c;
  c.nSnps = 400;
  c.nGametes = 60;
  c.coverage = 0.2;
  c.meanDepth = 2.0;
  c.chromLength = 100000;
  c.seed = 7;
  return c;
}

}  // namespace

TEST(Simulate, SameSeedSameBytesOtherSeedOtherBytes) {
  const fs::path a = scratch("a"), b = scratch("b"), c = scratch("c");
  quillon::simulate(small(), a.string());
  quillon::simulate(small(), b.string());
  SimConfig other = small();
  other.seed = 8;
  quillon::simulate(other, c.string());
  for (const auto& f : kFiles) {
    ASSERT_TRUE(fs::exists(a / f)) << f;
    EXPECT_EQ(slurp(a / f), slurp(b / f)) << f;
  }
  // One differing file is enough to show that the seed reaches the random draws.
  EXPECT_NE(slurp(a / "chr1_gtMtx.mtx"), slurp(c / "chr1_gtMtx.mtx"));
}

TEST(Simulate, MatricesAgreeWithEachOther) {
  const fs::path d = scratch("mtx");
  const SimConfig cfg = small();
  quillon::simulate(cfg, d.string());
  const Mtx gt = readMtx(d / "chr1_gtMtx.mtx");
  const Mtx total = readMtx(d / "chr1_totalMtx.mtx");
  const Mtx alt = readMtx(d / "chr1_altMtx.mtx");
  for (const Mtx* m : {&gt, &total, &alt}) {
    EXPECT_EQ(m->rows, cfg.nSnps);
    EXPECT_EQ(m->cols, cfg.nGametes);
  }
  // Equal counts, together with the lookup of every total key in gt below, prove that both
  // matrices hold the same set of cells.
  ASSERT_EQ(gt.n, total.n);
  // The accepted range is 20 percent either side of the expected 4800, so between 3840 and 5760.
  EXPECT_GT(gt.n, cfg.nSnps * cfg.nGametes * cfg.coverage * 0.8);
  EXPECT_LT(gt.n, cfg.nSnps * cfg.nGametes * cfg.coverage * 1.2);
  int ties = 0;
  for (const auto& [key, t] : total.entries) {
    ASSERT_TRUE(gt.entries.count(key));
    EXPECT_GE(key.first, 1);
    EXPECT_LE(key.first, cfg.nSnps);
    EXPECT_GE(key.second, 1);
    EXPECT_LE(key.second, cfg.nGametes);
    const auto it = alt.entries.find(key);
    // The alt matrix stores no zeros, so an absent key means that none of the cell's reads showed
    // the alternative allele.
    const int64_t a = it == alt.entries.end() ? 0 : it->second;
    ASSERT_GE(t, 1);
    ASSERT_LE(a, t);
    const int64_t call = gt.entries.at(key);
    // The call follows the majority of reads, tested in integers to avoid a division: with t = 3,
    // a = 2 gives 4 > 3 and call 2, while a = 1 gives 2 < 3 and call 1. With t = 2 and a = 1
    // neither side wins and either call is accepted.
    if (2 * a > t) {
      EXPECT_EQ(call, 2);
    } else if (2 * a < t) {
      EXPECT_EQ(call, 1);
    } else {
      ++ties;
      EXPECT_TRUE(call == 1 || call == 2);
    }
  }
  // Without at least one tie the last branch above would have gone untested.
  EXPECT_GT(ties, 0);
  for (const auto& [key, a] : alt.entries) {
    EXPECT_TRUE(total.entries.count(key));
    EXPECT_GT(a, 0);
  }
}

// Error-free reads must show exactly the haplotype the truth files give each gamete.
TEST(Simulate, AnnotationVcfAndTruthAreConsistent) {
  const fs::path d = scratch("truth");
  SimConfig cfg = small();
  cfg.readError = 0.0;
  cfg.meanCrossovers = 3.0;
  quillon::simulate(cfg, d.string());

  const auto annot = lines(d / "chr1_snpAnnot.txt");
  const auto hap = lines(d / "truth_haplotype.txt");
  ASSERT_EQ(annot.size(), static_cast<size_t>(cfg.nSnps + 1));
  ASSERT_EQ(hap.size(), annot.size());
  EXPECT_EQ(annot[0], "POS\tREF\tALT");
  EXPECT_EQ(hap[0], "POS\tHAP0");
  std::vector<int64_t> pos;
  std::vector<int> hap0;
  for (size_t i = 1; i < annot.size(); ++i) {
    int64_t p;
    std::string ref, alt;
    std::istringstream(annot[i]) >> p >> ref >> alt;
    EXPECT_TRUE(ref.size() == 1 && alt.size() == 1 && ref != alt &&
                std::string("ACGT").find(ref) != std::string::npos &&
                std::string("ACGT").find(alt) != std::string::npos)
        << annot[i];
    EXPECT_GE(p, 1);
    EXPECT_LE(p, cfg.chromLength);
    // Positions must rise strictly; the binary search for crossover positions further down relies
    // on it.
    if (!pos.empty()) {
      EXPECT_LT(pos.back(), p);
    }
    pos.push_back(p);
    // Rebuilds the whole line from the annotated position and its last character, so a wrong
    // position, separator or allele all show up as a mismatch.
    EXPECT_EQ(hap[i], std::to_string(p) + (hap[i].back() == '1' ? "\t1" : "\t0"));
    hap0.push_back(hap[i].back() - '0');
  }

  // Each gamete's haplotype index at every SNP, from the crossover truth.
  const auto xo = lines(d / "truth_crossovers.txt");
  EXPECT_EQ(xo[0], "gamete\tstartHap\tleftPos\trightPos");
  // -1 marks a gamete with no truth row yet; after the loop none may be left.
  std::vector<int> start(cfg.nGametes, -1);
  // For each gamete, the 0-based index of the first SNP after each crossover.
  std::vector<std::vector<int64_t>> flips(cfg.nGametes);
  for (size_t i = 1; i < xo.size(); ++i) {
    int64_t g, s, l, r;
    std::istringstream(xo[i]) >> g >> s >> l >> r;
    ASSERT_TRUE(g >= 0 && g < cfg.nGametes && (s == 0 || s == 1)) << xo[i];
    if (start[g] != -1) {
      EXPECT_EQ(start[g], s);
    }
    start[g] = static_cast<int>(s);
    // A row with -1 for both positions stands for a gamete without crossovers, so no crossover may
    // have been listed for it before.
    if (l == -1) {
      EXPECT_EQ(r, -1);
      EXPECT_TRUE(flips[g].empty());
      continue;
    }
    // The two positions must be neighbouring SNPs. With SNPs at 10, 25 and 40, a row with l = 25
    // and r = 40 gives k = 2, and pos[1] must be 25.
    const auto k = std::lower_bound(pos.begin(), pos.end(), r) - pos.begin();
    ASSERT_TRUE(k > 0 && k < cfg.nSnps && pos[k] == r && pos[k - 1] == l) << xo[i];
    // Strictly rising indices keep the list sorted for upper_bound below and rule out two rows for
    // the same gap.
    if (!flips[g].empty()) {
      EXPECT_LT(flips[g].back(), k);
    }
    flips[g].push_back(k);
  }
  for (int s : start) EXPECT_NE(s, -1);
  const Mtx total = readMtx(d / "chr1_totalMtx.mtx");
  const Mtx alt = readMtx(d / "chr1_altMtx.mtx");
  for (const auto& [key, t] : total.entries) {
    const int64_t i = key.first - 1, g = key.second - 1;
    // Counts the crossovers at or before SNP i, as a flip takes effect from its own index on: with
    // flips 5 and 9, SNP 4 has 0 before it, SNP 5 has 1 and SNP 9 has 2.
    const auto before = std::upper_bound(flips[g].begin(), flips[g].end(), i) - flips[g].begin();
    // Two flips cancel, so only the parity counts. With hap0 = 1, start = 0 and one crossover
    // before, 1 ^ 0 ^ 1 = 0: the gamete carries the reference allele and no read may show the
    // alternative.
    const int allele = hap0[i] ^ start[g] ^ static_cast<int>(before % 2);
    const auto it = alt.entries.find(key);
    EXPECT_EQ(it == alt.entries.end() ? 0 : it->second, allele ? t : 0);
  }

  // The VCF: header and one 0/1 record per SNP at the annotated position.
  BGZF* fp = bgzf_open((d / "chr1.vcf.gz").c_str(), "r");
  ASSERT_NE(fp, nullptr);
  std::string vcf;
  char buf[65536];
  for (ssize_t n; (n = bgzf_read(fp, buf, sizeof buf)) > 0;) vcf.append(buf, n);
  bgzf_close(fp);
  std::istringstream vin(vcf);
  std::vector<std::string> vl;
  for (std::string l; std::getline(vin, l);) vl.push_back(l);
  // Four header lines come before the records, so the first SNP's record is vl[4].
  ASSERT_EQ(vl.size(), pos.size() + 4);
  EXPECT_EQ(vl[0], "##fileformat=VCFv4.2");
  EXPECT_EQ(vl[1], "##contig=<ID=chr1,length=100000>");
  EXPECT_EQ(vl[3], "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tdonor");
  std::istringstream a1(annot[1]);
  std::string p1, r1, x1;
  a1 >> p1 >> r1 >> x1;
  EXPECT_EQ(vl[4], "chr1\t" + p1 + "\t.\t" + r1 + "\t" + x1 + "\t.\t.\t.\tGT\t0/1");

  const auto bc = lines(d / "barcodes.tsv");
  EXPECT_EQ(bc.size(), static_cast<size_t>(cfg.nGametes));
  EXPECT_EQ(std::set<std::string>(bc.begin(), bc.end()).size(), bc.size());
  EXPECT_EQ(bc[1], "AAAAAAAAAAAAAAAC-1");
}

TEST(Simulate, CrossoverCountNearTheMean) {
  const fs::path d = scratch("xo");
  SimConfig cfg;
  cfg.nSnps = 5000;
  cfg.nGametes = 2000;
  // No coverage leaves the matrices empty, but the crossover truth must still be written for every
  // gamete.
  cfg.coverage = 0.0;
  cfg.meanCrossovers = 1.0;
  cfg.chromLength = 1000000;
  quillon::simulate(cfg, d.string());
  const auto xo = lines(d / "truth_crossovers.txt");
  int64_t n = 0;
  // Counts crossovers, not gametes: a gamete with three has three rows, and the placeholder row of
  // one without any adds 0.
  for (size_t i = 1; i < xo.size(); ++i) n += xo[i].find("\t-1\t-1") == std::string::npos;
  // Expected about 2000 (a few fall outside the SNPs or cancel); sd about 45.
  EXPECT_GT(n, 1800);
  EXPECT_LT(n, 2150);
  EXPECT_EQ(readMtx(d / "chr1_gtMtx.mtx").n, 0);
}

TEST(Simulate, RefusedConfigs) {
  struct Case {
    const char* what;
    void (*edit)(SimConfig&);
  };
  const Case cases[] = {
      {"no SNPs", [](SimConfig& c) { c.nSnps = 0; }},
      {"more SNPs than bases", [](SimConfig& c) { c.nSnps = 11, c.chromLength = 10; }},
      {"no gametes", [](SimConfig& c) { c.nGametes = 0; }},
      {"coverage above 1", [](SimConfig& c) { c.coverage = 1.5; }},
      {"coverage NaN", [](SimConfig& c) { c.coverage = std::nan(""); }},
      {"depth below 1", [](SimConfig& c) { c.meanDepth = 0.5; }},
      {"negative error", [](SimConfig& c) { c.readError = -0.1; }},
      {"negative crossovers", [](SimConfig& c) { c.meanCrossovers = -1; }},
      {"length beyond VCF range", [](SimConfig& c) { c.chromLength = 3000000000LL; }},
      {"blank in chromosome", [](SimConfig& c) { c.chrom = "chr 1"; }},
      {"empty sample", [](SimConfig& c) { c.sample = ""; }},
  };
  for (const Case& c : cases) {
    // Every case starts from the valid config again, so the refusal can only come from its own
    // edit.
    SimConfig cfg = small();
    c.edit(cfg);
    EXPECT_FALSE(quillon::checkSimConfig(cfg).empty()) << c.what;
    EXPECT_THROW(quillon::simulate(cfg, scratch("bad").string()), std::invalid_argument) << c.what;
  }
  // An empty message means accepted. This also shows that the base config is not itself the reason
  // for the refusals above.
  EXPECT_EQ(quillon::checkSimConfig(small()), "");
}

TEST(Simulate, CommandLineRefusesBadValues) {
  const std::string out = scratch("cli").string();
  const std::string exe = SIMULATE_EXE;
  // "--gametes" comes last on the program's command line, since the shell takes the redirection
  // for itself, and so tests an option without its value.
  for (const char* args : {"--snps abc", "--coverage 2", "--gametes", "--bogus 1", "--seed -1"}) {
    const std::string cmd = exe + " --out " + out + " " + args + " 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << args;
    // Exactly 1 is required: the shell reports 127 for a program it cannot find and 128 plus the
    // signal for a crash, and neither may pass as a refusal.
    EXPECT_EQ(WEXITSTATUS(rc), 1) << args;
  }
  const std::string ok = exe + " --out " + out + " --snps 50 --gametes 5 --length 1000";
  EXPECT_EQ(std::system(ok.c_str()), 0);
  EXPECT_TRUE(fs::exists(fs::path(out) / "chr1_gtMtx.mtx"));
}
