// The walk over a tag's frames is one for the reader, the writer and the update: a rewrite
// keeps every frame the reader walks past, carries no piece with a broken identifier (so
// nothing inside it turns into a frame later), and every text it writes reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "id3/id3.h"
#include "id3/id3v2_fixture.h"

namespace {

using namespace id3v2test;
using testutil::TempFile;

struct Kept {
  std::string id;
  Bytes body;
};

struct WalkCase {
  std::string name;
  Bytes tag;
  std::vector<Kept> byUpdate;  // frames the update carries, bytes unchanged
  std::vector<Kept> byWriter;  // frames the writer carries (the standard ones it replaces)
  std::string albumBefore;     // what the reader shows
  bool updateRefuses = false;
};

const std::string kEllipsis = "\xE2\x80\xA6";

Bytes Priv(const std::string& owner, const Bytes& data) { return B(owner) + Bytes{0} + data; }
Bytes UserText(const std::string& description, const std::string& text) {
  return Bytes{0} + B(description) + Bytes{0} + B(text);
}

std::vector<WalkCase> Cases() {
  const Bytes priv1 = Priv("www.example.com/a", {1, 2, 3}), priv2 = Priv("www.example.com/b", {4, 5});
  const Bytes mood = UserText("MOOD", "calm");
  // A piece with a broken identifier whose bytes hold the header of an empty TALB frame.
  const Bytes decoy = B("TALB") + Zeros(6);
  return {
      {"extended-header flag without an extended header",
       Tag(4, 0x40, Frame24("TALB", Text("Album")) + Frame24("TRCK", Text("3")) + Frame24("TDRC", Text("2001")) +
                        Frame24("PRIV", priv1) + Frame24("PRIV", priv2) + Zeros(40)),
       {{"TALB", Text("Album")}, {"TRCK", Text("3")}, {"TDRC", Text("2001")}, {"PRIV", priv1}, {"PRIV", priv2}},
       {{"PRIV", priv1}, {"PRIV", priv2}},
       "Album"},
      {"version-2.2 frames of a popular player",
       Tag(2, 0, Frame22("TAL", Text("Album")) + Frame22("TCP", Text("1")) + Frame22("TST", Text("Song")) +
                     Frame22("TSA", Text("Album")) + Frame22("TSP", Text("Artist")) + Frame22("TS2", Text("Band"))),
       {{"TALB", Text("Album")}, {"TCMP", Text("1")}, {"TSOT", Text("Song")}, {"TSOA", Text("Album")},
        {"TSOP", Text("Artist")}, {"TSO2", Text("Band")}},
       {{"TCMP", Text("1")}, {"TSOT", Text("Song")}, {"TSOA", Text("Album")}, {"TSOP", Text("Artist")},
        {"TSO2", Text("Band")}},
       "Album"},
      {"an identifier with a space",
       Tag(3, 0, Frame23("TALB", Text("Album")) + Frame23("TCP ", Text("1")) + Frame23("TXXX", mood)),
       {{"TALB", Text("Album")}, {"TXXX", mood}},
       {{"TXXX", mood}},
       "Album"},
      {"a lower-case identifier",
       Tag(3, 0, Frame23("tyer", Text("1999")) + Frame23("TALB", Text("Album")) + Frame23("TXXX", mood)),
       {{"TALB", Text("Album")}, {"TXXX", mood}},
       {{"TXXX", mood}},
       "Album"},
      {"an unknown frame with a sound header",
       Tag(3, 0, Frame23("XZRQ", Bytes{9, 0, 0xFF, 7}) + Frame23("TALB", Text("Album"))),
       {{"XZRQ", Bytes{9, 0, 0xFF, 7}}, {"TALB", Text("Album")}},
       {{"XZRQ", Bytes{9, 0, 0xFF, 7}}},
       "Album"},
      {"a broken identifier holding a frame header",
       Tag(3, 0, Frame23("tYER", decoy) + Frame23("A&\\Q", decoy) + Frame23("TXXX", mood)),
       {{"TXXX", mood}},
       {{"TXXX", mood}},
       ""},
      {"a frame past the tag's end",
       Tag(3, 0, Frame23("TXXX", mood) + B("TPE2") + Plain32(500) + Bytes{0, 0} + Text("Band")),
       {},
       {{"TXXX", mood}},
       "",
       true},
  };
}

bool Has(const std::vector<RawFrame>& frames, const Kept& kept) {
  return std::any_of(frames.begin(), frames.end(),
                     [&](const RawFrame& f) { return f.id == kept.id && f.body == kept.body; });
}

TEST(FrameWalk, ARewriteKeepsEveryFrameTheReaderSeesAndCarriesNoBrokenPiece) {
  const Bytes audio = Audio(3000, 71);
  const std::vector<mdlID3::FrameText> given = {
      {"TIT2", "New Title " + kEllipsis}, {"TPE1", "New Artist"}, {"COMM", "a comment"}};
  for (const WalkCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Bytes song = c.tag + audio;
    TempFile f(song);
    mdlID3::ID3Tag before;
    ASSERT_TRUE(mdlID3::ReadID3v2Tag(f.path(), before));
    EXPECT_EQ(before.Album, c.albumBefore);

    // The update: every frame but the given ones, byte for byte; or a refusal.
    if (c.updateRefuses) {
      EXPECT_FALSE(mdlID3::UpdateID3v2Tag(f.path(), given));
      EXPECT_EQ(f.Read(), song);
    } else {
      ASSERT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), given));
      const Bytes updated = f.Read();
      const std::vector<RawFrame> frames = RawFramesOf(updated);
      for (const Kept& kept : c.byUpdate) EXPECT_TRUE(Has(frames, kept)) << "update lost " << kept.id;
      EXPECT_EQ(frames.size(), c.byUpdate.size() + given.size());
      mdlID3::ID3Tag after;
      ASSERT_TRUE(mdlID3::ReadID3v2Tag(f.path(), after));
      EXPECT_EQ(after.Title, given[0].Text);
      EXPECT_EQ(after.Artist, given[1].Text);
      EXPECT_EQ(after.Comment, given[2].Text);
      EXPECT_EQ(after.Album, c.albumBefore);
      EXPECT_EQ(Bytes(updated.end() - static_cast<long>(audio.size()), updated.end()), audio);
    }

    // The writer, in both versions: the frames it carries, and the texts it wrote; or, as
    // the update, a refusal.
    for (const std::int32_t selector : {0, 1}) {
      SCOPED_TRACE(selector);
      f.Write(song);
      mdlID3::ID3Tag record;
      record.Album = kEllipsis;
      record.Title = "T";
      if (c.updateRefuses) {
        EXPECT_FALSE(mdlID3::WriteID3v2Tag(f.path(), record, selector, false, false));
        EXPECT_EQ(f.Read(), song);
        continue;
      }
      ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), record, selector, false, false));
      const std::vector<RawFrame> frames = RawFramesOf(f.Read());
      for (const Kept& kept : c.byWriter) EXPECT_TRUE(Has(frames, kept)) << "writer lost " << kept.id;
      EXPECT_EQ(frames.size(), c.byWriter.size() + 2);
      mdlID3::ID3Tag back;
      ASSERT_TRUE(mdlID3::ReadID3v2Tag(f.path(), back));
      EXPECT_EQ(back.Album, kEllipsis);
      EXPECT_EQ(back.Title, "T");
    }
  }
}

}  // namespace

