// Progress lines on standard output: one message a line, each flushed at once.
#pragma once

#include <string_view>

namespace quillon {

void say(std::string_view line);
// One line written in pieces, for a line too long to build first: sayPart for each
// piece, then sayEnd, which ends and flushes it.
void sayPart(std::string_view piece);
void sayEnd();

}  // namespace quillon
