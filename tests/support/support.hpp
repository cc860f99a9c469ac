// Helpers shared by the tests of every program: temporary folders, whole-file
// reads and writes, running a procedure in a child process with its console
// captured, and the table-driven runner over fixture folders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillon::test {

// A fresh folder under the system's temporary directory, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
// head, then piece repeats times, then tail, written without building the text:
// for inputs of hundreds of megabytes.
void writeLongFile(const std::string& path, const std::string& head, const std::string& piece,
                   int64_t repeats, const std::string& tail);
bool fileExists(const std::string& path);
void copyTree(const std::string& from, const std::string& to);

// What a run printed and how it ended: the exit status, or 128 + the signal.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs body in a forked child with standard output and error captured; the child
// ends with status 0 when body returns, by SIGABRT when an exception escapes it.
// With addressSpaceLimit > 0 the child's RLIMIT_AS is set to that many bytes first
// (AddressSanitizer reserves far more address space than such a limit: callers skip
// those cases in sanitizer builds, see kSanitizerBuild).
RunResult runCaptured(const std::function<void()>& body, int64_t addressSpaceLimit = 0);

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// Runs of a program's main procedure on inputs that must not cost more memory than
// a small factor of their size: each case writes its inputs into a fresh folder,
// then run(folder) goes in a child whose address space is kLimitedAddressSpace
// bytes (run should install the out-of-memory handler first, as every program's
// start does). err is what standard error must begin with, after the folder's path
// and "/"; a case whose err holds "(a line of more than" must begin with "out of
// memory while reading " and that path. succeeded(folder, result) checks a case of
// status 0 further. Under AddressSanitizer (kSanitizerBuild) the cases are skipped.
inline constexpr int64_t kLimitedAddressSpace = int64_t{1} << 30;
struct LimitedCase {
  const char* name;
  std::function<void(const TempDir&)> make;
  int status;
  std::string err;
};
void runLimitedCases(const std::vector<LimitedCase>& cases,
                     const std::function<void(const TempDir&)>& run,
                     const std::function<void(const TempDir&, const RunResult&)>& succeeded);

// Fixture folders: every subfolder of root is one case holding
//   in/        files copied into a fresh working folder before the run,
//   expected/  files that must be byte-identical in the working folder after it,
//   stdout     the whole console text (optional; compared when present),
//   stderr     the whole standard error text (optional),
//   status     the exit status (optional; 0 when absent),
//   absent     names (one a line) of files that must not exist after the run (optional).
std::vector<std::string> caseNames(const std::string& root);

// Runs one case: body gets the working folder. Reports every difference through
// GoogleTest assertions.
void runCase(const std::string& caseDir, const std::function<void(const std::string& work)>& body);

}  // namespace quillon::test
