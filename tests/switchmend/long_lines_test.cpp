// switchmend on endless input and on lines of hundreds of megabytes, in a child
// whose address space is 1 GiB: a line costs about its own size, and what cannot
// fit ends the run with a message and exit status 1, never with a signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fatal.hpp"
#include "switchmend.hpp"
#include "support.hpp"

namespace {

using quillon::test::RunResult;
using quillon::test::TempDir;
using quillon::test::writeFile;
using quillon::test::writeLongFile;

constexpr int64_t kLongFields = int64_t{100} << 20;  // " 0" each: a 200 MiB line

TEST(SwitchmendLongLines, EndlessAndLongLinesUnderAnAddressSpaceLimit) {
  const std::vector<quillon::test::LimitedCase> cases = {
      {"endless phased SNP annotation",
       [](const TempDir& d) {
         writeFile(d / "m.mtx", "%%b\n1 1 1\n1 1 2\n");
         ASSERT_EQ(symlink("/dev/zero", (d / "a.txt").c_str()), 0);
       },
       1, "a.txt:1 (a line of more than "},
      {"endless genotype matrix",
       [](const TempDir& d) {
         ASSERT_EQ(symlink("/dev/zero", (d / "m.mtx").c_str()), 0);
         writeFile(d / "a.txt", "h\n5 A C 0\n");
       },
       1, "m.mtx:1 (a line of more than "},
      {"phased annotation line of 200 MiB",
       [](const TempDir& d) {
         writeFile(d / "m.mtx", "%%b\n1 1 1\n1 1 2\n");
         writeLongFile(d / "a.txt", "h\n5 A C 0", "\tx", kLongFields, "\n");
       },
       0, ""},
      {"phase field of 200 MiB",
       [](const TempDir& d) {
         writeFile(d / "m.mtx", "%%b\n1 1 1\n1 1 2\n");
         writeLongFile(d / "a.txt", "h\n5 A C ", "1", kLongFields * 2, "\n");
       },
       1, "a.txt:2: invalid integer: \"" + std::string(200, '1') + "...\" (209715200 bytes)\n"},
      {"entry line of 200 MiB",
       [](const TempDir& d) {
         writeLongFile(d / "m.mtx", "%%b\n1 1 1\n1 1 2", " 0", kLongFields, "\n");
         writeFile(d / "a.txt", "h\n5 A C 0\n");
       },
       0, ""},
  };
  quillon::test::runLimitedCases(
      cases,
      [](const TempDir& d) {
        quillon::installMemoryHandler();  // as every program's start does
        quillon::switchmend::switchmend(d / "m.mtx", d / "a.txt", d / "c.txt",
                                        d / "s.txt", 150, 25, 280.0);
      },
      [](const TempDir& d, const RunResult& run) {
        EXPECT_NE(run.out.find("site, 0 score: 0.0\n"), std::string::npos);
        // No switch site: the corrected annotation is a copy.
        EXPECT_EQ(std::filesystem::file_size(d / "c.txt"), std::filesystem::file_size(d / "a.txt"));
      });
}

}  // namespace
