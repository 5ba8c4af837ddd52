#pragma once
// The seam suite's table of writes, and what one whole run of each makes: the calls it makes
// to the file system, by kind, and the song it leaves. The faulted runs (seam_test.cpp: each
// call failed; seam_cut_test.cpp: the process ended or a write cut, where fork is) compare
// with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/id3v2_fixture.h"
#include "id3_seam/fault_file_system.h"

namespace seamtest {

using namespace id3v2test;
using testutil::TempFile;

// What a cut may leave of a change, besides the old file and the new one.
enum class Change {
  Replaced,  // a new file renamed over the song: nothing else
  InPlace,   // written over the song's own bytes: each byte the old file's or the new one's
  Room,      // room inserted at the start: zeros in front of the old song, cut into by the new tag
};

struct SeamCase {
  std::string name;
  Bytes original;
  std::function<bool(const mdlID3::FileSystem&, const std::string&)> write;
  Change change = Change::Replaced;
};

inline Bytes TaggedSong(std::size_t audioBytes) {
  return Tag(3, 0, Frame23("TIT2", Text("Old Title")) + Frame23("TXXX", Bytes{0} + B("mood") + Bytes{0} + B("calm")) +
                       Zeros(300)) +
         Audio(audioBytes, 41);
}

inline std::vector<SeamCase> Cases() {
  // Larger than the library's copy block (256 KiB), so that the copy takes two reads and
  // writes; no larger, so that the sanitizer build runs the table in well under a minute.
  const std::size_t audio = 300 * 1024;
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
       [=](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::WriteID3v2Tag(fs, p, grown, 0, false, false); }},
      {"WriteID3v2Tag fitting in place", TaggedSong(audio),
       [=](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::WriteID3v2Tag(fs, p, small, 1, false, false); },
       Change::InPlace},
      {"RemoveID3v2Tag", TaggedSong(audio),
       [](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::RemoveID3v2Tag(fs, p, false); }},
      {"UpdateID3v2Tag of a tagged song", TaggedSong(audio),
       [](const mdlID3::FileSystem& fs, const std::string& p) {
         return mdlID3::UpdateID3v2Tag(fs, p, {{"COMM", std::string(4000, 'u')}});
       }},
      {"UpdateID3v2Tag fitting in place", TaggedSong(audio),
       [](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::UpdateID3v2Tag(fs, p, {{"TIT2", "New"}}); },
       Change::InPlace},
      {"UpdateID3v2Tag of an untagged song", Audio(audio, 43),
       [](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::UpdateID3v2Tag(fs, p, {{"TIT2", "New"}}); },
       Change::Room},
      {"WriteID3v1Tag appending", Audio(audio, 44),
       [=](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::WriteID3v1Tag(fs, p, v1, false); },
       Change::InPlace},
      {"WriteID3v1Tag in place", Audio(audio, 45) + v1Block,
       [=](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::WriteID3v1Tag(fs, p, v1, false); },
       Change::InPlace},
      {"RemoveID3v1Tag", Audio(audio, 46) + v1Block,
       [](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::RemoveID3v1Tag(fs, p, false); },
       Change::InPlace},
  };
}

// The names in the song's folder other than the song's.
inline std::vector<std::string> OthersIn(const TempFile& f) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(f.dir()))
    if (entry.path() != f.path()) names.push_back(entry.path().filename().string());
  return names;
}

// Each byte of `now` is the one `a` or `b` has at its place, and its length lies between
// theirs: what writes over a file's own bytes that stop part-way leave.
inline bool IsMix(const Bytes& now, const Bytes& a, const Bytes& b) {
  if (now.size() < std::min(a.size(), b.size()) || now.size() > std::max(a.size(), b.size())) return false;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (!((i < a.size() && now[i] == a[i]) || (i < b.size() && now[i] == b[i]))) return false;
  return true;
}

// The same tag (frames and version) in front of the same bytes, whatever its padding: what
// another path of the same write leaves (a copy where room could not be inserted).
inline bool SameSong(const Bytes& now, const Bytes& written) {
  const std::size_t nowTag = TagLength(now), writtenTag = TagLength(written);
  return nowTag > 0 && writtenTag > 0 && now[3] == written[3] && RawFramesOf(now) == RawFramesOf(written) &&
         Bytes(now.begin() + static_cast<long>(nowTag), now.end()) ==
             Bytes(written.begin() + static_cast<long>(writtenTag), written.end());
}

