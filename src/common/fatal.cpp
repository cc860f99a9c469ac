#include "fatal.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace quillon {

namespace {
bool g_throws = false;

std::vector<void (*)()>& beforeExitHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}
}  // namespace

void setFatalThrows(bool on) { g_throws = on; }

void addBeforeFatalExit(void (*hook)()) {
  std::vector<void (*)()>& hooks = beforeExitHooks();
  if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void removeBeforeFatalExit(void (*hook)()) {
  std::vector<void (*)()>& hooks = beforeExitHooks();
  hooks.erase(std::remove(hooks.begin(), hooks.end(), hook), hooks.end());
}

void fatalRaw(std::string_view text, int status) {
  std::fflush(stdout);
  if (g_throws) throw FatalError(std::string(text), status);
  // Taken out first: a hook that stops again ends the process without running
  // the hooks a second time.
  const std::vector<void (*)()> hooks = std::exchange(beforeExitHooks(), {});
  for (void (*hook)() : hooks) hook();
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
