// genoprint on endless input and on lines of hundreds of megabytes, in a child
// whose address space is 1 GiB: a line costs about its own size, and what cannot
// fit ends the run with a message and exit status 1, never with a signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fatal.hpp"
#include "genoprint.hpp"
#include "libraries.hpp"
#include "vcf_api.hpp"
#include "support.hpp"

namespace {

using quillon::test::readFile;
using quillon::test::RunResult;
using quillon::test::TempDir;
using quillon::test::writeFile;
using quillon::test::writeLongFile;

constexpr int64_t kLongFields = int64_t{100} << 20;  // " 0" each: a 200 MiB line

TEST(GenoprintLongLines, EndlessAndLongLinesUnderAnAddressSpaceLimit) {
  const std::vector<quillon::test::LimitedCase> cases = {
      {"endless annotation",
       [](const TempDir& d) { ASSERT_EQ(symlink("/dev/zero", (d / "a.txt").c_str()), 0); },
       1, "a.txt:1 (a line of more than "},
      {"record of five fields, the fifth of 200 MiB",
       [](const TempDir& d) { writeLongFile(d / "a.txt", "h\n100 A C 0 ", "x", kLongFields * 2, "\n"); },
       0, ""},
      {"phase field of 200 MiB",
       [](const TempDir& d) { writeLongFile(d / "a.txt", "h\n100 A C ", "0", kLongFields * 2, "2\n"); },
       1, "a.txt:2: phase is not \"0\", \"1\" or \"-1\": \"" + std::string(200, '0') +
              "...\" (209715201 bytes)\n"},
  };
  quillon::test::runLimitedCases(
      cases,
      [](const TempDir& d) {
        quillon::loadHtslib(true);  // as the program's start does
        quillon::genoprint::bindVcfApi();
        quillon::genoprint::writePhaseToVCF(std::string(INPUTS_DIR) + "/ref.vcf", d / "o.vcf",
                                            d / "a.txt", 1, "##quillon_v0.1=phase");
      },
      [](const TempDir& d, const RunResult& run) {
        // The list text of the record, every field quoted, in one console line.
        const std::string head = "@[\"100\", \"A\", \"C\", \"0\", \"xxx";
        const size_t at = run.out.find(head);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(run.out.size() - at, head.size() - 3 + kLongFields * 2 + 3 + 5);
        EXPECT_EQ(run.out.substr(run.out.size() - 10), "xx\"]\ntrue\n");
        EXPECT_NE(readFile(d / "o.vcf").find("chr8\t100\t.\tA\tC\t.\t.\t.\tGT\t0|1\n"),
                  std::string::npos);
      });
}

}  // namespace
