/*
 * Reads and writes the program's delimited text files, and checks for and removes files.
 * DelimitedFieldReader loads the whole file into memory at Open, then hands out fields from a
 * position into that copy, so ReadField makes no system calls. SequentialWriter keeps one open
 * FileHandle and its path, the path only for error messages. Every failure becomes a PlatformError
 * that names the action, the path and the system's reason.
 */
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_calls.h"
#include "platform/file_handle.h"

namespace Platform {
namespace {

std::string Describe(const std::string& what, const std::string& path, int err) {
  return what + " '" + path + "' (" + std::strerror(err) + ")";
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// ---- DelimitedFieldReader ----------------------------------------------------------

void DelimitedFieldReader::Open(const std::string& path) {
  // Closing first means a failed open leaves the reader closed and empty, not still reading the
  // previous file.
  Close();
  const FileHandle file = FileHandle::Open(path, O_RDONLY);
  if (!file.IsOpen()) throw PlatformError(Describe("Couldn't open the file", path, errno));
  std::string content;
  char block[8192];
  for (;;) {
    const std::int64_t n = file.Read(block, sizeof block);
    if (n < 0) throw PlatformError(Describe("Couldn't read the file", path, errno));
    content.append(block, static_cast<std::size_t>(n));
    // A full block means more may follow; a shorter read ends the loop, so a file of exactly 8192
    // bytes takes a second read that returns 0.
    if (n < static_cast<std::int64_t>(sizeof block)) break;  // the end of the file
  }
  // The reader's state changes only once the whole file is in hand, so a read failure leaves it
  // closed.
  data_ = std::move(content);
  pos_ = 0;
  open_ = true;
}

void DelimitedFieldReader::Close() {
  data_.clear();
  pos_ = 0;
  open_ = false;
}

bool DelimitedFieldReader::Eof() const { return pos_ >= data_.size(); }

std::string DelimitedFieldReader::ReadField() {
  if (!open_) throw PlatformError("No file is open for reading");
  if (Eof()) throw PlatformError("Input past end of file");

  const std::size_t n = data_.size();
  // Blanks before the field do not belong to it.
  while (pos_ < n && IsBlank(data_[pos_])) ++pos_;

  std::string field;
  // A quote with no closing quote takes the rest of the file. For "a,b" x ,c the field is a,b; the
  // x is skipped and the comma consumed, leaving pos_ at c.
  if (pos_ < n && data_[pos_] == '"') {
    const std::size_t close = data_.find('"', pos_ + 1);
    const std::size_t end = close == std::string::npos ? n : close;
    field = data_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = close == std::string::npos ? n : close + 1;
    // Whatever stands between the closing quote and the delimiter is dropped.
    while (pos_ < n && data_[pos_] != ',' && !IsLineEnd(data_[pos_])) ++pos_;
  } else {
    const std::size_t start = pos_;
    while (pos_ < n && data_[pos_] != ',' && !IsLineEnd(data_[pos_])) ++pos_;
    std::size_t end = pos_;
    while (end > start && IsBlank(data_[end - 1])) --end;
    field = data_.substr(start, end - start);
  }

  // Consume the delimiter: a comma, or one line end (CR LF counts as one).
  if (pos_ < n) {
    if (data_[pos_] == ',') {
      ++pos_;
    } else if (data_[pos_] == '\r') {
      ++pos_;
      if (pos_ < n && data_[pos_] == '\n') ++pos_;
    } else if (data_[pos_] == '\n') {
      ++pos_;
    }
  }
  return field;
}

// ---- SequentialWriter --------------------------------------------------------------

SequentialWriter::~SequentialWriter() = default;

void SequentialWriter::Open(const std::string& path, Mode mode) {
  if (IsOpen()) Close();
  int flags = O_WRONLY | O_CREAT;
  switch (mode) {
    case Mode::Output:
      flags |= O_TRUNC;
      break;
    case Mode::Append:
      flags |= O_APPEND;
      break;
    // ENOENT from the unlink is accepted: a missing name is what the exclusive create needs.
    case Mode::Replace:
      // Unlinking removes a planted link itself; O_EXCL then refuses anything that
      // appears at the name in between, links included.
      if (ActiveFileCalls().unlink(AT_FDCWD, path.c_str()) != 0 && errno != ENOENT)
        throw PlatformError(Describe("Couldn't replace the file", path, errno));
      flags |= O_EXCL | O_NOFOLLOW;
      break;
  }
  // The 0666 mode is reduced by the process's umask.
  FileHandle file = FileHandle::Open(path, flags, 0666);
  if (!file.IsOpen()) throw PlatformError(Describe("Couldn't open the file for writing", path, errno));
  // The handle and path are stored only after a successful open. Any previous file was closed at
  // the start, so a failure leaves the writer closed.
  file_ = std::move(file);
  path_ = path;
}

void SequentialWriter::Close() {
  // Closing a writer that is not open does nothing.
  if (!IsOpen()) return;
  if (!file_.Close()) throw PlatformError(Describe("Couldn't finish writing the file", path_, errno));
}

void SequentialWriter::WriteAll(const char* data, std::size_t size) {
  if (!IsOpen()) throw PlatformError("No file is open for writing");
  if (!file_.Write(data, size)) throw PlatformError(Describe("Couldn't write to the file", path_, errno));
}

void SequentialWriter::Print(std::string_view bytes) { WriteAll(bytes.data(), bytes.size()); }

void SequentialWriter::StartWriteBack() {
  if (IsOpen()) file_.StartWriteBack();
}

void SequentialWriter::WriteQuoted(const std::string& item) {
  std::string line;
  // The four extra bytes are the two quotes and CR LF. The line goes out in one WriteAll, with
  // item written as it is.
  line.reserve(item.size() + 4);
  line += '"';
  line += item;
  line += "\"\r\n";
  WriteAll(line.data(), line.size());
}

// ---- files -------------------------------------------------------------------------

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

void DeleteFile(const std::string& path) {
  if (ActiveFileCalls().unlink(AT_FDCWD, path.c_str()) != 0) throw PlatformError(Describe("Couldn't delete the file", path, errno));
}

}  // namespace Platform
