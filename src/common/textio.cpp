#include "textio.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "fatal.hpp"

namespace quillon {

namespace {
constexpr size_t kBufferSize = size_t{1} << 20;
// An output buffer starts small and doubles up to kBufferSize as the file grows, so
// that small files do not each pay for a full buffer.
constexpr size_t kFirstOutBuffer = size_t{1} << 14;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

LineReader::~LineReader() { close(); }

bool LineReader::open(const std::string& path) {
  close();
  path_ = path;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // Small files get a small buffer; anything else is read in 1 MiB pieces.
  size_t want = kBufferSize;
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) < kBufferSize) {
    want = std::max<size_t>(4096, static_cast<size_t>(st.st_size) + 1);
  }
  buf_.resize(want);
  pos_ = len_ = 0;
  eof_ = false;
  lineNo_ = 0;
  carry_.clear();
  return true;
}

void LineReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LineReader::fill() {
  if (eof_ || fd_ < 0) return false;
  for (;;) {
    ssize_t n = ::read(fd_, buf_.data(), buf_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string message = "read error: ";
      message += std::strerror(errno);
      fatalAt(path_, lineNo_ + 1, message);
    }
    pos_ = 0;
    len_ = static_cast<size_t>(n);
    if (n == 0) eof_ = true;
    return n > 0;
  }
}

bool LineReader::atEnd() {
  if (pos_ < len_) return false;
  return !fill();
}

bool LineReader::next(std::string_view& line) {
  if (pos_ >= len_ && !fill()) return false;
  const char* start = buf_.data() + pos_;
  const void* nl = std::memchr(start, '\n', len_ - pos_);
  if (nl != nullptr) {
    size_t n = static_cast<const char*>(nl) - start;
    pos_ += n + 1;
    if (n > 0 && start[n - 1] == '\r') --n;
    line = std::string_view(start, n);
    ++lineNo_;
    return true;
  }
  // The line runs past the buffer: gather it.
  carry_.assign(start, len_ - pos_);
  pos_ = len_;
  bool ended = false;
  while (fill()) {
    const char* s = buf_.data();
    const void* f = std::memchr(s, '\n', len_);
    if (f != nullptr) {
      size_t n = static_cast<const char*>(f) - s;
      carry_.append(s, n);
      pos_ = n + 1;
      ended = true;
      break;
    }
    carry_.append(s, len_);
    pos_ = len_;
  }
  if (ended && !carry_.empty() && carry_.back() == '\r') carry_.pop_back();
  line = carry_;
  ++lineNo_;
  return true;
}

void LineReader::skipLine() {
  std::string_view ignored;
  next(ignored);
}

void LineReader::fail(std::string_view message) const { fatalAt(path_, lineNo_, message); }

namespace {
// Calls fn on every field of the line, in order.
template <class F>
void forEachField(std::string_view line, F&& fn) {
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    while (i < n && isSpace(line[i])) ++i;
    if (i >= n) break;
    size_t j = i;
    while (j < n && !isSpace(line[j])) ++j;
    fn(line.substr(i, j - i));
    i = j;
  }
}
}  // namespace

void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  forEachField(line, [&](std::string_view field) { fields.push_back(field); });
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  splitFields(line, fields);
  return fields;
}

std::optional<int64_t> tryParseInt(std::string_view field) {
  const char* p = field.data();
  const char* end = p + field.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (p == end) return std::nullopt;
  // Accumulate as a negative number so that INT64_MIN fits.
  int64_t value = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    int digit = *p - '0';
    if (value < (INT64_MIN + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == INT64_MIN) return std::nullopt;
    value = -value;
  }
  return value;
}

int64_t parseInt(std::string_view field, std::string_view file, int64_t line) {
  if (auto v = tryParseInt(field)) return *v;
  std::string message = "invalid integer: \"";
  message += field;
  message += '"';
  fatalAt(file, line, message);
}

int64_t parseInt(std::string_view field, const LineReader& where) {
  return parseInt(field, where.path(), where.lineNo());
}

void parseInts(std::string_view line, const LineReader& where, std::vector<int64_t>& values) {
  values.clear();
  forEachField(line, [&](std::string_view field) { values.push_back(parseInt(field, where)); });
}

namespace {
// The files open for writing, so that a fatal error can keep what they were given.
std::vector<OutFile*>& openOutFiles() {
  static std::vector<OutFile*> files;
  return files;
}

void forget(OutFile* file) {
  auto& files = openOutFiles();
  files.erase(std::remove(files.begin(), files.end(), file), files.end());
}
}  // namespace

OutFile::~OutFile() {
  // A file still open here belongs to a run that is being abandoned: keep what
  // was written, but report nothing.
  if (fd_ >= 0) {
    forget(this);
    flushQuietly();
    ::close(fd_);
  }
}

void OutFile::flushQuietly() {
  size_t done = 0;
  while (done < len_) {
    ssize_t n = ::write(fd_, buf_.data() + done, len_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  len_ = 0;
}

void OutFile::flushAllOpen() {
  for (OutFile* file : openOutFiles()) file->flushQuietly();
}

bool OutFile::open(const std::string& path) {
  close();
  path_ = path;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  fd_ = fd;
  buf_.resize(kFirstOutBuffer);
  len_ = 0;
  openOutFiles().push_back(this);
  addBeforeFatalExit(&OutFile::flushAllOpen);
  return true;
}

void OutFile::grow(size_t need) {
  size_t n = std::max(buf_.size(), kFirstOutBuffer);
  while (n < need && n < kBufferSize) n *= 2;
  if (n > kBufferSize) n = kBufferSize;
  if (n > buf_.size()) buf_.resize(n);
}

void OutFile::writeAll(const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string message = "cannot write ";
      message += path_;
      message += ": ";
      message += std::strerror(errno);
      fatal(message);
    }
    done += static_cast<size_t>(n);
  }
}

void OutFile::flush() {
  size_t n = len_;
  len_ = 0;
  writeAll(buf_.data(), n);
}

void OutFile::close() {
  if (fd_ < 0) return;
  flush();
  forget(this);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    std::string message = "cannot write ";
    message += path_;
    message += ": ";
    message += std::strerror(errno);
    fatal(message);
  }
}

void OutFile::write(std::string_view text) {
  if (text.size() > buf_.size() - len_) grow(len_ + text.size());
  if (text.size() > buf_.size() - len_) {
    flush();
    if (text.size() > buf_.size()) {
      writeAll(text.data(), text.size());
      return;
    }
  }
  std::memcpy(buf_.data() + len_, text.data(), text.size());
  len_ += text.size();
}


void OutFile::makeRoom(size_t n) {
  if (buf_.size() - len_ < n) grow(len_ + n);
  if (buf_.size() - len_ < n) flush();
}

void OutFile::seek(int64_t offset) {
  flush();
  if (::lseek(fd_, offset, SEEK_SET) < 0) {
    std::string message = "cannot seek in ";
    message += path_;
    fatal(message);
  }
}

std::string readWholeFile(const std::string& path, bool& ok) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ok = fd >= 0;
  if (!ok) return out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace quillon
