#pragma once
// mdlID3: ID3v1 / ID3v2 tags and MPEG audio properties of MP3 files.
//
// Standard C++ and, for the file work, the system's file calls behind one internal file
// layer per system: Linux, Windows, or portable POSIX (other systems, and Linux where the
// build option ZORLARIP_PORTABLE_POSIX asks for it). Texts in the records are UTF-8, and so
// are paths, on Windows too.
// Reading: ID3v1 fields and ID3v2 text in encoding 0 are Windows-1252, one byte per
// character (see ansi_codec.h), which also takes what other taggers wrote in that code page;
// ID3v2 text in encodings 1 to 3 is read as what it declares (UTF-16 with a byte-order mark,
// UTF-16 big-endian, UTF-8).
// Writing ID3v2: each text of the record goes out in encoding 0 when every character is one
// that Windows-1252 and ISO-8859-1 encode alike (ASCII and U+00A0..U+00FF), so such tags
// are the same bytes as ever; otherwise in UTF-16 behind the mark FF FE (encoding 1) in
// ID3v2.3 and in UTF-8 (encoding 3) in ID3v2.4, so that no character is lost and other
// readers, which take encoding 0 as ISO-8859-1, never see 0x80..0x9F as control codes. The
// address of the user address frame stays single-byte, as the format has it. Frames carried
// over from an old tag keep their bytes in a tag of its own version (see the writer below).
// Writing ID3v1: Windows-1252 always, a character the code page lacks written as "?": the
// format has no other encoding.
// Sizes, positions and counts are signed 32-bit as the tag formats and the callers expect;
// files are reached through 64-bit positions inside.
// Errors that the operations do not handle themselves (a size that overflows, a division
// by zero) are thrown as ID3Error; ordinary outcomes are results.
// Threads: the library keeps no state between calls. Any operation may run on any thread at
// the same time as any other operation on a different file; what a read keeps for a rewrite
// (KeptFrames) belongs to its caller.
//
// Writes (WriteID3v1Tag, RemoveID3v1Tag, WriteID3v2Tag, RemoveID3v2Tag, UpdateID3v2Tag):
// what a killed process, a power loss or a failing disk can leave. This is the library's
// promise; id3/README.md repeats it word for word.
// - A change that moves the audio (a tag that no longer fits its space, a tag removed) is
//   written to a new file beside the song and renamed over it once whole and flushed: at
//   any instant the file on disk is the old file or the new one.
// - A change in place (a tag within the old tag's space, the ID3v1 block written over,
//   appended or cut off) is one write or one truncation of the song, and is not atomic: a
//   kill or a power loss that cuts it can leave the bytes it covers mixed, each byte the old
//   one or the new one (of an appended ID3v1 block, the part written so far behind the
//   audio). The audio is never touched. A tag of several pages is cut like any other: a
//   write is not atomic beyond what the disk makes it, and going through a new file
//   instead would cost a copy of the song for each such change.
// - On Linux, a song without a tag whose file system can insert room at its start (ext4,
//   XFS: below) gets room and then its tag: a cut between the two leaves zeros in front of the audio,
//   and a cut during the tag's write part of the tag in front of those zeros; the audio
//   stays whole.
// When a write returns true its result is on the disk: the file's data is flushed
// (fdatasync on Linux, fsync on the portable layer, FlushFileBuffers on Windows), and after
// a rename its folder; against a power loss this holds as far as the file system's journal
// does. When it returns false the file is as it was, except where the
// change was already made and only its flush failed: the flush after a change in place (the
// file holds the new bytes, not known to be on the disk), and the folder's flush after the
// rename (the song is the new file, its name not known to be on the disk). A read that fails
// makes a write refuse (false, the file unchanged) rather than build on what it missed. A
// failed write into inserted room takes the room out again; should that fail too, the zeros
// stay in front of the audio. A file that cannot be opened for writing (one read-only
// without the request to clear that, or owned by another user and not writable) is refused
// before anything is written, and is never replaced by a rename. A writable song in a
// folder the caller may not write can take what fits in place; a write that would move its
// audio is refused (false, the song unchanged).
//
// The new file that replaces a song keeps the song's permission bits (without set-user-id
// and set-group-id), owner and group (a song owned by another user is refused, since the
// new file would change hands; a group the caller may not set is passed over) and extended
// attributes, copied raw, so POSIX ACLs come along (security.capability is not copied; an
// attribute the file system refuses is passed over). A symbolic link keeps pointing at the
// song, whose target gets the tag on every path: the path is resolved once, and the
// target's folder opened. A song replaced or moved while the new file is written (its name
// in that folder no longer the file that was read, looked at when the write starts and
// again just before the rename) is not overwritten: false, the new file removed, whatever
// now has the name left as it is. A song with several hard links is replaced
// under the name given: the write stays atomic, and the other names keep the old file.
// While the new file is written it has no name (O_TMPFILE); it is linked in under ".zr-"
// and six letters (through /proc/self/fd, which is checked before the copy) and renamed at
// once, so a killed process leaves at most that one file beside the song, and only in the
// instant between the two calls. On file systems without unnamed files, or without
// /proc, it carries such a name from the start, and a kill part-way leaves it behind; so
// does a failed write whose removal of the new file fails too.
//
// Per system (the file layer the library was built with):
// - Linux: all of the above.
// - Portable POSIX (macOS, the BSDs; on Linux through ZORLARIP_PORTABLE_POSIX): the new file
//   is named ".zr-" and six letters from the start (created with O_EXCL beside the song), so
//   a kill while it is written leaves it beside the song, the song itself whole. It is
//   flushed with fsync, renamed over the song, and the folder flushed with fsync: the same
//   atomic and durable replacement, as far as the system's fsync reaches the disk (on
//   macOS, fsync does not flush the drive's own cache). It takes the song's permission
//   bits, owner and group, but no extended attributes or ACLs, which POSIX does not name.
//   No room is inserted at a song's start: a tag that outgrows its space always goes
//   through a new file. Changes in place are as above.
// - Windows: a path reaches the system in UTF-16 (CreateFileW); one that is not UTF-8 is
//   refused. The new file is named ".zr-" and six letters from the start (created only if
//   the name is new, beside the song), so a kill while it is written leaves it beside the
//   song, the song itself whole. It is flushed with FlushFileBuffers and put in the song's
//   place with MoveFileExW (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which
//   returns once the rename is on the disk: the same atomic and durable replacement, as far
//   as the volume's journal (NTFS) reaches; a folder has no flush of its own. Windows
//   replaces no file that is open: while another program holds the song open (a player, an
//   indexer), a write that needs a new file returns false, the song unchanged and the new
//   file removed. A change in place goes through when that program shares writing, as the
//   C library's fopen does, and is refused otherwise, the song unchanged. The library opens
//   a song sharing reading, writing and deletion, so a player can keep it open for reading.
//   The new file takes the song's read-only attribute, but not its access list, owner,
//   other attributes, alternate data streams or creation time: it is the caller's, with the
//   permissions the folder hands down, as any file made there. The read-only attribute is
//   cleared, when asked, through a second handle of the open song (ReOpenFile), and set
//   again when the write fails. A song reached through a symbolic link or a junction is
//   replaced where it leads. No room is inserted at a song's start. Changes in place are as
//   above.

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "id3/ansi_codec.h"
#include "id3/id3_error.h"

