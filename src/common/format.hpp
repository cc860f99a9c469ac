// Number, list and record text as every program prints them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

// 16 significant digits; ".0" appended when the text holds neither a point nor a
// letter; "nan", "inf" and "-inf" for the special values.
std::string numText(double value);
void appendNumText(std::string& out, double value);

// A text in double quotes with the escapes of the list text.
std::string quotedText(std::string_view text);

// "@[" + items joined by ", " + "]".
std::string listText(std::span<const int64_t> items);
std::string listText(std::span<const double> items);
std::string listText(std::span<const std::string_view> items);  // each item quoted
std::string listText(std::span<const std::string> items);       // each item quoted

// "(" + "name: value" joined by ", " + ")"; values are already text.
std::string recordText(std::span<const std::pair<std::string_view, std::string>> fields);

}  // namespace quillon