// A compressed or encrypted frame means what its version's flags say: carried into a tag of
// its own major version it keeps its bytes, flags included; into another it is dropped (its
// flags could not say the same there), and the frames around it are carried.
TEST(FrameWalk, ACompressedOrEncryptedFrameKeepsItsBytesInItsOwnVersionOnly) {
  struct Case {
    const char* name;
    std::uint8_t version, flags;
  };
  // Compressed (2.3: 0x80; 2.4: 0x08 with the data length 0x01 it requires) or encrypted
  // (2.3: 0x40 with its method byte; 2.4: 0x04), with a body the reader cannot read.
  const Case cases[] = {{"2.3 compressed", 3, 0x80}, {"2.3 encrypted", 3, 0x40},
                        {"2.4 compressed", 4, 0x09}, {"2.4 encrypted", 4, 0x04}};
  const Bytes opaque = {0, 0, 0, 9, 0x78, 0x9C, 0x4B, 0x4C, 0x4A, 0x06, 0x00};
  const Bytes mood = UserText("MOOD", "calm");
  const Bytes audio = Audio(2000, 72);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = [&](const std::string& id, const Bytes& body, std::uint8_t flags) {
      return c.version == 3 ? Frame23(id, body, flags) : Frame24(id, body, flags);
    };
    const Bytes song = Tag(c.version, 0, frame("TIT2", Text("Old"), 0) + frame("PRIV", opaque, c.flags) +
                                             frame("TXXX", mood, 0)) +
                       audio;
    const RawFrame kept{"PRIV", c.flags, opaque};
    TempFile f(song);

    ASSERT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), {{"TIT2", "New"}}));
    std::vector<RawFrame> frames = RawFramesOf(f.Read());
    EXPECT_NE(std::find(frames.begin(), frames.end(), kept), frames.end()) << "the update lost it";

    for (const std::int32_t selector : {0, 1}) {
      SCOPED_TRACE(selector);
      f.Write(song);
      mdlID3::ID3Tag record;
      record.Title = "New";
      ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), record, selector, false, false));
      const Bytes written = f.Read();
      frames = RawFramesOf(written);
      const bool sameVersion = (selector == 0 ? 3 : 4) == c.version;
      EXPECT_EQ(std::find(frames.begin(), frames.end(), kept) != frames.end(), sameVersion);
      EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const RawFrame& r) { return r.id == "PRIV"; }),
                sameVersion ? 1 : 0);
      EXPECT_TRUE(Has(frames, {"TXXX", mood}));
      EXPECT_EQ(Bytes(written.end() - static_cast<long>(audio.size()), written.end()), audio);
    }
  }
}
