/*
 * Ends the program on an error through one exit path: the helpers add a location, a prefix or a
 * line feed, and fatalRaw then follows the throw switch or the exit hook stored here.
 */
#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace quillon {

namespace {
bool g_throws = false;
void (*g_beforeExit)() = nullptr;
}  // namespace

void setFatalThrows(bool on) { g_throws = on; }
void setBeforeFatalExit(void (*hook)()) { g_beforeExit = hook; }

void fatalRaw(std::string_view text, int status) {
  std::fflush(stdout);
  // The throw comes before the hook, so in this mode nothing is printed and the hook stays
  // uncalled.
  if (g_throws) throw FatalError(std::string(text), status);
  if (g_beforeExit != nullptr) g_beforeExit();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::exit(status);
}

void fatal(std::string_view message) {
  std::string text(message);
  text += '\n';
  fatalRaw(text, 1);
}

void fatalAt(std::string_view file, int64_t line, std::string_view message) {
  std::string text(file);
  text += ':';
  text += std::to_string(line);
  text += ": ";
  text += message;
  fatal(text);
}

void cannotOpen(std::string_view path) {
  std::string text = "cannot open file ";
  text += path;
  fatalRaw(text, 1);
}

}  // namespace quillon
