#pragma once
// Sequential text files. Files are byte files: one char per byte, nothing translated. Every
// failure throws PlatformError.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "platform/platform_error.h"

namespace Platform {

// Reads a file as a sequence of delimited fields:
// - a field ends at a comma or at a line end (CR LF, LF or CR alone); the delimiter is
//   consumed with the field;
// - blanks (spaces, tabs) around an unquoted field are dropped;
// - a field that starts with a double quote runs to the next double quote (commas and line
//   ends inside belong to it); the quotes are removed, and anything between the closing
//   quote and the next delimiter is skipped;
// - a blank line is one empty field.
// A file ending in a line end is at its end once its last field has been read (the line end
// goes with that field), so it gives no extra empty field after it.
class DelimitedFieldReader {
 public:
  DelimitedFieldReader() = default;
  // Opens `path` (reads it whole). Throws PlatformError when it cannot be read.
  void Open(const std::string& path);
  void Close();
  bool IsOpen() const { return open_; }
  // True when every byte has been consumed (also when nothing is open).
  bool Eof() const;
  // The next field. Throws PlatformError when nothing is open or the end has been reached.
  std::string ReadField();

 private:
  std::string data_;
  std::size_t pos_ = 0;
  bool open_ = false;
};

// Writes a file sequentially. The file is open from Open() until Close() or destruction.
class SequentialWriter {
 public:
  enum class Mode {
    Output,  // create the file, or empty it when it exists
    Append,  // create the file when missing, write after its end otherwise
    // Remove whatever has the name (a symbolic link is removed, not followed), then create
    // a new file exclusively; no link planted at the name can redirect the write.
    Replace,
  };

  SequentialWriter() = default;
  SequentialWriter(const SequentialWriter&) = delete;
  SequentialWriter& operator=(const SequentialWriter&) = delete;
  ~SequentialWriter();

  void Open(const std::string& path, Mode mode);
  // Closes the file; throws when the last writes cannot be completed.
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  // Writes `bytes` exactly, with no line end.
  void Print(std::string_view bytes);
  // Asks the system to start writing what the file holds to the disk now, without waiting
  // for it; a hint, so nothing is reported. The bytes are not yet durable afterwards.
  void StartWriteBack();
  // Writes `item` in double quotes followed by CR LF.
  void WriteQuoted(const std::string& item);

 private:
  void WriteAll(const char* data, std::size_t size);
  FileHandle file_;
  std::string path_;
};

// True when `path` names an existing file or folder (a symbolic link counts by its target).
bool FileExists(const std::string& path);
// Removes the file `path` (a symbolic link itself, not its target). Throws when it cannot.
void DeleteFile(const std::string& path);

}  // namespace Platform
