// haplotrace on endless input and on lines of hundreds of megabytes, in a child
// whose address space is 1 GiB: a line costs about its own size, and what cannot
// fit ends the run with a message and exit status 1, never with a signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "fatal.hpp"
#include "haplotrace.hpp"
#include "support.hpp"

namespace {

using quillon::test::readFile;
using quillon::test::RunResult;
using quillon::test::TempDir;
using quillon::test::writeFile;
using quillon::test::writeLongFile;

constexpr int64_t kLimit = int64_t{1} << 30;
constexpr int64_t kLongFields = int64_t{100} << 20;  // " 0" each: a 200 MiB line

TEST(HaplotraceLongLines, EndlessAndLongLinesUnderAnAddressSpaceLimit) {
  if (quillon::test::kSanitizerBuild) GTEST_SKIP() << "address-space limits do not hold under ASan";
  const struct {
    const char* name;
    std::function<void(const TempDir&)> make;  // writes m.mtx and a.txt
    int status;
    std::string err;  // the start of standard error, after the folder's path and "/"
  } cases[] = {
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir);
    RunResult run = quillon::test::runCaptured(
        [&] {
          quillon::installMemoryHandler();  // as every program's start does
          quillon::haplotrace(dir / "m.mtx", dir / "a.txt", dir / "p.txt", dir / "t.txt");
        },
        kLimit);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
      EXPECT_NE(run.out.find("template cell is 0\n"), std::string::npos);
    } else {
      const bool outOfMemory = c.err.find("(a line of more than") != std::string::npos;
      const std::string prefix =
          (outOfMemory ? "out of memory while reading " : "") + dir.path() + "/";
      EXPECT_EQ(run.err.substr(0, prefix.size() + c.err.size()), prefix + c.err);
    }
  }
}

}  // namespace
