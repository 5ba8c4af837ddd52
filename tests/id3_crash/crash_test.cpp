// A write killed at any instant leaves the song whole: for every call by which a write
// changes the file or its folder, a child process runs the write and is ended right before
// that call; the song must then be the old file or the new one, with nothing beside it but
// at most one file of the library's temporary pattern.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "id3/id3.h"
#include "id3/id3v2_fixture.h"
#include "id3_crash/crash_seam.h"

namespace {

using namespace id3v2test;
using testutil::TempFile;

struct CrashCase {
  std::string name;
  Bytes original;
  std::function<bool(const std::string&)> write;
  // Room inserted at the start shows as zeros in front of the untouched song until the tag
  // is written into it.
  bool roomMayShowAsZeros = false;
};

// Runs the write in a child ended at its nth changing call; the child's exit status.
int RunEndedAt(long n, const CrashCase& c, const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    crashtest::EndAtCall(n);
    ::_exit(c.write(path) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The names in the song's folder other than the song's.
std::vector<std::string> OthersIn(const TempFile& f) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(f.dir()))
    if (entry.path() != f.path()) names.push_back(entry.path().filename().string());
  return names;
}

std::string Shown(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += name + " ";
  return out;
}

Bytes TaggedSong(std::size_t audioBytes) {
  return Tag(3, 0, Frame23("TIT2", Text("Old Title")) + Frame23("TXXX", Bytes{0} + B("mood") + Bytes{0} + B("calm")) +
                       Zeros(300)) +
         Audio(audioBytes, 41);
}

std::vector<CrashCase> Cases() {
  // Larger than the library's copy block, so that the copy takes several writes.
  const std::size_t audio = 700 * 1024;
  const Bytes v1Block = B("TAG") + B(std::string(30, 'o')) + Zeros(94) + Bytes{255};
  mdlID3::ID3Tag grown;
  grown.Title = "New Title";
  grown.Comment = std::string(3000, 'c');
  mdlID3::ID3Tag small;
  small.Artist = "Artist";
  mdlID3::ID3Tag v1;
  v1.Title = "Title";
  return {
      {"WriteID3v2Tag growing the tag", TaggedSong(audio),
       [=](const std::string& p) { return mdlID3::WriteID3v2Tag(p, grown, 0, false, false); }},
      {"WriteID3v2Tag fitting in place", TaggedSong(audio),
       [=](const std::string& p) { return mdlID3::WriteID3v2Tag(p, small, 1, false, false); }},
      {"RemoveID3v2Tag", TaggedSong(audio), [](const std::string& p) { return mdlID3::RemoveID3v2Tag(p, false); }},
      {"UpdateID3v2Tag of a tagged song", TaggedSong(audio),
       [](const std::string& p) { return mdlID3::UpdateID3v2Tag(p, {{"COMM", std::string(4000, 'u')}}); }},
      {"UpdateID3v2Tag fitting in place", TaggedSong(audio),
       [](const std::string& p) { return mdlID3::UpdateID3v2Tag(p, {{"TIT2", "New"}}); }},
      {"UpdateID3v2Tag of an untagged song", Audio(audio, 43),
       [](const std::string& p) { return mdlID3::UpdateID3v2Tag(p, {{"TIT2", "New"}}); }, true},
      {"WriteID3v1Tag appending", Audio(audio, 44),
       [=](const std::string& p) { return mdlID3::WriteID3v1Tag(p, v1, false); }},
      {"WriteID3v1Tag in place", Audio(audio, 45) + v1Block,
       [=](const std::string& p) { return mdlID3::WriteID3v1Tag(p, v1, false); }},
      {"RemoveID3v1Tag", Audio(audio, 46) + v1Block,
       [](const std::string& p) { return mdlID3::RemoveID3v1Tag(p, false); }},
  };
}

TEST(CrashDuringAWrite, LeavesTheOldSongOrTheNewOneAndNothingElseAtEveryCall) {
  const std::regex temporary(R"(\.zr-[A-Za-z0-9]{6})");
  for (const CrashCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempFile finished(c.original);
    ASSERT_TRUE(c.write(finished.path()));
    const Bytes written = finished.Read();
    ASSERT_NE(written, c.original);
    const Bytes zerosInFront = Zeros(TagLength(written)) + c.original;

    long calls = 0;
    for (long n = 1; n < 1000; ++n) {
      SCOPED_TRACE(n);
      TempFile f(c.original);
      const int status = RunEndedAt(n, c, f.path());
      const Bytes now = f.Read();
      const std::vector<std::string> others = OthersIn(f);
      if (status != crashtest::kEndedBySeam) {
        // The write ran through before its nth call.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(now, written);
        EXPECT_TRUE(others.empty()) << Shown(others);
        calls = n - 1;
        break;
      }
      EXPECT_TRUE(now == c.original || now == written || (c.roomMayShowAsZeros && now == zerosInFront))
          << "a song of " << now.size() << " bytes, neither old nor new";
      EXPECT_LE(others.size(), 1u) << Shown(others);
      for (const auto& name : others) EXPECT_TRUE(std::regex_match(name, temporary)) << name;
    }
    EXPECT_GE(calls, 1) << "the write changed nothing through the file layer";
    std::printf("%s: %ld changing calls\n", c.name.c_str(), calls);
  }
}

}  // namespace
