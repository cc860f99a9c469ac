/*
 * Stops the program when argv holds more than the program's own name, quoting the first extra
 * argument.
 */
#include "arguments.hpp"

#include <string>

#include "fatal.hpp"

namespace quillon {

void refuseArguments(int argc, char** argv, std::string_view program) {
  if (argc <= 1) return;
  std::string message(program);
  message += " takes no arguments (given: \"";
  message += argv[1];
  message += "\"";
  // With argc 4, argv[1] is quoted and "and 2 more" follows.
  if (argc > 2) message += " and " + std::to_string(argc - 2) + " more";
  message += "); its settings are built in: edit src/";
  message += program;
  message += "/settings.hpp and rebuild";
  fatal(message);
}

}  // namespace quillon
