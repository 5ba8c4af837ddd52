// A song rewritten by the tag library stays the user's file: its mode (without set-id
// bits), owner, group and extended attributes, its symbolic links and a long name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "id3/id3.h"
#include "id3/id3v2_fixture.h"
#include "support/unprivileged.h"

namespace {

using namespace id3v2test;
using testutil::TempFile;

const Bytes kSong = Tag(3, 0, Frame23("TIT2", Text("Old")) + Zeros(50)) + Audio(40000, 61);

// Writes that move the audio, so that a new file takes the song's place.
struct Rewrite {
  std::string name;
  std::function<bool(const std::string&)> write;
};

std::vector<Rewrite> Rewrites() {
  mdlID3::ID3Tag grown;
  grown.Comment = std::string(2000, 'c');
  return {
      {"WriteID3v2Tag", [=](const std::string& p) { return mdlID3::WriteID3v2Tag(p, grown, 0, false, false); }},
      {"RemoveID3v2Tag", [](const std::string& p) { return mdlID3::RemoveID3v2Tag(p, false); }},
      {"UpdateID3v2Tag", [](const std::string& p) { return mdlID3::UpdateID3v2Tag(p, {{"COMM", std::string(2000, 'u')}}); }},
  };
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// POSIX names no extended attributes: the portable file layer's new file takes the song's
// mode, owner and group alone.
#ifdef ID3_PORTABLE_POSIX_LAYER
constexpr bool kAttributesCopied = false;
#else
constexpr bool kAttributesCopied = true;
#endif

std::string AttributeOf(const std::string& path, const char* name) {
  char value[64] = {};
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

TEST(ReplacedSong, KeepsModeWithoutSetIdBitsOwnerGroupAndExtendedAttributes) {
  for (const Rewrite& rewrite : Rewrites()) {
    SCOPED_TRACE(rewrite.name);
    TempFile f(kSong);
    ASSERT_EQ(::chmod(f.path().c_str(), 06751), 0);
    const bool root = ::geteuid() == 0;
    // Only root may give a file away; others keep their own song and a group of theirs.
    const uid_t owner = root ? 4321 : ::geteuid();
    const gid_t group = root ? 8765 : ::getegid();
    ASSERT_EQ(::chown(f.path().c_str(), owner, group), 0);
    const bool attributes = ::setxattr(f.path().c_str(), "user.zorla.note", "mine", 4, 0) == 0;
    // chown clears set-id bits: set them again, so that the rewrite has them to drop.
    ASSERT_EQ(::chmod(f.path().c_str(), 06751), 0);
    const ino_t before = StatOf(f.path()).st_ino;

    ASSERT_TRUE(rewrite.write(f.path()));

    const struct stat after = StatOf(f.path());
    EXPECT_NE(after.st_ino, before) << "the audio moved in place";
    EXPECT_EQ(after.st_mode & 07777, 0751u);
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, group);
    if (attributes) {
      EXPECT_EQ(AttributeOf(f.path(), "user.zorla.note"), kAttributesCopied ? "mine" : "(none)");
    }
  }
}

// A song of another user that the caller may write is not handed to the caller by a
// rewrite: a write that would move its audio is refused and the song stays as it was.
TEST(ReplacedSong, ASongOfAnotherUserIsNotRewrittenIntoTheCallersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a song that another user may write";
  TempFile f(kSong);
  ASSERT_EQ(::chmod(f.path().c_str(), 0666), 0);
  ASSERT_EQ(::chmod(f.dir().c_str(), 0777), 0);
  for (const Rewrite& rewrite : Rewrites()) {
    SCOPED_TRACE(rewrite.name);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      ::_exit(rewrite.write(f.path()) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become uid 65534 here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(f.Read(), kSong);
    EXPECT_EQ(StatOf(f.path()).st_uid, 0u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir()), std::filesystem::directory_iterator()), 1);
  }
}

// A writable song in a folder the caller may not write: what fits in the tag's padding is
// written in place; a write that would move the audio cannot put a new file beside the song
// and is refused, the song unchanged (a rewrite in place could not survive a kill).
TEST(ReplacedSong, AWritableSongInAReadOnlyFolderTakesWhatFitsAndRefusesWhatMovesTheAudio) {
  if (TestSupport::RerunUnprivileged()) return;
  TempFile f(kSong);
  ASSERT_EQ(::chmod(f.dir().c_str(), 0555), 0);
  mdlID3::ID3Tag fits;
  fits.Title = "T";
  EXPECT_TRUE(mdlID3::WriteID3v2Tag(f.path(), fits, 0, true, false));
  const Bytes inPlace = f.Read();
  EXPECT_NE(inPlace, kSong);
  EXPECT_EQ(inPlace.size(), kSong.size());
  for (const Rewrite& rewrite : Rewrites()) {
    SCOPED_TRACE(rewrite.name);
    EXPECT_FALSE(rewrite.write(f.path()));
    EXPECT_EQ(f.Read(), inPlace);
  }
  ::chmod(f.dir().c_str(), 0700);
}

// A symbolic link keeps pointing at the song, and the song gets the tag, whether the write
// fits in place or replaces the file.
TEST(ReplacedSong, ASymbolicLinkKeepsPointingAtTheSongThatGetsTheTag) {
  mdlID3::ID3Tag fits, grows;
  fits.Title = "T";
  grows.Comment = std::string(2000, 'c');
  for (const mdlID3::ID3Tag& tag : {fits, grows}) {
    TempFile f(kSong);
    const std::string link = (f.dir() / "link.mp3").string();
    ASSERT_EQ(::symlink(f.path().c_str(), link.c_str()), 0);
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(link, tag, 0, true, false));
    EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(link), f.path());
    mdlID3::ID3Tag read;
    ASSERT_TRUE(mdlID3::ReadID3v2Tag(f.path(), read));
    EXPECT_EQ(read.Comment, tag.Comment);
    EXPECT_EQ(read.Title, tag.Title);
  }
}

