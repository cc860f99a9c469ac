/*
 * Writes progress text to stdout through stdio, flushing only when a line is ended.
 */
#include "console.hpp"

#include <cstdio>

namespace quillon {

void say(std::string_view line) {
  sayPart(line);
  sayEnd();
}

void sayPart(std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); }

void sayEnd() {
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace quillon