struct Outcome {
  Bytes written;       // what the write leaves when nothing fails
  Bytes zerosInFront;  // the room's zeros in front of the old song
};

// A write run whole, through the seam without a fault: what the faulted runs compare with.
struct WholeRun {
  Outcome outcome;
  long calls = 0, changing = 0, writes = 0;
  std::vector<std::string> kinds;  // of each call, in turn
};

// The flushes of a whole run, by the order of its calls: through a new file, the new file's
// data flushed after its last write and before the rename, and the folder after the rename;
// in place, the song flushed after its last change. A write without them could report true
// with its result still in the system's cache.
inline void ExpectFlushesInOrder(const std::vector<std::string>& kinds) {
  const auto last = [&](std::initializer_list<const char*> of, std::size_t before) {
    std::ptrdiff_t found = -1;
    for (std::size_t i = 0; i < before && i < kinds.size(); ++i)
      if (std::find(of.begin(), of.end(), kinds[i]) != of.end()) found = static_cast<std::ptrdiff_t>(i);
    return found;
  };
  const auto any = [&](const char* kind, std::ptrdiff_t from, std::ptrdiff_t to) {
    for (std::ptrdiff_t i = from + 1; i < to; ++i)
      if (kinds[static_cast<std::size_t>(i)] == kind) return true;
    return false;
  };
  const auto end = static_cast<std::ptrdiff_t>(kinds.size());
  // A write that may take either way (room inserted, or else a new file) is judged by the
  // way it took.
  const std::ptrdiff_t rename = last({"rename"}, kinds.size());
  if (rename >= 0) {
    EXPECT_TRUE(any("flushData", last({"write"}, static_cast<std::size_t>(rename)), rename))
        << "no flush of the new file between its last write and the rename";
    EXPECT_TRUE(any("flush", rename, end)) << "no flush of the folder after the rename";
  } else {
    const std::ptrdiff_t changed = last({"write", "truncate", "allocate"}, kinds.size());
    ASSERT_GE(changed, 0) << "no change";
    EXPECT_TRUE(any("flushData", changed, end)) << "no flush after the change in place";
  }
}

inline void RunWhole(const SeamCase& c, const Plan& plain, WholeRun& run) {
  TempFile finished(c.original);
  FaultyFileSystem fs(plain);
  ASSERT_TRUE(c.write(fs.Get(), finished.path()));
  run.outcome.written = finished.Read();
  ASSERT_NE(run.outcome.written, c.original);
  ASSERT_TRUE(OthersIn(finished).empty());
  run.calls = fs.calls(), run.changing = fs.changingCalls(), run.writes = fs.writes();
  run.kinds = fs.kinds();
  run.outcome.zerosInFront = Zeros(TagLength(run.outcome.written)) + c.original;
  ASSERT_GE(run.changing, 1) << "the write changed nothing through the file system it was given";
  if (c.change == Change::Replaced) {
    EXPECT_NE(std::find(run.kinds.begin(), run.kinds.end(), "rename"), run.kinds.end());
  }
  ExpectFlushesInOrder(run.kinds);
}

// The ways of making the new file beside a song: unnamed (then named), and named from the
// start (the file system refuses unnamed files). A system without unnamed files has the
// second alone.
inline std::vector<bool> NewFileWays() {
#ifdef O_TMPFILE
  return {false, true};
#else
  return {true};
#endif
}

inline std::string NewFileWay(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Named" : "Unnamed";
}

// Runs `each(c, plain, whole)` for every case of the table with the new file made the way
// `named` says: `plain` the plan without a fault, `whole` the case's whole run. A change in
// place makes no new file: where both ways are run, it is run with the first alone.
template <class Each>
void ForEachCase(bool named, Each each) {
  for (const SeamCase& c : Cases()) {
    if (named && c.change == Change::InPlace && NewFileWays().size() > 1) continue;
    SCOPED_TRACE(c.name);
    Plan plain;
    plain.noUnnamedFiles = named;
    WholeRun whole;
    RunWhole(c, plain, whole);
    if (::testing::Test::HasFatalFailure()) return;
    each(c, plain, whole);
  }
}

}  // namespace seamtest