// A song with a second hard link is replaced under the name given, atomically; the other
// name keeps the old song, whole.
TEST(ReplacedSong, AHardLinkedSongIsReplacedUnderTheNameGivenAndTheOtherNameKeepsTheOldSong) {
  TempFile f(kSong);
  const std::string other = (f.dir() / "other.mp3").string();
  ASSERT_EQ(::link(f.path().c_str(), other.c_str()), 0);
  ASSERT_TRUE(mdlID3::RemoveID3v2Tag(f.path(), false));
  EXPECT_EQ(f.Read(), Bytes(kSong.begin() + static_cast<long>(TagLength(kSong)), kSong.end()));
  EXPECT_EQ(StatOf(other).st_nlink, 1u);
  std::ifstream in(other, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), kSong);
}

// The new file's name does not grow with the song's: a name of 250 bytes, close to the
// system's limit of 255, is rewritten like any other.
TEST(ReplacedSong, ASongWithA250ByteNameIsRewritten) {
  for (const Rewrite& rewrite : Rewrites()) {
    SCOPED_TRACE(rewrite.name);
    TempFile f(kSong, std::string(246, 'n') + ".mp3");
    ASSERT_TRUE(rewrite.write(f.path()));
    EXPECT_NE(f.Read(), kSong);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir()), std::filesystem::directory_iterator()), 1);
  }
}

// A named pipe given as a song: every call answers false at once (an open of a pipe without
// a writer would otherwise wait for ever), and the pipe keeps its mode, even when asked to
// clear a read-only mark.
TEST(NotASong, EveryCallRefusesANamedPipeWithoutWaitingForAWriter) {
  const TempFile dir(Bytes{});
  const std::string pipe = (dir.dir() / "pipe.mp3").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0444), 0);
  mdlID3::ID3Tag tag;
  tag.Title = "T";
  mdlID3::MP3Info info;
  mdlID3::MP3File file;
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"ReadID3v1Tag", [&] { return mdlID3::ReadID3v1Tag(pipe, tag); }},
      {"ReadID3v2Tag", [&] { return mdlID3::ReadID3v2Tag(pipe, tag); }},
      {"GetMP3Info", [&] { return mdlID3::GetMP3Info(pipe, info); }},
      {"ReadMP3File", [&] { return mdlID3::ReadMP3File(pipe, file); }},
      {"WriteID3v1Tag", [&] { return mdlID3::WriteID3v1Tag(pipe, tag, true); }},
      {"RemoveID3v1Tag", [&] { return mdlID3::RemoveID3v1Tag(pipe, true); }},
      {"WriteID3v2Tag", [&] { return mdlID3::WriteID3v2Tag(pipe, tag, 0, false, true); }},
      {"RemoveID3v2Tag", [&] { return mdlID3::RemoveID3v2Tag(pipe, true); }},
      {"UpdateID3v2Tag", [&] { return mdlID3::UpdateID3v2Tag(pipe, {{"TIT2", "T"}}); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(call());
    struct stat st {};
    ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0444u);
  }
}

}  // namespace
