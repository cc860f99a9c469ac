/*
 * Turns numbers, texts, lists and records into printable text. The list functions differ only in
 * the item writer they pass to joinList, which adds the brackets and separators; doubles go
 * through appendNumText and strings through quotedText. Record values are inserted unchanged, so a
 * caller quotes or formats them first.
 */
#include "format.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace quillon {

void appendNumText(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buf[40];
  int n = std::snprintf(buf, sizeof buf, "%.16g", value);
  out.append(buf, static_cast<size_t>(n));
  // A result that looks like an integer gets ".0": 3 prints as "3" and becomes "3.0", while 0.5
  // has its point and 1e+20 its letter, so both stay as they are.
  bool plain = true;
  for (int i = 0; i < n; ++i) {
    char c = buf[i];
    if (c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      plain = false;
      break;
    }
  }
  if (plain) out += ".0";
}

std::string numText(double value) {
  std::string out;
  appendNumText(out, value);
  return out;
}

std::string quotedText(std::string_view text) {
  static const char* const kControl[] = {"\\a", "\\b", "\\t", "\\n", "\\v", "\\f", "\\c"};
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  // The byte must be unsigned: as a negative char, a value above 127 would index kHex before its
  // start.
  for (unsigned char c : text) {
    if (c == '"' || c == '\'' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c <= 126) {
      out += static_cast<char>(c);
    } else if (c >= 7 && c <= 13) {
      // Bytes 7 to 13 map to entries 0 to 6, so a line feed (10) takes entry 3, "\n".
      out += kControl[c - 7];
    } else if (c == 27) {
      out += "\\e";
    } else {
      // What is left is written as two hex digits a byte: 200 gives 12 and 8, so "\xC8". A
      // multi-byte UTF-8 character becomes several such escapes.
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += '"';
  return out;
}

namespace {
template <class T, class F>
std::string joinList(std::span<const T> items, F&& item) {
  std::string out = "@[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    item(out, items[i]);
  }
  out += ']';
  return out;
}
}  // namespace

std::string listText(std::span<const int64_t> items) {
  return joinList(items, [](std::string& out, int64_t v) { out += std::to_string(v); });
}

std::string listText(std::span<const double> items) {
  return joinList(items, [](std::string& out, double v) { appendNumText(out, v); });
}

std::string listText(std::span<const std::string_view> items) {
  return joinList(items, [](std::string& out, std::string_view v) { out += quotedText(v); });
}

std::string listText(std::span<const std::string> items) {
  return joinList(items, [](std::string& out, const std::string& v) { out += quotedText(v); });
}

std::string recordText(std::span<const std::pair<std::string_view, std::string>> fields) {
  std::string out = "(";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ", ";
    out += fields[i].first;
    out += ": ";
    out += fields[i].second;
  }
  out += ')';
  return out;
}

}  // namespace quillon
