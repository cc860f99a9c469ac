// Progress lines on standard output: one message a line, each flushed at once.
#pragma once

#include <string_view>

namespace quillon {

void say(std::string_view line);

}  // namespace quillon
