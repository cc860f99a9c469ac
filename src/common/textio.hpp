// Text input and output shared by every program: a buffered line reader, the
// white-space field splitter, the integer parser and a buffered output file.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fatal.hpp"

namespace quillon {

// Reads a file line by line. A line feed ends a line and a carriage return just
// before it is dropped; the last line may lack its line feed. Line numbers count
// from 1 and name the line last returned. A line is held once, in the read buffer,
// which grows with the longest line (by half its size at a time, never beyond what
// is left of a regular file); a line that cannot fit in the memory the process can
// have ends the program with "out of memory while reading FILE:LINE".
class LineReader {
 public:
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // False when the file cannot be opened.
  bool open(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  void close();

  // The next line, valid until the next call; false once the stream is at its end.
  bool next(std::string_view& line);
  // Reads one line without looking at it (nothing happens at the end of the stream).
  void skipLine();
  // True when no byte is left to read.
  bool atEnd();

  const std::string& path() const { return path_; }
  int64_t lineNo() const { return lineNo_; }

  // Ends the program with "path:line: message".
  [[noreturn]] void fail(std::string_view message) const;

  // Names the line last returned ("reading FILE:LINE") in the out-of-memory message
  // while the result is alive: for the work a reader does with its lines.
  MemoryScope reading() const { return MemoryScope("reading", path_, &lineNo_); }

 private:
  bool fill();
  void makeRoom();

  std::string path_;
  int fd_ = -1;
  char* buf_ = nullptr;  // malloc'ed: a large buffer grows in place (mremap)
  size_t cap_ = 0;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool eof_ = false;
  bool regular_ = false;
  uint64_t fileSize_ = 0;  // of a regular file, when opened
  uint64_t consumed_ = 0;  // bytes read from the file so far
  int64_t lineNo_ = 0;
};

// Splits a line on runs of white space (blanks, tabs and the other C white-space
// characters); no field is ever empty.
void splitFields(std::string_view line, std::vector<std::string_view>& fields);
std::vector<std::string_view> splitFields(std::string_view line);

inline bool isFieldSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The fields of a line one after the other, as splitFields gives them, without
// storing them: a reader keeps what it uses and checks the rest as it passes.
class FieldScanner {
 public:
  explicit FieldScanner(std::string_view line)
      : p_(line.data()), end_(line.data() + line.size()) {}
  bool next(std::string_view& field) {
    while (p_ < end_ && isFieldSpace(*p_)) ++p_;
    if (p_ == end_) return false;
    const char* start = p_;
    while (p_ < end_ && !isFieldSpace(*p_)) ++p_;
    field = std::string_view(start, static_cast<size_t>(p_ - start));
    return true;
  }

 private:
  const char* p_;
  const char* end_;
};

// The first fields of a line, up to n of them, into fields[0..]; returns how many
// were found.
size_t leadingFields(std::string_view line, size_t n, std::string_view* fields);

// An optional sign followed by decimal digits that fit a signed 64-bit integer.
std::optional<int64_t> tryParseInt(std::string_view field);
// Ends the program with a message that quotes the field when it is not an integer.
int64_t parseInt(std::string_view field, std::string_view file, int64_t line);
int64_t parseInt(std::string_view field, const LineReader& where);

// A file written through one large buffer. Write errors end the program with a
// message naming the path, at the latest when the file is closed. When a fatal
// error ends the program, what was written to the files still open is kept.
class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  // Creates the file or empties it; false when it cannot be opened.
  bool open(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  void close();

  void write(std::string_view text);
  // put and writeInt are inline: output files hold millions of small numbers.
  void put(char c) {
    if (len_ == buf_.size()) makeRoom(1);
    buf_[len_++] = c;
  }
  void writeInt(int64_t value) {
    // Formatted straight into the buffer (a sign and at most 19 digits).
    if (buf_.size() - len_ < 20) makeRoom(20);
    len_ = static_cast<size_t>(std::to_chars(buf_.data() + len_, buf_.data() + buf_.size(), value).ptr -
                               buf_.data());
  }
  void line(std::string_view text) {
    write(text);
    put('\n');
  }
  // Moves the write position to a byte offset from the start of the file.
  void seek(int64_t offset);

  const std::string& path() const { return path_; }

 private:
  void flush();
  void flushQuietly();
  // Grows or empties the buffer so that it has room for n more bytes.
  void makeRoom(size_t n);
  static void flushAllOpen();
  void grow(size_t need);
  void writeAll(const char* data, size_t size);

  std::string path_;
  int fd_ = -1;
  std::vector<char> buf_;
  size_t len_ = 0;
};

std::string readWholeFile(const std::string& path, bool& ok);
bool isRegularFile(const std::string& path);

}  // namespace quillon
