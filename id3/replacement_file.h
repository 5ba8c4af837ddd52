#pragma once
// A new file that is written beside an existing one and then takes its place. Until Commit
// has renamed it over the existing file, that file is untouched; and the new file is
// removed however its owner goes (a step that failed, an early return, an exception), so
// nothing is left beside the user's file.
#include <string>

#include "id3/file_descriptor.h"

namespace mdlID3 {

class ReplacementFile {
 public:
  // Creates "<target>.XXXXXX" (a fresh name) in the target's folder, with the target's
  // permission bits. IsOpen() is false when the target is no regular file or the new file
  // cannot be made so.
  explicit ReplacementFile(const std::string& target);
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  bool IsOpen() const { return file_.IsOpen(); }
  const FileDescriptor& File() const { return file_; }
  const std::string& Path() const { return path_; }

  // Flushes the new file to the disk, closes it and renames it over the target. False when
  // any of that fails; the target is then as it was, and the new file goes with its owner.
  bool Commit();

 private:
  std::string target_;
  std::string path_;  // empty once committed or never created
  FileDescriptor file_;
};

}  // namespace mdlID3
