/*
 * Runs test code in a forked child and compares what it leaves behind: exit status, console text
 * and files. runCaptured is the core; runCase wraps it for fixture folders and runLimitedCases for
 * inputs under a memory limit. Both give the child a temporary folder that the parent checks
 * afterwards, because changes the child makes in memory are lost with it. GoogleTest failures
 * raised inside a child are lost in the same way, so a body has to show its result through status,
 * output or files.
 */
#include "support.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fs = std::filesystem;

namespace quillon::test {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "quillon-test-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in a NUL.
  if (mkdtemp(buf.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = buf.data();
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty string, so callers that must tell the two apart
// ask fileExists first.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

void writeLongFile(const std::string& path, const std::string& head, const std::string& piece,
                   int64_t repeats, const std::string& tail) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  // Pieces in blocks of about 1 MiB.
  std::string block;
  // At least one piece goes into a block, even when a piece is longer than 1 MiB or empty. With
  // 100-byte pieces a block holds 10485, so 25000 repeats are written as 10485, 10485 and 4030,
  // the last as a prefix of the block.
  const int64_t perBlock = std::max<int64_t>(1, int64_t{1 << 20} / std::max<int64_t>(1, piece.size()));
  for (int64_t k = 0; k < std::min(perBlock, repeats); ++k) block += piece;
  for (int64_t done = 0; done < repeats;) {
    const int64_t n = std::min(perBlock, repeats - done);
    out.write(block.data(), static_cast<std::streamsize>(n * piece.size()));
    done += n;
  }
  out << tail;
}

bool fileExists(const std::string& path) { return fs::exists(path); }

void runLimitedCases(const std::vector<LimitedCase>& cases,
                     const std::function<void(const TempDir&)>& run,
                     const std::function<void(const TempDir&, const RunResult&)>& succeeded) {
  if (kSanitizerBuild) GTEST_SKIP() << "address-space limits do not hold under ASan";
  for (const LimitedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir);
    // run works in the child, while succeeded is called in the parent, where its assertions count;
    // dir outlives both.
    const RunResult result = runCaptured([&] { run(dir); }, kLimitedAddressSpace);
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.status == 0) {
      EXPECT_EQ(result.err, "");
      if (result.status == 0) succeeded(dir, result);
      continue;
    }
    const bool outOfMemory = c.err.find("(a line of more than") != std::string::npos;
    const std::string expected =
        (outOfMemory ? "out of memory while reading " : "") + dir.path() + "/" + c.err;
    // Only the start of the message is fixed by the case; what follows it is free, apart from the
    // closing newline.
    EXPECT_EQ(result.err.substr(0, expected.size()), expected);
    EXPECT_TRUE(!result.err.empty() && result.err.back() == '\n');
  }
}

void copyTree(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

RunResult runCaptured(const std::function<void()>& body, int64_t addressSpaceLimit) {
  TempDir dir;
  const std::string outPath = dir / "stdout";
  const std::string errPath = dir / "stderr";
  // Text still buffered at the fork would be copied into the child and printed a second time.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
#if defined(__SANITIZE_ADDRESS__)
    // The child ends at once, by _exit or by a fatal exit that abandons what the
    // run still holds (htslib's C handles among it): nothing it allocates is a leak.
    __lsan_disable();
#endif
    if (!std::freopen(outPath.c_str(), "w", stdout)) _exit(120);
    if (!std::freopen(errPath.c_str(), "w", stderr)) _exit(121);
    if (addressSpaceLimit > 0) {
      struct rlimit rl {};
      rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(addressSpaceLimit);
      if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(122);
    }
    // An exception that escaped would unwind into the test framework inside the
    // child, which would then run the remaining tests; a program ends there.
    try {
      body();
    } catch (...) {
      std::fflush(stdout);
      std::fflush(stderr);
      std::abort();
    }
    // _exit skips the stdio flush as well as exit handlers and static destructors, so the captured
    // text has to be flushed by hand.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
  }
  RunResult run;
  int wstatus = 0;
  // Output goes to files, not pipes, so the child cannot block on a full pipe while the parent
  // waits here before reading.
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) {
    run.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    // An abort, signal 6, is reported as 134.
    run.status = 128 + WTERMSIG(wstatus);
  }
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

std::vector<std::string> caseNames(const std::string& root) {
  std::vector<std::string> names;
  if (!fs::is_directory(root)) return names;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting keeps the case order stable.
  std::sort(names.begin(), names.end());
  return names;
}

void runCase(const std::string& caseDir, const std::function<void(const std::string& work)>& body) {
  TempDir work;
  if (fs::is_directory(caseDir + "/in")) copyTree(caseDir + "/in", work.path());
  RunResult run = runCaptured([&] { body(work.path()); });

  int status = 0;
  if (fileExists(caseDir + "/status")) status = std::stoi(readFile(caseDir + "/status"));
  EXPECT_EQ(run.status, status) << "stderr: " << run.err;
  if (fileExists(caseDir + "/stdout")) {
    EXPECT_EQ(run.out, readFile(caseDir + "/stdout"));
  }
  if (fileExists(caseDir + "/stderr")) {
    EXPECT_EQ(run.err, readFile(caseDir + "/stderr"));
  }

  const std::string expected = caseDir + "/expected";
  if (fs::is_directory(expected)) {
    // The walk follows the expected files, so an extra output goes unnoticed unless absent names
    // it.
    for (const auto& entry : fs::recursive_directory_iterator(expected)) {
      if (!entry.is_regular_file()) continue;
      const std::string rel = fs::relative(entry.path(), expected).string();
      const std::string got = work / rel;
      // A missing output returns from runCase at once, leaving the remaining files and the absent
      // list unchecked.
      ASSERT_TRUE(fileExists(got)) << "missing output " << rel;
      EXPECT_EQ(readFile(got), readFile(entry.path().string())) << "output " << rel << " differs";
    }
  }
  if (fileExists(caseDir + "/absent")) {
    std::istringstream names(readFile(caseDir + "/absent"));
    std::string name;
    while (std::getline(names, name)) {
      if (!name.empty()) {
        EXPECT_FALSE(fileExists(work / name)) << name << " should not exist";
      }
    }
  }
}

}  // namespace quillon::test
