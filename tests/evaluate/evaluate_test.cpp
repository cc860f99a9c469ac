// The evaluator that scores the end-to-end test and the envelope: small hand-made
// truth and call files, each with its report line worked out by hand.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "evaluate.hpp"
#include "support.hpp"

using quillon::test::TempDir;
using quillon::test::writeFile;

namespace {

// Truth haplotype 0 at four SNPs: 0 1 1 0.
const char* kTruthHaplotype = "POS\tHAP0\n100\t0\n200\t1\n300\t1\n400\t0\n";

std::string annotation(const std::string& phases) {
  std::string text = "POS\tREF\tALT\tPhase\n";
  int pos = 100;
  for (char p : phases) {
    text += std::to_string(pos) + "\tA\tG\t" + (p == 'n' ? std::string("-1") : std::string(1, p)) + "\n";
    pos += 100;
  }
  return text;
}

TEST(EvaluatePhase, SharesUpToOneGlobalFlip) {
  const struct {
    const char* name;
    std::string phases;  // one character per SNP; n is -1
    const char* report;
  } cases[] = {
      {"same as the truth", "0110", "snps 4 phased 4 phasedShare 1.0000 agreement 1.0000"},
      {"the global flip", "1001", "snps 4 phased 4 phasedShare 1.0000 agreement 1.0000"},
      // Three phased, two of them equal to the truth: 2/3.
      {"one unphased, one wrong", "01n1", "snps 4 phased 3 phasedShare 0.7500 agreement 0.6667"},
      // One of four equal: the flip makes it three of four.
      {"mostly flipped", "1000", "snps 4 phased 4 phasedShare 1.0000 agreement 0.7500"},
      {"two of four each way", "0101", "snps 4 phased 4 phasedShare 1.0000 agreement 0.5000"},
      {"no phased SNP", "nnnn", "snps 4 phased 0 phasedShare 0.0000 agreement n/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "truth.txt", kTruthHaplotype);
    writeFile(dir / "phased.txt", annotation(c.phases));
    EXPECT_EQ(quillon::eval::phaseReport(quillon::eval::phaseAccuracy(dir / "truth.txt", dir / "phased.txt")),
              c.report);
  }
}

TEST(EvaluatePhase, NoSnpsAndMismatchedInput) {
  TempDir dir;
  writeFile(dir / "empty-truth.txt", "POS\tHAP0\n");
  writeFile(dir / "empty.txt", annotation(""));
  EXPECT_EQ(quillon::eval::phaseReport(quillon::eval::phaseAccuracy(dir / "empty-truth.txt", dir / "empty.txt")),
            "snps 0 phased 0 phasedShare n/a agreement n/a");
  writeFile(dir / "truth.txt", kTruthHaplotype);
  const struct {
    const char* name;
    std::string annot;
    const char* message;
  } bad[] = {
      {"fewer SNPs", annotation("011"), "short.txt: 3 SNPs, the truth has 4"},
      {"more SNPs", annotation("01100"), "short.txt:6: more SNPs than the truth's 4"},
      {"a phase that is no phase", annotation("0120"), "short.txt:4: phase is not 0, 1 or -1"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    writeFile(dir / "short.txt", b.annot);
    try {
      quillon::eval::phaseAccuracy(dir / "truth.txt", dir / "short.txt");
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), dir / b.message);
    }
  }
}

// A called boundary is the gap [end of one segment, start of the next] of a gamete;
// it finds a true crossover [leftPos, rightPos] of the same gamete when the two
// closed intervals share at least one position.
TEST(EvaluateCrossovers, BoundariesAgainstTrueCrossovers) {
  const char* header = "gamete\tstartHap\tleftPos\trightPos\n";
  const struct {
    const char* name;
    std::string truth;     // lines after the header
    std::string segments;  // Viterbi segment list
    const char* report;
  } cases[] = {
      {"gap ends on the crossover's right SNP", "0\t0\t200\t300\n",
       "ithSperm0 100 150 -9.0 4 1\nithSperm0 300 400 -9.0 4 2\n",
       "true 1 called 1 recall 1.0000 precision 1.0000"},
      {"gap starts on the crossover's left SNP", "0\t0\t200\t300\n",
       "ithSperm0 100 200 -9.0 4 1\nithSperm0 350 400 -9.0 4 2\n",
       "true 1 called 1 recall 1.0000 precision 1.0000"},
      {"gap ends one short of the crossover", "0\t0\t200\t300\n",
       "ithSperm0 100 150 -9.0 4 1\nithSperm0 199 400 -9.0 4 2\n",
       "true 1 called 1 recall 0.0000 precision 0.0000"},
      {"gap starts one past the crossover", "0\t0\t200\t300\n",
       "ithSperm0 100 301 -9.0 4 1\nithSperm0 350 400 -9.0 4 2\n",
       "true 1 called 1 recall 0.0000 precision 0.0000"},
      {"segments listed out of order", "0\t0\t200\t300\n",
       "ithSperm0 300 400 -9.0 4 2\nithSperm0 100 150 -9.0 4 1\n",
       "true 1 called 1 recall 1.0000 precision 1.0000"},
      // Both crossovers lie in the one gap: each counts as found, the boundary once.
      {"one boundary spanning two crossovers", "0\t0\t200\t210\n0\t1\t400\t410\n",
       "ithSperm0 100 150 -9.0 4 1\nithSperm0 500 600 -9.0 4 2\n",
       "true 2 called 1 recall 1.0000 precision 1.0000"},
      {"the boundary is another gamete's", "0\t0\t200\t300\n1\t0\t-1\t-1\n",
       "ithSperm0 100 400 -9.0 8 1\nithSperm1 100 150 -9.0 4 1\nithSperm1 300 400 -9.0 4 2\n",
       "true 1 called 1 recall 0.0000 precision 0.0000"},
      // Gamete 0: found; gamete 1: one crossover missed, one false boundary.
      {"two gametes", "0\t0\t200\t300\n1\t1\t500\t600\n",
       "ithSperm0 100 250 -9.0 4 1\nithSperm0 300 900 -9.0 4 2\n"
       "ithSperm1 100 200 -9.0 4 1\nithSperm1 300 900 -9.0 4 2\n",
       "true 2 called 2 recall 0.5000 precision 0.5000"},
      {"no called boundary", "0\t0\t200\t300\n", "ithSperm0 100 400 -9.0 8 1\n",
       "true 1 called 0 recall 0.0000 precision n/a"},
      {"no true crossover", "0\t0\t-1\t-1\n",
       "ithSperm0 100 150 -9.0 4 1\nithSperm0 300 400 -9.0 4 2\n",
       "true 0 called 1 recall n/a precision 0.0000"},
      {"neither", "0\t0\t-1\t-1\n", "", "true 0 called 0 recall n/a precision n/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "truth.txt", header + c.truth);
    writeFile(dir / "seg.txt", c.segments);
    EXPECT_EQ(quillon::eval::crossoverReport(quillon::eval::crossoverAccuracy(dir / "truth.txt", dir / "seg.txt")),
              c.report);
  }
}

TEST(EvaluateCrossovers, MalformedLinesNameTheFile) {
  const struct {
    const char* name;
    std::string truth;
    std::string segments;
    const char* message;
  } bad[] = {
      {"truth line too short", "0\t0\t200\n", "", "truth.txt:2: expected gamete, startHap, leftPos and rightPos"},
      {"segment without gamete number", "0\t0\t-1\t-1\n", "ithSperm 1 2 -9.0 1 1\n",
       "seg.txt:1: expected ithSperm<gamete>, start and end"},
      {"segment of another format", "0\t0\t-1\t-1\n", "ithSperm0 1 2 -9.0 1 1\ncell3 1 2\n",
       "seg.txt:2: expected ithSperm<gamete>, start and end"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    TempDir dir;
    writeFile(dir / "truth.txt", "gamete\tstartHap\tleftPos\trightPos\n" + b.truth);
    writeFile(dir / "seg.txt", b.segments);
    try {
      quillon::eval::crossoverAccuracy(dir / "truth.txt", dir / "seg.txt");
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), dir / b.message);
    }
  }
}

}  // namespace
