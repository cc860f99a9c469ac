#include "textio.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "fatal.hpp"
#include "utils.hpp"

namespace quillon {

namespace {
constexpr size_t kBufferSize = size_t{1} << 20;
// An output buffer starts small and doubles up to kBufferSize as the file grows, so
// that small files do not each pay for a full buffer.
constexpr size_t kFirstOutBuffer = size_t{1} << 14;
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
  regular_ = S_ISREG(st.st_mode);
  fileSize_ = regular_ ? static_cast<uint64_t>(st.st_size) : 0;
  consumed_ = 0;
  // Small files get a small buffer; anything else is read in 1 MiB pieces.
  size_t want = kBufferSize;
  if (regular_ && fileSize_ < kBufferSize) {
    want = std::max<size_t>(4096, static_cast<size_t>(fileSize_) + 1);
  }
  if (want != cap_) {
    std::free(buf_);
    cap_ = 0;
    buf_ = static_cast<char*>(std::malloc(want));
    if (buf_ == nullptr) {
      const MemoryScope scope("reading", path_);
      outOfMemory();
    }
    cap_ = want;
  }
  pos_ = len_ = 0;
  eof_ = false;
  lineNo_ = 0;
  return true;
}

void LineReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // A buffer grown for a long line is not kept for a file that is done with.
  std::free(buf_);
  buf_ = nullptr;
  cap_ = pos_ = len_ = 0;
}

bool LineReader::fill() {
  if (eof_ || fd_ < 0) return false;
  if (pos_ == len_) pos_ = len_ = 0;
  for (;;) {
    ssize_t n = ::read(fd_, buf_ + len_, cap_ - len_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string message = "read error: ";
      message += std::strerror(errno);
      fatalAt(path_, lineNo_ + 1, message);
    }
    len_ += static_cast<size_t>(n);
    consumed_ += static_cast<uint64_t>(n);
    if (n == 0) eof_ = true;
    return n > 0;
  }
}

void LineReader::makeRoom() {
  // The buffer holds one unfinished line from its first byte: it grows by half. A
  // regular file cannot hold a longer line than what is left of it, so the buffer
  // never grows beyond that (and one byte more, to see the end).
  size_t want = cap_ + std::max<size_t>(cap_ / 2, 4096);
  if (regular_) {
    const uint64_t left = fileSize_ > consumed_ ? fileSize_ - consumed_ : 0;
    const uint64_t bound = static_cast<uint64_t>(len_) + left + 1;
    if (bound > cap_ && bound < want) want = static_cast<size_t>(bound);
  }
  char* grown = nullptr;
  // Large steps must also fit in what the machine has left.
  constexpr size_t kLargeStep = size_t{64} << 20;
  const bool fitsMachine = want - cap_ < kLargeStep ||
                           static_cast<uint64_t>(want - cap_) <= static_cast<uint64_t>(availableMemoryBytes());
  if (fitsMachine && static_cast<uint64_t>(want) <= static_cast<uint64_t>(memoryLimitBytes())) {
    grown = static_cast<char*>(std::realloc(buf_, want));
  }
  if (grown == nullptr) {
    const MemoryScope scope("reading", path_, &lineNo_, 1);
    outOfMemory("(a line of more than " + std::to_string(len_) + " bytes)");
  }
  buf_ = grown;
  cap_ = want;
}

// May refill the buffer, so a view obtained from next must not be used after this call.
bool LineReader::atEnd() {
  if (pos_ < len_) return false;
  return !fill();
}

bool LineReader::next(std::string_view& line) {
  if (pos_ >= len_ && !fill()) return false;
  size_t scanned = pos_;
  for (;;) {
    const void* nl = std::memchr(buf_ + scanned, '\n', len_ - scanned);
    if (nl != nullptr) {
      const size_t start = pos_;
      const size_t end = static_cast<size_t>(static_cast<const char*>(nl) - buf_);
      size_t n = end - start;
      pos_ = end + 1;
      if (n > 0 && buf_[end - 1] == '\r') --n;
      line = std::string_view(buf_ + start, n);
      ++lineNo_;
      return true;
    }
    // The line runs past the bytes held: move it to the front and read on after it.
    if (pos_ > 0) {
      std::memmove(buf_, buf_ + pos_, len_ - pos_);
      len_ -= pos_;
      pos_ = 0;
    }
    scanned = len_;
    if (len_ == cap_) makeRoom();
    if (!fill()) break;
  }
  // The last line, without a line feed.
  line = std::string_view(buf_ + pos_, len_ - pos_);
  pos_ = len_;
  ++lineNo_;
  return true;
}

void LineReader::skipLine() {
  std::string_view ignored;
  next(ignored);
}

void LineReader::fail(std::string_view message) const { fatalAt(path_, lineNo_, message); }

void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  FieldScanner scan(line);
  std::string_view field;
  while (scan.next(field)) fields.push_back(field);
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  splitFields(line, fields);
  return fields;
}

size_t leadingFields(std::string_view line, size_t n, std::string_view* fields) {
  FieldScanner scan(line);
  size_t found = 0;
  while (found < n && scan.next(fields[found])) ++found;
  return found;
}

std::optional<int64_t> tryParseInt(std::string_view field) {
  const char* p = field.data();
  const char* end = p + field.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // An empty field or a lone sign holds no digits and is refused.
  if (p == end) return std::nullopt;
  // Accumulate as a negative number so that INT64_MIN fits.
  int64_t value = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    int digit = *p - '0';
    // The division rounds toward zero, which gives the exact limit for each digit. At value
    // -922337203685477580, digit 8 is accepted and yields INT64_MIN; for digit 9 the limit is
    // -922337203685477579, so it is refused before the multiplication can overflow.
    if (value < (INT64_MIN + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // 9223372036854775808 without a minus sign ends up here and has no positive 64-bit form.
    if (value == INT64_MIN) return std::nullopt;
    value = -value;
  }
  return value;
}

int64_t parseInt(std::string_view field, std::string_view file, int64_t line) {
  if (auto v = tryParseInt(field)) return *v;
  fatalAt(file, line, "invalid integer: " + quoteField(field));
}

int64_t parseInt(std::string_view field, const LineReader& where) {
  return parseInt(field, where.path(), where.lineNo());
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
    // The registry holds plain pointers, so the object must leave it before it is destroyed.
    forget(this);
    flushQuietly();
    ::close(fd_);
  }
}

// Gives up on a write error instead of calling fatal, because it runs inside the fatal exit itself
// and in the destructor.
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

// Doubles until need fits or the limit is reached: from 16384, a need of 40000 gives 65536, and a
// need of 2000000 stops at 1048576. The caller therefore has to check the room again afterwards.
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
  // Cleared before writing: if writeAll fails, the exit hook or the destructor finds an empty
  // buffer and does not write the same bytes again.
  len_ = 0;
  writeAll(buf_.data(), n);
}

void OutFile::close() {
  if (fd_ < 0) return;
  flush();
  // The file leaves the registry and fd_ is reset before the descriptor is closed, so a fatal
  // error from a failed close cannot lead to a write or a second close on it.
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
  // Room is sought in steps: grow the buffer, then flush it, and if the text is larger than even
  // the empty buffer, write it directly. The flush before the direct write keeps the bytes in
  // order.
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
  // Pending bytes belong at the old position and must reach the file before the offset moves.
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
      // Only a read of zero bytes counts as success. After a read error ok is false, and the
      // returned text holds what was read up to then.
      ok = n == 0;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// stat follows symbolic links, so a link to a regular file counts; a path that cannot be examined
// gives false.
bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace quillon
