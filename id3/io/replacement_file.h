#pragma once
// Internal to the tag library: the new file that takes an open song's place when a write
// moves the song's audio. Until Commit renames it over the song, the song is untouched, and
// a process killed at any instant leaves the song as it was: the new file has no name while
// it is written (O_TMPFILE), is linked in under a short name (".zr-" and six letters) only
// once it is whole and on the disk, and renamed over the song at once; a kill can leave
// such a name beside the song only in the instant between those two calls. Where the file
// system has no unnamed files, the new file carries such a name from the start. However
// its owner goes (a failed step, an early return, an exception), a named new file is
// removed.
//
// The new file is the user's file as the song was: its permission bits (without set-user-id
// and set-group-id, which a rewrite by another program must not hand on), its owner and
// group (a song owned by another user cannot be given to that user, so it is refused; a
// group the caller may not set is passed over), and its extended attributes copied raw,
// POSIX ACLs among them (security.capability is not copied, an attribute the file system
// refuses is passed over). A song reached through a symbolic link is replaced where the
// link points, so the link keeps pointing at the song. A song with several hard links is
// replaced under the name given: atomicity is kept, and its other names keep the old bytes.
//
// Where the system has no unnamed files or extended attributes (the portable POSIX layer),
// the new file is named from the start and takes the song's mode, owner and group alone
// (replacement_system.h).
#include <cstdint>
#include <span>
#include <string>

#include "id3/io/file_descriptor.h"

namespace mdlID3 {

class ReplacementFile {
 public:
  // The new file for `song`, the open regular file at `path`. IsOpen() is false when it
  // cannot be made: `path` is no regular file, its folder is not writable, or the song
  // belongs to another user.
  ReplacementFile(const std::string& path, const FileDescriptor& song);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  bool IsOpen() const { return file_.IsOpen(); }
  const FileDescriptor& File() const { return file_; }

  // Appends `length` bytes of `from` at `position`, copied through `block`.
  bool AppendFrom(const FileDescriptor& from, std::int64_t position, std::int64_t length,
                  std::span<std::uint8_t> block) const;
  // Appends `length` zero bytes; `block` is overwritten.
  bool AppendZeros(std::int64_t length, std::span<std::uint8_t> block) const;

  // Flushes the new file to the disk, renames it over the song and flushes the folder.
  // False when any of that fails: before the rename the song is as it was; after it (only
  // the folder's flush can fail there) the song holds the new bytes, which a power loss may
  // still undo. False too, with the new file removed, when the song's name no longer leads
  // to the song that was opened (replaced or moved while the new file was written): what
  // stands there now is not overwritten.
  bool Commit();

 private:
  bool NameStillLeadsToSong() const;

  FileDescriptor folder_;
  std::uint64_t songDevice_ = 0, songInode_ = 0;
  std::string songName_;  // the song's name in folder_
  std::string tempName_;  // the new file's name in folder_, while it has one
  FileDescriptor file_;
};

}  // namespace mdlID3
