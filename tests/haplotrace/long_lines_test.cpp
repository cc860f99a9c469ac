// haplotrace on endless input and on lines of hundreds of megabytes, in a child
// whose address space is 1 GiB: a line costs about its own size, and what cannot
// fit ends the run with a message and exit status 1, never with a signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fatal.hpp"
#include "haplotrace.hpp"
#include "support.hpp"

namespace {

using quillon::test::RunResult;
using quillon::test::TempDir;
using quillon::test::writeFile;
using quillon::test::writeLongFile;

constexpr int64_t kLongFields = int64_t{100} << 20;  // " 0" each: a 200 MiB line

TEST(HaplotraceLongLines, EndlessAndLongLinesUnderAnAddressSpaceLimit) {
  const std::vector<quillon::test::LimitedCase> cases = {
      {"endless genotype matrix",
       [](const TempDir& d) {
         ASSERT_EQ(symlink("/dev/zero", (d / "m.mtx").c_str()), 0);
         writeFile(d / "a.txt", "h\n5 A C\n");
       },
       1, "m.mtx:1 (a line of more than "},
      {"endless SNP annotation",
       [](const TempDir& d) {
         writeFile(d / "m.mtx", "%%b\n1 1 1\n1 1 2\n");
         ASSERT_EQ(symlink("/dev/zero", (d / "a.txt").c_str()), 0);
       },
       1, "a.txt:1 (a line of more than "},
      {"entry line of 200 MiB",
       [](const TempDir& d) {
         writeLongFile(d / "m.mtx", "%%b\n1 1 1\n1 1 2", " 0", kLongFields, "\n");
         writeFile(d / "a.txt", "h\n5 A C\n");
       },
       0, ""},
      {"entry line of 200 MiB ending in a field that is not an integer",
       [](const TempDir& d) {
         writeLongFile(d / "m.mtx", "%%b\n1 1 1\n1 1 2", " 0", kLongFields, " 0x\n");
         writeFile(d / "a.txt", "h\n5 A C\n");
       },
       1, "m.mtx:3: invalid integer: \"0x\"\n"},
      {"SNP annotation line of 200 MiB",
       [](const TempDir& d) {
         writeFile(d / "m.mtx", "%%b\n1 1 1\n1 1 2\n");
         writeLongFile(d / "a.txt", "h\n5 A ", "C", kLongFields * 2, "\n");
       },
       0, ""},
  };
  quillon::test::runLimitedCases(
      cases,
      [](const TempDir& d) {
        quillon::installMemoryHandler();  // as every program's start does
        quillon::haplotrace(d / "m.mtx", d / "a.txt", d / "p.txt", d / "t.txt");
      },
      [](const TempDir&, const RunResult& run) {
        EXPECT_NE(run.out.find("template cell is 0\n"), std::string::npos);
      });
}

}  // namespace
