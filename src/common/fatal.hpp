// Fatal input errors: one message on standard error, then the process ends.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillon {

// Thrown instead of ending the process once setFatalThrows(true) was called
// (fuzz harnesses use this so that a handled bad input is not a finding).
struct FatalError : std::runtime_error {
  int status;
  FatalError(const std::string& message, int exitStatus)
      : std::runtime_error(message), status(exitStatus) {}
};

void setFatalThrows(bool on);

// Hooks run, in the order added, just before a fatal error ends the process: the
// output files use them to keep what was written before the stop. Adding a hook
// that is already there changes nothing; a removed hook no longer runs.
void addBeforeFatalExit(void (*hook)());
void removeBeforeFatalExit(void (*hook)());

// The message and a line feed on standard error, exit status 1.
[[noreturn]] void fatal(std::string_view message);
// "file:line: message" and a line feed, exit status 1.
[[noreturn]] void fatalAt(std::string_view file, int64_t line, std::string_view message);
// The message exactly as given (no line end added), then the given exit status.
[[noreturn]] void fatalRaw(std::string_view text, int status);
// A file that cannot be opened: a message naming its path, with no line end after it.
[[noreturn]] void cannotOpen(std::string_view path);

// A field as messages quote it: in double quotes, and when it is longer than 200
// bytes only its first 200 bytes, then ..." and its length: "abc..." (5000 bytes).
std::string quoteField(std::string_view field);

// Running out of memory ends the run like any other fatal error: the message
// "out of memory while ..." naming what the innermost MemoryScope alive describes,
// exit status 1, output files kept as on every fatal stop. Installs the new-handler
// and sets aside the small block that is given back to build the message; every
// program calls it once at start (loadHtslib does).
void installMemoryHandler();
// Ends the run with "out of memory while ..." for the innermost scope, with the
// detail appended when not empty (for allocations that report failure themselves).
[[noreturn]] void outOfMemory(std::string_view detail = {});

// What the run is doing while it is alive, for the out-of-memory message:
// "reading FILE:LINE" (line read through the pointer when the message is made, left
// out while it is 0) or "WHAT FILE". Costs two pointer writes; the texts it points
// to must outlive it.
class MemoryScope {
 public:
  MemoryScope(const char* what, const std::string& file, const int64_t* line = nullptr,
              int64_t lineOffset = 0);
  ~MemoryScope();
  MemoryScope(const MemoryScope&) = delete;
  MemoryScope& operator=(const MemoryScope&) = delete;

  // "WHAT FILE" or "WHAT FILE:LINE".
  std::string describe() const;

 private:
  const char* what_;
  const std::string* file_;
  const int64_t* line_;
  int64_t lineOffset_;
  MemoryScope* outer_;
};

}  // namespace quillon
