#pragma once
// A song that is written under "<final name>.part" while it arrives and takes its final
// name only when whole, so that no failure leaves a broken song under a name that looks
// finished or costs the file the user had there. The part is opened once and every later
// call is made on its descriptor, under a lock held until it is closed: two runs of one
// song never write into one part.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_handle.h"

namespace modMain {

// "<final path>.part"
std::string PartPath(const std::string& finalPath);

// The file a name leads to (a link itself, not its target); nothing when there is none.
// Throws DownloadError when that cannot be learnt.
std::optional<struct stat> FileAt(const std::string& path);

// Puts a song written in place on the disk (its bytes, then its folder's entry), so that it
// is durable before it is reported. Throws DownloadError when it cannot.
void FlushSaved(const std::string& path);

class SongPart {
 public:
  // Opens the part of the song to be saved as `finalPath`: the part an earlier run left (a
  // plain file, never a link followed) to be continued, or a new empty one, created
  // exclusively. Throws DownloadError when another run holds the part ("is being downloaded
  // by another run"; nothing of it is touched) and WriteError when it cannot be opened.
  static SongPart Open(const std::string& finalPath);

  SongPart(SongPart&&) = default;
  SongPart& operator=(SongPart&&) = default;
  // A part this run made and left empty goes.
  ~SongPart();

  const std::string& Path() const { return partPath_; }
  const std::string& FinalPath() const { return finalPath_; }
  // The bytes the part holds.
  std::int64_t Size() const { return size_; }
  // The validator of the version the part holds; empty when it has none a request may carry.
  // It is kept in the part's extended attribute, or, where the file system refuses user
  // attributes, in "<part>.validator" beside it, locked with the part and removed with it.
  std::string Validator() const;

  // Empties the part for a new version of the song, marked with `validator` (empty: none).
  // Throws WriteError.
  void StartOver(const std::string& validator);
  // The song's next bytes, written at once. Throws WriteError naming the cause.
  void Append(const char* data, std::size_t size);

  // Makes the whole part the song: its bytes to the disk, the rename to the final name, and
  // the folder to the disk, in that order, so that a power cut at any moment leaves the old
  // file or the new one whole. The rename replaces nothing, unless `agreed` names the file
  // the user agreed to replace and the final name still leads to that very file. Throws
  // DownloadError, naming the part that stays and the file that stays, when a step fails.
  void Commit(const std::optional<struct stat>& agreed);

 private:
  SongPart() = default;
  std::string Name() const;
  std::string FinalName() const;
  std::string SidecarName() const;
  void RenameNoReplace();
  void OpenSidecar();
  void RemoveSidecar();

  std::string partPath_;
  std::string finalPath_;
  Platform::FileHandle folder_;
  Platform::FileHandle file_;
  Platform::FileHandle sidecar_;  // open where the part keeps no attribute
  std::string sidecarValue_;      // what the sidecar holds
  std::int64_t size_ = 0;
  std::int64_t writtenBack_ = 0;
  bool created_ = false;
  bool committed_ = false;
};

}  // namespace modMain
