// Every program refuses any command-line argument before it loads, opens, reads or
// writes anything: each runs here from an empty folder, with its real start-up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.hpp"

using quillon::test::RunResult;
using quillon::test::runCaptured;
using quillon::test::TempDir;

namespace {

// execv replaces the child's image, so the status and output that come back are the program's own.
// Statuses 123 and 124 mean that the folder change or the start itself failed, and can't be
// mistaken for the refusal's 1.
RunResult runProgram(const std::string& binary, const std::vector<std::string>& args, const std::string& cwd) {
  return runCaptured([&] {
    if (chdir(cwd.c_str()) != 0) _exit(123);
    // argv[0] is the program's path, and execv needs the closing null pointer to find the end of
    // the list.
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(124);
  });
}

TEST(Arguments, EveryProgramRefusesAnyArgumentAndTouchesNothing) {
  const struct {
    const char* program;
    const char* binary;
  } programs[] = {
      {"haplotrace", HAPLOTRACE_BIN},
      {"switchmend", SWITCHMEND_BIN},
      {"quillon_sxo", QUILLON_SXO_BIN},
      {"genoprint", GENOPRINT_BIN},
  };
  // An empty string still counts as an argument. With several, the message quotes the first and
  // counts the rest: three give "chr1" and 2 more.
  const struct {
    std::vector<std::string> args;
    std::string given;  // the message's account of what was given
  } calls[] = {
      {{"--help"}, "\"--help\""},
      {{""}, "\"\""},
      {{"chr1", "-o", "out"}, "\"chr1\" and 2 more"},
  };
  for (const auto& p : programs) {
    for (const auto& c : calls) {
      SCOPED_TRACE(std::string(p.program) + " " + c.given);
      // A new folder for each run, so the emptiness check below speaks of this run alone.
      TempDir cwd;
      const RunResult run = runProgram(p.binary, c.args, cwd.path());
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, std::string(p.program) + " takes no arguments (given: " + c.given +
                             "); its settings are built in: edit src/" + p.program +
                             "/settings.hpp and rebuild\n");
      EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
    }
  }
}

}  // namespace
