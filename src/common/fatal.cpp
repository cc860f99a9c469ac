/*
 * Funnels each fatal stop into fatalRaw, which either throws FatalError or runs the registered
 * hooks, writes the message and exits. Memory exhaustion arrives through the new-handler or a
 * direct call to outOfMemory, which words its message from a linked stack of MemoryScope objects.
 * The hooks, the reserve block and the scope stack are plain process-wide state without locking.
 */
#include "fatal.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace quillon {

namespace {
bool g_throws = false;

// A function-local static is built on first use, so a hook can be added even during static
// initialization.
std::vector<void (*)()>& beforeExitHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

// Given back when memory runs out, so that the message can still be built.
constexpr size_t kReserveBytes = size_t{4} << 20;
void* g_reserve = nullptr;
bool g_reporting = false;
MemoryScope* g_innermost = nullptr;

// operator new calls its handler again after each return, so this one must not return; outOfMemory
// exits or throws.
void onNewFailure() { outOfMemory(); }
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
  // In throwing mode the hooks neither run nor get removed, because the process goes on.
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

namespace quillon {

std::string quoteField(std::string_view field) {
  constexpr size_t kShown = 200;
  std::string text = "\"";
  if (field.size() <= kShown) {
    text += field;
    text += '"';
    return text;
  }
  text += field.substr(0, kShown);
  text += "...\" (";
  text += std::to_string(field.size());
  text += " bytes)";
  return text;
}

MemoryScope::MemoryScope(const char* what, const std::string& file, const int64_t* line,
                         int64_t lineOffset)
    : what_(what), file_(&file), line_(line), lineOffset_(lineOffset), outer_(g_innermost) {
  g_innermost = this;
}

// Restoring the outer scope is right only when scopes end in reverse order of creation, as local
// variables do.
MemoryScope::~MemoryScope() { g_innermost = outer_; }

std::string MemoryScope::describe() const {
  std::string text = what_;
  text += ' ';
  text += *file_;
  // With *line_ at 41 and an offset of 1 the text ends in ":42"; a sum of 0 leaves the number out.
  if (line_ != nullptr && *line_ + lineOffset_ > 0) {
    text += ':';
    text += std::to_string(*line_ + lineOffset_);
  }
  return text;
}

void installMemoryHandler() {
  // After outOfMemory has released the block, another call sets a new one aside.
  if (g_reserve == nullptr) g_reserve = std::malloc(kReserveBytes);
  std::set_new_handler(&onNewFailure);
}

void outOfMemory(std::string_view detail) {
  // True only when building the message below ran out of memory itself and the new-handler came
  // back here.
  if (g_reporting) {
    // Even the message could not be built: a fixed text, which needs no memory.
    g_reporting = false;
    if (g_throws) throw std::bad_alloc();
    fatalRaw("out of memory\n", 1);
  }
  g_reporting = true;
  std::free(g_reserve);
  g_reserve = nullptr;
  std::string message = "out of memory";
  if (g_innermost != nullptr) {
    message += " while ";
    message += g_innermost->describe();
  }
  if (!detail.empty()) {
    message += ' ';
    message += detail;
  }
  // Cleared before fatal, which may throw: a later shortage then gets its full message again.
  g_reporting = false;
  fatal(message);
}

}  // namespace quillon
