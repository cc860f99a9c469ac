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

}  // namespace quillon
