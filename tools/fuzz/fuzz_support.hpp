// Shared pieces of the fuzz harnesses: fatal messages throw instead of ending the
// process (a handled bad input is not a finding), and the input bytes are handed
// to the readers as files in a private temporary folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fatal.hpp"
#include "libraries.hpp"
#include "textio.hpp"

namespace quillon::fuzz {

inline const std::string& scratchDir() {
  static const std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path().string() + "/quillon-fuzz-" +
                    std::to_string(::getpid());
    std::filesystem::create_directories(d);
    quillon::setFatalThrows(true);
    return d;
  }();
  // Registered after dir is made, so it runs before dir is destroyed.
  static const bool cleanup = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(scratchDir(), ec);
  }) == 0;
  (void)cleanup;
  return dir;
}

inline std::string writeInput(const std::string& name, std::string_view bytes) {
  std::string path = scratchDir() + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// Splits the fuzz input into up to n parts at the separator line "=====\n", so one
// input can carry several files.
inline std::vector<std::string_view> splitParts(const uint8_t* data, size_t size, size_t n) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  const std::string_view sep = "=====\n";
  while (parts.size() + 1 < n) {
    size_t at = all.find(sep);
    if (at == std::string_view::npos) break;
    parts.push_back(all.substr(0, at));
    all.remove_prefix(at + sep.size());
  }
  parts.push_back(all);
  while (parts.size() < n) parts.emplace_back();
  return parts;
}

// Runs body; a fatal error of the programs counts as handled input. True when the
// body ran to its end.
template <class F>
bool guarded(F&& body) {
  std::fflush(stdout);
  try {
    body();
  } catch (const quillon::FatalError& e) {
    // QUILLON_FUZZ_VERBOSE=1 shows the messages, for looking at single inputs.
    static const bool verbose = std::getenv("QUILLON_FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "fatal (status %d): %s\n", e.status, e.what());
    return false;
  }
  return true;
}

// Console lines of the programs go nowhere, and htslib's own warnings are off, so
// that the fuzzer's output stays readable.
inline void quietConsole() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::fclose(stdout);
}
inline void quietHtslib() {
  using SetLevel = void(enum htsLogLevel);
  SetLevel* setLevel = nullptr;
  quillon::bindInto(setLevel, quillon::htslibHandle(), quillon::kHtslibName, "hts_set_log_level");
  setLevel(HTS_LOG_OFF);
}

// The number of lines a LineReader finds in the bytes.
inline int64_t lineCount(std::string_view bytes) {
  int64_t n = 0;
  for (char c : bytes) n += c == '\n';
  if (!bytes.empty() && bytes.back() != '\n') ++n;
  return n;
}

// The leading integers of line `index` (0-based) of a text, as far as they parse;
// fewer (or none) when the line is missing or a field is not an integer.
inline std::vector<int64_t> lineInts(std::string_view text, size_t index) {
  for (size_t k = 0; k < index; ++k) {
    size_t at = text.find('\n');
    if (at == std::string_view::npos) return {};
    text.remove_prefix(at + 1);
  }
  text = text.substr(0, text.find('\n'));
  std::vector<int64_t> values;
  for (std::string_view field : quillon::splitFields(text)) {
    auto v = quillon::tryParseInt(field);
    if (!v) break;
    values.push_back(*v);
  }
  return values;
}

// False when the size line of a matrix text (its second line) asks for a table
// beyond the given bounds; such inputs are refused before a program sees them, so
// that a size line cannot ask for more memory than the fuzzer allows.
inline bool sizeLineWithin(std::string_view mtx, int64_t maxRows, int64_t maxCols,
                           int64_t maxCells) {
  const std::vector<int64_t> v = lineInts(mtx, 1);
  if (v.size() >= 1 && v[0] > maxRows) return false;
  if (v.size() >= 2 && (v[1] > maxCols || (v[0] > 0 && v[1] > 0 && v[0] * v[1] > maxCells))) {
    return false;
  }
  return true;  // what is not a number the reader reports
}

// A finding that is no crash: the program ended normally, but what it wrote is not
// what it promises. Ends the run like a sanitizer report.
[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "==quillon-fuzz== finding: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Checks a matrix file that a program wrote: banner, a size line "rows cols
// entries", then exactly that many entry lines of three integers with the indices
// inside the sizes.
inline void checkWrittenMtx(const std::string& path) {
  bool ok = false;
  const std::string text = quillon::readWholeFile(path, ok);
  if (!ok) finding(path + " was not written");
  std::string_view rest = text;
  auto nextLine = [&](std::string_view& line) {
    if (rest.empty()) return false;
    const size_t at = rest.find('\n');
    if (at == std::string_view::npos) finding(path + ": the last line has no line feed");
    line = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    return true;
  };
  std::string_view line;
  if (!nextLine(line) || line.substr(0, 2) != "%%") finding(path + ": no banner");
  if (!nextLine(line)) finding(path + ": no size line");
  const std::vector<int64_t> size = lineInts(line, 0);
  if (size.size() != 3 || quillon::splitFields(line).size() != 3) {
    finding(path + ": size line \"" + std::string(line) + "\"");
  }
  int64_t entries = 0;
  while (nextLine(line)) {
    const std::vector<int64_t> v = lineInts(line, 0);
    if (v.size() != 3 || v[0] < 1 || v[0] > size[0] || v[1] < 1 || v[1] > size[1]) {
      finding(path + ": entry line \"" + std::string(line) + "\" outside the size line");
    }
    ++entries;
  }
  if (entries != size[2]) {
    finding(path + ": " + std::to_string(entries) + " entry lines under a size line of " +
            std::to_string(size[2]));
  }
}

}  // namespace quillon::fuzz