namespace mdlID3 {

// ---- Why a write failed ---------------------------------------------------------------

// The causes of a failed write that are the library's own, in its category (WriteCategory,
// named "mdlID3"); a cause the system gave (a full disk, a refused permission) comes as the
// system gave it, in the generic or the system category. The messages read well after
// "cannot write the tag: ".
enum class WriteError {
  SongReplaced = 1,    // "the song was replaced or moved meanwhile"
  FrameNotCarried,     // "a frame of the old tag cannot be carried into the new one"
  TagTooLarge,         // "the tag would be too large"
  NotARegularFile,     // "not a regular file"
  FileShrank,          // "the file ended before the bytes it was read for"
  OwnedByAnotherUser,  // "the song belongs to another user"
  Failed,              // "the write failed" (no other cause is known)
};
const std::error_category& WriteCategory();
std::error_code make_error_code(WriteError error);

// ---- Records --------------------------------------------------------------------------

struct ID3Tag {
  std::string Artist, Album, Title, Year, Genre, Comment, Track, Encoder, URL, Copyright,
      Composer, OrigArtist;
};

struct MP3Info {
  std::string Version;
  bool UsesChecksums = false;
  std::int32_t Bitrate = 0;
  std::int32_t Frequency = 0;
  bool VBR = false;
  std::string ChannelMode;
  bool Copyrighted = false, Original = false, Emphasis = false;
  std::int32_t Length = 0, ID3v1Version = 0, ID3v2Version = 0, FileSize = 0;
};

// One ID3v2 frame carried over from an old tag into a rewritten one.
struct ID3Frame {
  std::string FrameID;             // four characters once UpgradeFrame has run
  std::int32_t Size = 0;           // bytes at the start of Data that form the content
  std::vector<std::uint8_t> Data;  // content without header, unsynchronisation undone
};

// The frames one read keeps for a rewrite, in the tag's order. The list belongs to the
// operation that reads and rewrites: the library holds no frames between calls.
using KeptFrames = std::vector<ID3Frame>;

// ---- Tag record and byte codecs -------------------------------------------------------

void ClearTag(ID3Tag& tag);
// Gives the owner write permission when the file lacks it, through the opened file (a
// name swapped for a link meanwhile changes nothing else); silently does nothing on
// failure. The writes' clearReadOnly does the same for the write, and puts the mark back
// when the write then fails.
void ClearReadOnly(const std::string& path);
// `count` bytes as text. Encoding 0: Windows-1252; 1: UTF-16 behind a byte-order mark
// (FE FF big-endian, anything else little-endian); 2: UTF-16 big-endian; 3: UTF-8. A
// surrogate without its partner and each maximal ill-formed part of UTF-8 become U+FFFD, a
// lone last byte of UTF-16 is dropped. A carriage return is dropped, a line feed becomes
// CR LF; with StopAtNul the text ends at the first U+0000.
std::string BytesToString(const std::uint8_t* source, std::int32_t count, std::int32_t Encoding,
                          bool StopAtNul);
std::int32_t StringToBytes(const std::string& text, std::int32_t maxLength,
                           std::uint8_t* destination, bool AddNul);
// Throws ID3Error when a big-endian value does not fit a signed 32-bit number.
std::int32_t DecodeSize(const std::uint8_t* bytes, bool Syncsafe);
void EncodeSize(std::int32_t value, bool Syncsafe, std::uint8_t* destination);

// ---- Genre table ----------------------------------------------------------------------

extern const char* const GenreList;
// The names of GenreList, split once on first use (safe from any number of threads).
const std::vector<std::string>& Genres();

std::string GenreName(std::int32_t index);
std::int32_t GenreIndex(const std::string& text);
std::string GenreWithIndex(const std::string& text);
std::string ResolveGenreRef(const std::string& text);

// ---- ID3v1 ----------------------------------------------------------------------------

bool ReadID3v1Tag(const std::string& path, ID3Tag& tag);
bool WriteID3v1Tag(const std::string& path, const ID3Tag& tag, bool clearReadOnly);
bool RemoveID3v1Tag(const std::string& path, bool clearReadOnly);
// Each write and remove has a form that also gives its cause: `error` is cleared when it
// returns true, and holds why it failed when it returns false (see WriteError). The result
// and what the file holds are those of the form without it.
bool WriteID3v1Tag(const std::string& path, const ID3Tag& tag, bool clearReadOnly, std::error_code& error);
bool RemoveID3v1Tag(const std::string& path, bool clearReadOnly, std::error_code& error);

// ---- ID3v2 reader ---------------------------------------------------------------------

// A 2.3 or 2.4 tag header that sets the extended-header flag although a frame identifier
// stands where the extended header would is read as having none (a known writer fault).
bool ReadID3v2Tag(const std::string& path, ID3Tag& tag);
std::string DecodeFrameText(const std::uint8_t* content, const std::string& identifier,
                            std::int32_t size);
// Turns a collected version-2.2 or 2.4 frame into its version-2.3 form.
void UpgradeFrame(ID3Frame& frame);
// Version-2.2 identifiers (and TDOR, TIPL) to version 2.3; also the 2.2 frames a popular
// player writes: TCP, TST, TSA, TSP, TS2, TSC, GP1, MVN, MVI become TCMP, TSOT, TSOA, TSOP,
// TSO2, TSOC, GRP1, MVNM, MVIN.
std::string MapFrameID(const std::string& identifier);
bool IsValidFrameID(const std::uint8_t* fourBytes);
std::int32_t RemoveUnsync(std::uint8_t* bytes, std::int32_t length);

// ---- ID3v2 writer and remover ---------------------------------------------------------

// One engine rewrites the tag for WriteID3v2Tag, RemoveID3v2Tag and UpdateID3v2Tag. What the
// frames of the old tag become, the same for all three:
// - The frames are walked as ReadID3v2Tag walks them (the same walker): a frame whose
//   identifier is sound (A-Z, 0-9), known or not, is carried; a piece with any other
//   identifier is passed over by its size and never carried.
// - Into a tag of the old tag's major version a frame keeps its bytes, flags included (a
//   compressed or encrypted one too; one that relied on tag-wide unsynchronisation says so
//   itself), with two mends that make it valid there: a 2.4 frame whose size its writer
//   stored plain gets a syncsafe one, and a 2.3 frame in 2.4's encodings is re-encoded as
//   below.
// - Into a tag of another major version a frame takes the form the reader keeps
//   (UpgradeFrame: a 2.2 frame or a 2.4 name in its 2.3 form; the grouping byte and data
//   length dropped, unsynchronisation undone; WriteKeptFrame names "TORY" and "IPLS" as 2.4
//   names them). A compressed or encrypted frame, whose flags would mean something else
//   there, is dropped, and so is a 2.2 frame without content.
// - Into version 2.3, which has encodings 0 and 1 only, every text of a frame in encoding 2
//   or 3 (UTF-16 big-endian, UTF-8) is re-encoded as encoding 1 (UTF-16 behind FF FE),
//   terminators and size with it: the text frames, TXXX, COMM, USLT, USER, IPLS, OWNE,
//   COMR, and the descriptions of APIC, WXXX, GEOB and SYLT (and SYLT's lyrics). A 2.4
//   frame without a 2.3 twin (TSOP, TDRL, TMCL...) keeps its name, which 2.3 readers pass
//   over, and its texts re-encoded; "TDOR" becomes "TORY" with its first four characters.
// - What cannot be carried makes the call return false with the file unchanged: a tag of a
//   major version other than 2, 3 and 4, whose frames cannot be walked; a frame that runs
//   past the end of the tag; and a 2.2 frame without a 2.3 form (an identifier MapFrameID
//   leaves at three letters, "CRM", a picture or link too short to convert). With
//   discardOldFrames nothing is carried, so nothing is refused.
// - The extended header, a footer and tag-wide unsynchronisation are not written again.
//
// WriteID3v2Tag writes the record's frames, then every old frame that no field of the record
// stands for (IsStandardFrame), then those of the tags the first chains on to with "SEEK"
// (as the reader keeps them; those tags stay behind the new one); with discardOldFrames, the
// record's frames alone. versionSelector: 0 writes ID3v2.3, any other value ID3v2.4 (not the
// major version number). The tag keeps the old one's size when it fits, else grows with
// padding to spare, and is never put into inserted room: its size does not depend on the
// file system. The audio is copied through `buffer` when it is given and at least as large
// as the audio behind the old tag; otherwise through a block of the library's own (256 KiB),
// whatever the song's size. False when the file cannot be opened for writing or any step
// fails; the file is then as the Writes note above says. RemoveID3v2Tag writes no tag.
bool WriteID3v2Tag(const std::string& path, const ID3Tag& tag, std::int32_t versionSelector,
                   bool discardOldFrames, bool clearReadOnly, std::uint8_t* buffer = nullptr,
                   std::int32_t bufferSize = 0);
bool RemoveID3v2Tag(const std::string& path, bool clearReadOnly, std::uint8_t* buffer = nullptr,
                    std::int32_t bufferSize = 0);
// The same, with the cause of a failure in `error` (see WriteID3v1Tag).
bool WriteID3v2Tag(const std::string& path, const ID3Tag& tag, std::int32_t versionSelector,
                   bool discardOldFrames, bool clearReadOnly, std::error_code& error,
                   std::uint8_t* buffer = nullptr, std::int32_t bufferSize = 0);
bool RemoveID3v2Tag(const std::string& path, bool clearReadOnly, std::error_code& error,
                    std::uint8_t* buffer = nullptr, std::int32_t bufferSize = 0);
// The bytes WriteTextFrame writes for this frame (header included when asked), or 0 when it
// writes none (a blank text, an identifier other than "T...", "COMM" and "WXXX"). Takes the
// versionSelector of WriteTextFrame, since the text's encoding, and with it the size,
// depends on the version as well as on the text (TextEncodingFor).
std::int32_t TextFrameSize(const std::string& identifier, const std::string& text,
                           std::int32_t versionSelector, bool withHeader);
// The frame of one record text: header, encoding byte (TextEncodingFor; always 0 for
// "WXXX"), for "COMM" the language "eng" and an empty description, for "WXXX" an empty
// description, then the text and its terminator (WriteEncodedText). Returns the bytes written.
std::int32_t WriteTextFrame(std::uint8_t* destination, const std::string& identifier,
                            const std::string& text, std::int32_t versionSelector);
// The encoding the writer gives `text`: 0 when every character is ASCII or U+00A0..U+00FF,
// else 1 (UTF-16, mark FF FE) when versionSelector is 0 and 3 (UTF-8) for any other.
std::uint8_t TextEncodingFor(const std::string& text, std::int32_t versionSelector);
// The bytes WriteEncodedText writes: the text in `encoding` with its terminator, one zero
// byte, or two after UTF-16 (encoding 1 also has its mark); 0 for an encoding above 3.
std::int32_t EncodedTextSize(const std::string& text, std::uint8_t encoding);
// Writes the text and its terminator in `encoding` and returns EncodedTextSize; writes
// nothing and returns 0 for an encoding above 3 or a text too long for a 32-bit size.
// Encoding 0 is the code page (a character it lacks becomes "?"); in the others a
// malformed UTF-8 byte of the record becomes U+FFFD.
std::int32_t WriteEncodedText(std::uint8_t* destination, const std::string& text,
                              std::uint8_t encoding);
// Writes a kept frame (header and Size bytes of content) and returns the bytes written. With
// any versionSelector but 0 (version 2.4) the frames the reader files under version-2.3
// names ("TORY", "IPLS") go out under their version-2.4 names.
std::int32_t WriteKeptFrame(std::uint8_t* destination, const ID3Frame& frame,
                            std::int32_t versionSelector);
bool IsStandardFrame(const std::string& identifier);

// ---- ID3v2 update ---------------------------------------------------------------------

// A text frame to put into a tag: its identifier and its text.
struct FrameText {
  std::string FrameID;
  std::string Text;  // UTF-8
};

// Puts `frames` into the ID3v2 tag at the start of the file at `path` and leaves everything
// else as it was. Each frame is built as WriteID3v2Tag builds it (a comment in language
// "eng" with an empty description; a blank text gives no frame, and the tag keeps what it
// has) and takes the place of the frames of the tag that it stands for: the same
// identifier, and for a comment the same language and description (for TXXX and WXXX the
// same description); a frame that stands for none is added. Every other frame is carried by
// the engine's rule above, in the tag's own version (byte for byte): 2.3 and 2.4 stay what
// they are, a 2.2 tag becomes 2.3, and a file without a tag gets a 2.3 tag; what cannot be
// carried makes the call return false with the file unchanged.
// A tag that fits in the old one's space is written there in one write;
// otherwise the tag and then the audio behind it, copied in blocks, go to a new file beside
// the file, which takes the file's place once it is whole: the audio stays byte for byte
// and a song of any size costs a block of memory. A non-empty file without a tag on ext4 or
// XFS (whose block size is at most 64 KiB) gets its tag, padded to whole blocks, in room
// inserted at its start instead: the audio is neither copied nor moved on the disk. There
// alone a cut write can leave zeros in front of the audio (see Writes above). Frames that
// are all blank (or that no writer rule builds) leave the file untouched and return true.
// False when the file cannot be opened for writing or the tag could not be written; the
// file is then as the Writes note above says.
bool UpdateID3v2Tag(const std::string& path, const std::vector<FrameText>& frames);
// The same, with the cause of a failure in `error` (see WriteID3v1Tag).
bool UpdateID3v2Tag(const std::string& path, const std::vector<FrameText>& frames, std::error_code& error);

// ---- MPEG audio properties ------------------------------------------------------------

// The frame search starts behind the ID3v2 tag at the start of the file and behind any
// further tags stacked right behind it that fit in the file; ID3v2Version is the first tag's.
// FileSize holds INT32_MAX for a file of 2 GiB or more; Length comes from the real size.
// A zero divisor in the playing time (free-format or invalid bit-rate index with no bit rate
// in the record, reserved frequency with a VBR header) and a VBR count that does not fit
// throw ID3Error, leaving the fields set before; the file is closed either way.
bool GetMP3Info(const std::string& path, MP3Info& info);

// ---- Everything at once --------------------------------------------------------------

// What ReadMP3File takes from a file: what ReadID3v2Tag, ReadID3v1Tag and GetMP3Info give,
// with what each returns.
struct MP3File {
  bool HasID3v2 = false;  // ReadID3v2Tag's result
  ID3Tag ID3v2;
  bool HasID3v1 = false;  // ReadID3v1Tag's result
  ID3Tag ID3v1;
  bool HasAudio = false;  // GetMP3Info's result
  MP3Info Info;
  // The message of the ID3Error that GetMP3Info throws for this file, else empty. Info then
  // holds the fields GetMP3Info had set before it threw, and HasAudio is false.
  std::string InfoError;
};

// Reads the ID3v2 tag (with its chain, or appended at the end), the ID3v1 tag and the MPEG
// audio properties in one open of the file, each as the call of its own would, into a fresh
// record. Throws nothing for a file's contents: what GetMP3Info would throw is InfoError. False
// when the file cannot be opened as a regular file (as each of the three calls would be).
bool ReadMP3File(const std::string& path, MP3File& file);

}  // namespace mdlID3

template <>
struct std::is_error_code_enum<mdlID3::WriteError> : std::true_type {};
