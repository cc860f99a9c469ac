// Shared pieces of the fuzz harnesses: fatal messages throw instead of ending the
// process (a handled bad input is not a finding), and the input bytes are handed
// to the readers as files in a private temporary folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fatal.hpp"

namespace quillon::fuzz {

inline const std::string& scratchDir() {
  static const std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path().string() + "/quillon-fuzz-" +
                    std::to_string(::getpid());
    std::filesystem::create_directories(d);
    quillon::setFatalThrows(true);
    return d;
  }();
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

// Runs body; a fatal error of the programs counts as handled input.
template <class F>
int guarded(F&& body) {
  std::fflush(stdout);
  try {
    body();
  } catch (const quillon::FatalError&) {
  }
  return 0;
}

}  // namespace quillon::fuzz
