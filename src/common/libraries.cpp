/*
 * Loads htslib and Rmath at run time with dlopen and keeps the bound function pointers in
 * file-level variables. loadHtslib or loadRmath must run before the matching calls, since hts()
 * and dbinom use those pointers without checking them. A library or function that cannot be found
 * ends the program through fatal, so a loader that returns has bound what it was asked for.
 */
#include "libraries.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "fatal.hpp"

namespace quillon {

namespace {
HtsCore g_hts;
void* g_htsHandle = nullptr;
double (*g_dbinom)(double, double, double, int) = nullptr;
}  // namespace

void* loadLibrary(const char* name) {
  // RTLD_NOW makes unresolved symbols fail here instead of at a first call in mid-run; RTLD_LOCAL
  // keeps the library's symbols from resolving references in libraries loaded later.
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    std::string message = "cannot load library ";
    message += name;
    if (why != nullptr) {
      message += ": ";
      message += why;
    }
    fatal(message);
  }
  return handle;
}

void* bindFunction(void* library, const char* libraryName, const char* function) {
  dlerror();
  void* symbol = dlsym(library, function);
  if (symbol == nullptr) {
    std::string message = "cannot bind function ";
    message += function;
    message += " in ";
    message += libraryName;
    fatal(message);
  }
  return symbol;
}

bool htsVersionAccepted(const char* version) {
  if (version == nullptr) return false;
  char* end = nullptr;
  long major = std::strtol(version, &end, 10);
  if (end == version || *end != '.') return false;
  const char* minorText = end + 1;
  // Compared as a number, not as text: "1.9" gives 9 and is refused, "1.16+htslib-1.16" stops at
  // the plus sign and gives 16.
  long minor = std::strtol(minorText, &end, 10);
  if (end == minorText) return false;
  return major == 1 && minor >= 10;
}

void loadHtslib(bool textReader) {
  installMemoryHandler();  // every program starts here (or in loadRmath)
  g_htsHandle = loadLibrary(kHtslibName);
  bindInto(g_hts.hts_version, g_htsHandle, kHtslibName, "hts_version");
  // Without textReader these three pointers stay null, so such a program must not call them.
  if (textReader) {
    bindInto(g_hts.hts_open, g_htsHandle, kHtslibName, "hts_open");
    bindInto(g_hts.hts_getline, g_htsHandle, kHtslibName, "hts_getline");
    bindInto(g_hts.hts_close, g_htsHandle, kHtslibName, "hts_close");
  }
  const char* version = g_hts.hts_version();
  if (!htsVersionAccepted(version)) {
    std::string message = "htslib version ";
    message += version != nullptr ? version : "(none)";
    message += " is not supported: version 1.10 or later (major version 1) is needed";
    fatal(message);
  }
}

HtsCore& hts() { return g_hts; }
void* htslibHandle() { return g_htsHandle; }

// Judges by the format htslib recorded in the open handle, so fp must be open; a compression not
// listed counts as unreadable.
const char* unreadableCompression(const htsFile* fp) {
  switch (fp->format.compression) {
    case no_compression:
    case gzip:
    case bgzf:
      return nullptr;
    case bzip2_compression: return "bzip2";
    case razf_compression: return "RAZF";
    case xz_compression: return "xz";
    case zstd_compression: return "zstd";
    case custom: return "a format's own scheme (CRAM)";
    default: return "an unknown scheme";
  }
}

std::string unreadableCompressionMessage(const htsFile* fp, const std::string& path) {
  const char* compression = unreadableCompression(fp);
  if (compression == nullptr) return std::string();
  return "cannot read " + path + ": the data is compressed with " + compression +
         " (only plain, gzip or BGZF data can be read)";
}

void loadRmath() {
  installMemoryHandler();
  void* handle = loadLibrary(kRmathName);
  bindInto(g_dbinom, handle, kRmathName, "dbinom");
}

double dbinom(double x, double n, double p, int giveLog) { return g_dbinom(x, n, p, giveLog); }

}  // namespace quillon
