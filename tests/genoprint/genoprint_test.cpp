// genoprint: fixture cases (console, messages, exit status and the phased VCF as
// text, checked again through bcftools) and the damaged-input runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "genoprint.hpp"
#include "libraries.hpp"
#include "support.hpp"
#include "vcf_api.hpp"

namespace fs = std::filesystem;
using quillon::test::fileExists;
using quillon::test::readFile;
using quillon::test::RunResult;
using quillon::test::TempDir;
using quillon::test::writeFile;

namespace {

void bindOnce() {
  static bool bound = false;
  if (!bound) {
    quillon::loadHtslib(true);
    quillon::genoprint::bindVcfApi();
    bound = true;
  }
}

bool haveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool haveClients() {
  static const bool have = haveTool("bgzip") && haveTool("bcftools");
  return have;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int run(const std::string& command) { return std::system(command.c_str()); }

// The 28-byte empty block that ends every bgzip-compressed file.
const std::string kBgzfEof(
    "\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\xff\x06\x00\x42\x43\x02\x00\x1b\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00",
    28);

// What a reader of the output sees, written beside it in the work folder (also
// after a fatal stop, which must leave a complete file):
//   OUT.txt  the output as VCF text (bgzip -dc for ".gz", bcftools view for BCF),
//   kind.txt "VCF", "VCF.gz" or "BCF" by the bytes of the file,
//   gt.txt   bcftools query -f '[%GT]\n', or a note that bcftools cannot read it.
void describeOutput(const TempDir& work, const std::string& name) {
  const std::string out = work / name;
  if (!fileExists(out)) return;
  const std::string raw = readFile(out);
  std::string kind = "VCF";
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0x1f && static_cast<unsigned char>(raw[1]) == 0x8b) {
    run("bgzip -dc '" + out + "' > '" + out + ".plain' 2>/dev/null");
    kind = readFile(out + ".plain").rfind("BCF", 0) == 0 ? "BCF" : "VCF.gz";
    fs::remove(out + ".plain");
  }
  writeFile(work / "kind.txt", kind + "\n");
  if (kind == "VCF.gz") run("bgzip -dc '" + out + "' > '" + out + ".txt' 2>/dev/null");
  if (kind == "BCF") run("bcftools view --no-version '" + out + "' > '" + out + ".txt' 2>/dev/null");
  if (run("bcftools view '" + out + "' > /dev/null 2>&1") != 0) {
    writeFile(work / "gt.txt", "bcftools view cannot read " + name + "\n");
  } else {
    run("bcftools query -f '[%GT]\\n' '" + out + "' > '" + work / "gt.txt" + "' 2>/dev/null");
  }
}

// One fixture case (see cases/README.md): shared inputs and in/ copied into a
// fresh folder, files listed in `compress` bgzipped, the merge (or the driver)
// run there in a child process, then console, status and files compared.
void runGenoprintCase(const std::string& caseDir) {
  const auto caseFile = [&](const std::string& name) { return caseDir + "/" + name; };
  std::vector<std::string> args = {"ref.vcf", "out.vcf.gz", "annot.txt", "1"};
  if (fileExists(caseFile("args"))) {
    std::istringstream words(readFile(caseFile("args")));
    std::vector<std::string> given;
    for (std::string w; words >> w;) given.push_back(w);
    for (size_t i = 0; i < given.size() && i < args.size(); ++i) args[i] = given[i];
    if (!given.empty() && given[0] == "driver") args = {"driver", "data/example/quillon/swphase/chr8_corrected_phased_snpAnnot.vcf.gz"};
  }
  const bool driver = args[0] == "driver";
  const std::string out = args[1];
  const bool needsClients = fileExists(caseFile("compress")) || !endsWith(out, ".vcf") ||
                            fileExists(caseFile("expected/gt.txt"));
  if (needsClients && !haveClients()) GTEST_SKIP() << "bgzip or bcftools not installed";

  TempDir work;
  quillon::test::copyTree(INPUTS_DIR, work.path());
  if (fs::is_directory(caseFile("in"))) quillon::test::copyTree(caseFile("in"), work.path());
  if (fileExists(caseFile("compress"))) {
    std::istringstream names(readFile(caseFile("compress")));
    for (std::string name; std::getline(names, name);) {
      if (name.empty()) continue;
      ASSERT_EQ(run("bgzip -f '" + work / name + "'"), 0) << "bgzip " << name;
    }
  }
  // A copy broken off between two compressed blocks: the end-of-file block goes.
  if (fileExists(caseFile("drop_eof"))) {
    std::istringstream names(readFile(caseFile("drop_eof")));
    for (std::string name; std::getline(names, name);) {
      if (name.empty()) continue;
      const std::string whole = readFile(work / name);
      ASSERT_GT(whole.size(), kBgzfEof.size()) << name;
      ASSERT_EQ(whole.substr(whole.size() - kBgzfEof.size()), kBgzfEof) << name << " has no end-of-file block";
      writeFile(work / name, whole.substr(0, whole.size() - kBgzfEof.size()));
    }
  }

  bindOnce();
  RunResult result = quillon::test::runCaptured([&] {
    // Nothing may escape into the child's copy of the test runner.
    try {
      if (chdir(work.path().c_str()) != 0) std::_Exit(125);
      if (driver) {
        quillon::genoprint::runAllChromosomes();
      } else {
        quillon::genoprint::writePhaseToVCF(args[0], args[1], args[2], std::stoi(args[3]),
                                            "##quillon_v0.1=phase");
      }
    } catch (...) {
      std::_Exit(124);
    }
  });

  describeOutput(work, out);

  int status = 0;
  if (fileExists(caseFile("status"))) status = std::stoi(readFile(caseFile("status")));
  EXPECT_EQ(result.status, status) << "stderr: " << result.err;
  if (fileExists(caseFile("stdout"))) {
    EXPECT_EQ(result.out, readFile(caseFile("stdout")));
  }
  if (fileExists(caseFile("stderr"))) {
    EXPECT_EQ(result.err, readFile(caseFile("stderr")));
  }
  // htslib's own warnings come first; the program's message ends standard error.
  if (fileExists(caseFile("stderr_tail"))) {
    const std::string tail = readFile(caseFile("stderr_tail"));
    EXPECT_TRUE(endsWith(result.err, tail)) << "stderr:\n" << result.err << "\nshould end with:\n" << tail;
  }
  const std::string expected = caseFile("expected");
  if (fs::is_directory(expected)) {
    for (const auto& entry : fs::recursive_directory_iterator(expected)) {
      if (!entry.is_regular_file()) continue;
      const std::string rel = fs::relative(entry.path(), expected).string();
      ASSERT_TRUE(fileExists(work / rel)) << "missing output " << rel;
      EXPECT_EQ(readFile(work / rel), readFile(entry.path().string())) << "output " << rel << " differs";
    }
  }
  if (fileExists(caseFile("absent"))) {
    std::istringstream names(readFile(caseFile("absent")));
    for (std::string name; std::getline(names, name);) {
      if (!name.empty()) {
        EXPECT_FALSE(fileExists(work / name)) << name << " should not exist";
      }
    }
  }
}

class GenoprintCase : public ::testing::TestWithParam<std::string> {};

TEST_P(GenoprintCase, Matches) { runGenoprintCase(std::string(CASES_DIR) + "/" + GetParam()); }

INSTANTIATE_TEST_SUITE_P(Fixtures, GenoprintCase, ::testing::ValuesIn(quillon::test::caseNames(CASES_DIR)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A bgzip-compressed reference of some tens of thousands of records, every one
// phased: whole, every record is written; cut at three fifths of its bytes (past
// the header's block), the damage is a read error, however far the worker thread got.
class DamagedReference : public ::testing::Test {
 protected:
  static constexpr int kRecords = 40000;

  void SetUp() override {
    if (!haveClients()) GTEST_SKIP() << "bgzip or bcftools not installed";
    std::string vcf =
        "##fileformat=VCFv4.2\n##contig=<ID=chr8>\n"
        "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
        "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\n";
    std::string annot = "POS\tREF\tALT\tPhase\n";
    expectedRecords_.clear();
    for (int i = 1; i <= kRecords; ++i) {
      const std::string pos = std::to_string(i * 37);
      const char* gt = i % 2 == 0 ? "0|1" : "1|0";
      vcf += "chr8\t" + pos + "\trs" + std::to_string(i) + "\tA\tG\t.\t.\t.\tGT\t0/1\n";
      annot += pos + "\tA\tG\t" + (i % 2 == 0 ? "0" : "1") + "\n";
      expectedRecords_ += "chr8\t" + pos + "\trs" + std::to_string(i) + "\tA\tG\t.\t.\t.\tGT\t" + gt + "\n";
    }
    writeFile(dir_ / "ref.vcf", vcf);
    writeFile(dir_ / "annot.txt", annot);
    ASSERT_EQ(run("bgzip -f '" + dir_ / "ref.vcf" + "'"), 0);
  }

  RunResult merge() {
    bindOnce();
    return quillon::test::runCaptured([&] {
      if (chdir(dir_.path().c_str()) != 0) std::_Exit(125);
      quillon::genoprint::writePhaseToVCF("ref.vcf.gz", "out.vcf.gz", "annot.txt", 1, "##quillon_v0.1=phase");
    });
  }

  TempDir dir_;
  std::string expectedRecords_;
};

TEST_F(DamagedReference, WholeFileWritesEveryRecord) {
  RunResult result = merge();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "ivcffile ref.vcf.gz\novcfFile out.vcf.gz\nphasedAnnotFile annot.txt\nfalse\n");
  ASSERT_EQ(run("cd '" + dir_.path() + "' && bcftools view -H out.vcf.gz > records.txt 2>/dev/null"), 0);
  EXPECT_TRUE(readFile(dir_ / "records.txt") == expectedRecords_);
}

TEST_F(DamagedReference, CutFileIsAReadError) {
  const std::string whole = readFile(dir_ / "ref.vcf.gz");
  writeFile(dir_ / "ref.vcf.gz", whole.substr(0, whole.size() * 3 / 5));
  for (int attempt = 0; attempt < 3; ++attempt) {
    RunResult result = merge();
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("read error in ref.vcf.gz: compressed stream error code"), std::string::npos)
        << result.err;
    // The second line is the last record read: a line of the reference (GT as set).
    const std::string last = result.err.substr(result.err.rfind('\n', result.err.size() - 2) + 1);
    EXPECT_EQ(last.rfind("chr8\t", 0), 0u) << last;
  }
}

// A text item of the list text is quoted with its escapes (the console lines of
// a phased record with more than four fields).
TEST(ReadNextPhased, ReturnsTheNextPhasedLine) {
  struct Case {
    std::string annot;
    std::vector<std::vector<std::string>> records;  // one per call
    std::string console;
  };
  const std::vector<Case> cases = {
      {"h\n", {{"", "", "", ""}}, ""},
      {"h\n5 A C 0\n", {{"5", "A", "C", "0"}}, ""},
      {"h\n5 A C -1\n6\tA\tC\t1\n", {{"6", "A", "C", "1"}}, ""},
      {"h\n5 A C -1\n6 A C -1\n", {{"6", "A", "C", "-1"}}, "read next return @[\"6\", \"A\", \"C\", \"-1\"]\n"},
      {"h\r\n5 A C 1 x\r\n7 G T 0\n",
       {{"5", "A", "C", "1", "x"}, {"7", "G", "T", "0"}},
       "@[\"5\", \"A\", \"C\", \"1\", \"x\"]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.annot);
    TempDir dir;
    writeFile(dir / "a.txt", c.annot);
    RunResult result = quillon::test::runCaptured([&] {
      quillon::LineReader reader;
      if (!reader.open(dir / "a.txt")) std::_Exit(3);
      reader.skipLine();
      for (const auto& expected : c.records) {
        if (quillon::genoprint::readNextPhased(reader).fields() != expected) std::_Exit(4);
      }
    });
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.console);
  }
}

}  // namespace
