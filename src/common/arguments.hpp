// The programs take no command-line arguments: their settings are built in.
#pragma once

#include <string_view>

namespace quillon {

// Ends the program (exit status 1, message on standard error) when it was given any
// argument, before anything is loaded, opened, read or written: an argument can only
// be a mistake, and running on the built-in paths would overwrite earlier results.
void refuseArguments(int argc, char** argv, std::string_view program);

}  // namespace quillon
