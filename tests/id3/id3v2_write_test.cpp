// The ID3v2 writer and remover: frame layout, tag sizes, carried-over frames, and the
// audio behind the tag, which no write or removal may change.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>

#include "id3/id3.h"
#include "id3/file_size_limit.h"
#include "id3/id3v2_fixture.h"
#include "support/unprivileged.h"

namespace {

using namespace id3v2test;
using mdlID3::ID3Tag;
using testutil::TempFile;

Bytes Tail(const Bytes& file, std::size_t from) { return Bytes(file.begin() + static_cast<long>(from), file.end()); }

ID3Tag Read(const std::string& path) {
  ID3Tag tag;
  EXPECT_TRUE(mdlID3::ReadID3v2Tag(path, tag));
  return tag;
}

// ---- frames ---------------------------------------------------------------------------

TEST(TextFrameSize, CountsTheBodyOfEachKnownLayout) {
  struct Case {
    std::string id, text;
    bool header;
    std::int32_t size;
  };
  const Case cases[] = {
      {"TPE1", "abc", false, 5},  {"TPE1", "abc", true, 15},   {"COMM", "abc", false, 9},
      {"WXXX", "abc", false, 6},  {"TIT2", " a ", false, 5},   {"TIT2", "   ", true, 0},
      {"TIT2", "", true, 0},      {"TCON", "(17)Rock", false, 10},
      {"TALB", "\xC3\xA9t\xC3\xA9", false, 5},  // characters, not UTF-8 bytes, are counted
      {"APIC", "abc", true, 0},   {"", "abc", true, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(mdlID3::TextFrameSize(c.id, c.text, 0, c.header), c.size) << c.id << c.text;
}

TEST(WriteTextFrame, LaysOutHeaderAndBody) {
  struct Case {
    std::string id, text;
    std::int32_t selector;
    Bytes expected;
  };
  const std::string t200(200, 'x');
  const Case cases[] = {
      {"TPE1", "abc", 0, B("TPE1") + Bytes{0, 0, 0, 5, 0, 0, 0} + B("abc") + Bytes{0}},
      {"COMM", "hi", 1, B("COMM") + Bytes{0, 0, 0, 8, 0, 0, 0} + B("eng") + Bytes{0} + B("hi") + Bytes{0}},
      {"WXXX", "u", 0, B("WXXX") + Bytes{0, 0, 0, 4, 0, 0, 0, 0} + B("u") + Bytes{0}},
      {"TIT2", "\xC3\xA9", 0, B("TIT2") + Bytes{0, 0, 0, 3, 0, 0, 0, 0xE9, 0}},
      // 202-byte body: plain 00 00 00 CA, syncsafe 00 00 01 4A.
      {"TIT2", t200, 0, B("TIT2") + Bytes{0, 0, 0, 0xCA, 0, 0, 0} + B(t200) + Bytes{0}},
      {"TIT2", t200, 1, B("TIT2") + Bytes{0, 0, 1, 0x4A, 0, 0, 0} + B(t200) + Bytes{0}},
      {"TIT2", t200, 7, B("TIT2") + Bytes{0, 0, 1, 0x4A, 0, 0, 0} + B(t200) + Bytes{0}},
  };
  for (const auto& c : cases) {
    Bytes out(c.expected.size() + 8, 0xEE);
    const std::int32_t n = mdlID3::WriteTextFrame(out.data(), c.id, c.text, c.selector);
    EXPECT_EQ(n, static_cast<std::int32_t>(c.expected.size())) << c.id;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(c.expected.size())), c.expected) << c.id;
    EXPECT_EQ(Bytes(out.end() - 8, out.end()), Bytes(8, 0xEE)) << "wrote past the frame";
  }
  Bytes out(16, 0xEE);
  EXPECT_EQ(mdlID3::WriteTextFrame(out.data(), "TPE1", "  ", 0), 0);
  EXPECT_EQ(out, Bytes(16, 0xEE));
}

TEST(WriteKeptFrame, WritesEntriesAndGivesVersion24NamesForEveryVersion24Selector) {
  struct Case {
    std::string id;
    std::int32_t selector;
    std::string written;
  };
  const Case cases[] = {
      {"TORY", 0, "TORY"}, {"TORY", 1, "TDOR"}, {"IPLS", 1, "TIPL"}, {"TORY", 2, "TDOR"},
      {"IPLS", -1, "TIPL"}, {"XYZ", 0, std::string("XYZ\0", 4)},     {"TXXX", 1, "TXXX"},
  };
  for (const auto& c : cases) {
    const mdlID3::ID3Frame frame{c.id, 3, Bytes{0, 'a', 'b', 'c', 'd'}};
    Bytes out(20, 0xEE);
    EXPECT_EQ(mdlID3::WriteKeptFrame(out.data(), frame, c.selector), 13);
    const Bytes expected = B(c.written) + Bytes{0, 0, 0, 3, 0, 0, 0, 'a', 'b'};
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 13), expected) << c.id;
    EXPECT_EQ(out[13], 0xEE);
    EXPECT_EQ(frame.FrameID, c.id) << "the kept frame itself keeps its name";
  }
}

TEST(IsStandardFrame, KnowsTheThirteenRecordFrames) {
  for (const char* id : {"TPE1", "TALB", "TIT2", "TYER", "TDRC", "TCON", "COMM", "TRCK", "TENC",
                         "WXXX", "TCOP", "TCOM", "TOPE"})
    EXPECT_TRUE(mdlID3::IsStandardFrame(id)) << id;
  for (const char* id : {"TXXX", "APIC", "COM ", "tpe1", "TPE", "TORY", "TIT1", ""})
    EXPECT_FALSE(mdlID3::IsStandardFrame(id)) << id;
}

// ---- tag sizes and layout -------------------------------------------------------------

TEST(WriteID3v2Tag, SizesTheTagByTheWorkedTable) {
  struct Case {
    std::int32_t needed, oldSize, newSize;
  };
  const Case cases[] = {{25, 0, 2058},     {1023, 0, 2058},    {1024, 0, 4106},
                        {3000, 2058, 4106}, {3072, 0, 6154},    {5000, 4106, 6154},
                        {3000, 4106, 4106}, {4106, 4106, 4106}, {2058, 2058, 2058}};
  for (const auto& c : cases) {
    const Bytes audio = Audio(3000, static_cast<std::uint32_t>(c.needed));
    const Bytes old = c.oldSize ? Tag(3, 0, Zeros(static_cast<std::size_t>(c.oldSize - 10))) : Bytes{};
    TempFile f(old + audio);
    ID3Tag tag;
    tag.Artist = std::string(static_cast<std::size_t>(c.needed - 22), 'a');  // E = 10 + 10 + 2 + n
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, 0, false, false));
    const Bytes file = f.Read();
    ASSERT_EQ(file.size(), static_cast<std::size_t>(c.newSize) + audio.size()) << c.needed;
    EXPECT_EQ(TagSizeField(file), static_cast<std::uint32_t>(c.newSize - 10));
    EXPECT_EQ(Tail(file, static_cast<std::size_t>(c.newSize)), audio);
    EXPECT_EQ(Read(f.path()).Artist, tag.Artist);
  }
}

TEST(WriteID3v2Tag, WritesTheSmallestTagByteForByte) {
  const Bytes audio = Audio(1000, 11);
  for (const std::int32_t selector : {0, 1}) {
    TempFile f(audio);
    ID3Tag tag;
    tag.Artist = "abc";
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, selector, false, false));
    const Bytes file = f.Read();
    ASSERT_EQ(file.size(), 2058 + audio.size());
    const Bytes expected = B("ID3") + Bytes{static_cast<std::uint8_t>(selector ? 4 : 3), 0, 0, 0, 0, 0x10, 0} +
                           B("TPE1") + Bytes{0, 0, 0, 5, 0, 0, 0} + B("abc") + Bytes{0} + Zeros(2033);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 2058), expected);
    EXPECT_EQ(Tail(file, 2058), audio);
  }
}

TEST(WriteID3v2Tag, SelectorChoosesVersionYearFrameAndSizeCoding) {
  const std::string longTitle(200, 't');
  for (const std::int32_t selector : {0, 1, 2, -1}) {
    TempFile f(Audio(100, 12));
    ID3Tag tag;
    tag.Title = longTitle;
    tag.Year = "2001";
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, selector, false, false));
    const Bytes file = f.Read();
    EXPECT_EQ(file[3], selector == 0 ? 3 : 4);
    const auto frames = FramesOf(file);  // decodes sizes by the version byte
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (Frame{"TIT2", Text(longTitle) + Bytes{0}}));
    EXPECT_EQ(frames[1], (Frame{selector == 0 ? "TYER" : "TDRC", Text("2001") + Bytes{0}}));
    EXPECT_EQ(Read(f.path()).Title, longTitle);
  }
}

TEST(WriteID3v2Tag, WritesEveryFieldInOrderAndReadsItBack) {
  ID3Tag tag{"  Artist", "Album", "Title", "1999", "rock", "Comment text", "3/12", "Encoder",
             "http://zorla.example/", "(C) 1999", "Composer", "Original \xC3\xA9"};
  for (const std::int32_t selector : {0, 1}) {
    SCOPED_TRACE("selector " + std::to_string(selector));
    TempFile f(Audio(500, 13));
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, selector, false, false));
    const auto frames = FramesOf(f.Read());
    std::vector<std::string> ids;
    for (const auto& fr : frames) ids.push_back(fr.id);
    const std::vector<std::string> order = {"TPE1", "TALB", "TIT2", selector ? "TDRC" : "TYER", "TCON",
                                            "COMM", "TRCK", "TENC", "WXXX", "TCOP", "TCOM", "TOPE"};
    EXPECT_EQ(ids, order);
    EXPECT_EQ(frames[0].body, Text("  Artist") + Bytes{0});  // blanks are kept
    EXPECT_EQ(frames[4].body, Text("(17)Rock") + Bytes{0});
    EXPECT_EQ(frames[5].body, Text("eng") + Bytes{0} + B("Comment text") + Bytes{0});
    EXPECT_EQ(frames[8].body, (Bytes{0, 0} + B("http://zorla.example/") + Bytes{0}));
    ID3Tag expected = tag;
    expected.Genre = "Rock";  // the list's own writing of the name
    ExpectSameTag(Read(f.path()), expected);
  }
}

TEST(WriteID3v2Tag, BlankRecordsWriteAnEmptyTag) {
  const Bytes audio = Audio(700, 14);
  ID3Tag blank;
  blank.Title = "    ";
  {
    TempFile f(audio);
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), blank, 0, false, false));
    EXPECT_EQ(f.Read(), (B("ID3") + Bytes{3, 0, 0, 0, 0, 0x10, 0} + Zeros(2048) + audio));
  }
  {
    // With an old tag and discard: the old tag's space becomes header and zeros.
    const Bytes old = Tag(3, 0, Frame23("TPE1", Text("old")) + Frame23("TXXX", Text("x")) + Zeros(100));
    TempFile f(old + audio);
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), blank, 1, true, false));
    const Bytes expected = B("ID3") + Bytes{4, 0, 0} + Syncsafe32(static_cast<std::uint32_t>(old.size() - 10)) +
                           Zeros(old.size() - 10) + audio;
    EXPECT_EQ(f.Read(), expected);
  }
  {
    TempFile f;
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), blank, 0, false, false));
    EXPECT_EQ(f.Size(), 2058u);
  }
}

// ---- carried-over frames --------------------------------------------------------------

TEST(WriteID3v2Tag, CarriesOverOtherFramesByteForByte) {
  const Bytes apic = Bytes{0} + B("image/png") + Bytes{0, 3} + B("front") + Bytes{0} + Audio(3000, 15);
  const Bytes txxx = Text("Catalog number") + Bytes{0} + B("1234");
  const Bytes uslt = Bytes{0} + B("eng") + Bytes{0} + B("la la\nla");
  const Bytes pcnt = Bytes{0, 0, 0, 42};
  const Bytes oldTag = Tag(3, 0, Frame23("TPE1", Text("old artist")) + Frame23("APIC", apic) +
                                     Frame23("TIT2", Text("old title")) + Frame23("TXXX", txxx) +
                                     Frame23("USLT", uslt) + Frame23("PCNT", pcnt) + Zeros(50));
  const Bytes audio = Audio(2000, 16);
  const std::vector<Frame> kept = {{"APIC", apic}, {"TXXX", txxx}, {"USLT", uslt}, {"PCNT", pcnt}};
  for (const std::int32_t selector : {0, 1}) {
    TempFile f(oldTag + audio);
    ID3Tag tag;
    tag.Artist = "new artist";  // replaces TPE1; the blank Title drops TIT2
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, selector, false, false));
    const Bytes file = f.Read();
    std::vector<Frame> expected = {{"TPE1", Text("new artist") + Bytes{0}}};
    expected.insert(expected.end(), kept.begin(), kept.end());
    EXPECT_EQ(FramesOf(file), expected);
    EXPECT_EQ(Tail(file, 10 + TagSizeField(file)), audio);

    // A second rewrite carries the same frames again.
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, selector, false, false));
    EXPECT_EQ(FramesOf(f.Read()), expected);

    // Discarding drops them.
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, selector, true, false));
    EXPECT_EQ(FramesOf(f.Read()), (std::vector<Frame>{{"TPE1", Text("new artist") + Bytes{0}}}));
  }
}

TEST(WriteID3v2Tag, ConvertsOldVersionFrames) {
  const Bytes pic = Bytes{0} + B("JPG") + Bytes{3, 0, 0xFF, 0xD8, 0xFF};
  const Bytes v22 = Tag(2, 0, Frame22("TT2", Text("t")) + Frame22("PIC", pic) + Frame22("ULT", Text("words")) +
                                  Frame22("TXX", Text("d") + Bytes{0} + B("v")));
  {
    TempFile f(v22 + Audio(100, 17));
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), ID3Tag{}, 0, false, false));
    const std::vector<Frame> expected = {{"APIC", Bytes{0} + B("image/jpeg") + Bytes{0, 3, 0, 0xFF, 0xD8, 0xFF}},
                                         {"USLT", Text("words")},
                                         {"TXXX", Text("d") + Bytes{0} + B("v")}};
    EXPECT_EQ(FramesOf(f.Read()), expected);
  }
  const Bytes v24 = Tag(4, 0, Frame24("TDOR", Text("1970-05-06")) + Frame24("TIPL", Text("producer")));
  struct Case {
    std::int32_t selector;
    std::string dates, date, people;
  };
  // Into a 2.4 tag (any selector but 0) the frames keep their bytes, the whole date with
  // them; into a 2.3 tag they take their 2.3 form.
  for (const Case& c : {Case{1, "TDOR", "1970-05-06", "TIPL"}, Case{0, "TORY", "1970", "IPLS"},
                        Case{2, "TDOR", "1970-05-06", "TIPL"}}) {
    TempFile f(v24 + Audio(100, 18));
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), ID3Tag{}, c.selector, false, false));
    const std::vector<Frame> expected = {{c.dates, Text(c.date)}, {c.people, Text("producer")}};
    EXPECT_EQ(FramesOf(f.Read()), expected) << c.selector;
  }
}

TEST(WriteID3v2Tag, CollectsFramesOfChainedTagsAndLeavesTheSecondTagInPlace) {
  const Bytes second = Tag(3, 0, Frame23("TXXX", Text("from second")));
  const Bytes first = Tag(3, 0, Frame23("TXXX", Text("from first")) + Frame23("SEEK", Plain32(4)) + Zeros(3000));
  const Bytes behind = Audio(4, 19) + second + Audio(800, 20);
  TempFile f(first + behind);
  ID3Tag tag;
  tag.Title = "t";
  ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, 0, false, false));
  const Bytes file = f.Read();
  EXPECT_EQ(FramesOf(file), (std::vector<Frame>{{"TIT2", Text("t") + Bytes{0}},
                                                {"TXXX", Text("from first")},
                                                {"TXXX", Text("from second")}}));
  EXPECT_EQ(file.size(), first.size() + behind.size());  // fits in place
  EXPECT_EQ(Tail(file, first.size()), behind);
}

// ---- the bytes behind the tag ---------------------------------------------------------

TEST(WriteID3v2Tag, KeepsAnID3v1BlockLastAfterWriteAndRemove) {
  const Bytes v1 = B("TAG") + B(std::string(30, 't')) + Zeros(94) + Bytes{17};
  const Bytes audio = Audio(1500, 21) + v1;
  TempFile f(Tag(3, 0, Frame23("TIT2", Text("x"))) + audio);
  ID3Tag tag;
  tag.Comment = std::string(1500, 'c');
  ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, 1, false, false));
  EXPECT_EQ(Tail(f.Read(), f.Size() - 128), v1);
  ASSERT_TRUE(mdlID3::RemoveID3v2Tag(f.path(), false));
  EXPECT_EQ(f.Read(), audio);
}

TEST(WriteID3v2Tag, UsesTheCallersBufferOnlyWhenLargeEnough) {
  const Bytes audio = Audio(5000, 22);
  for (const std::size_t given : {std::size_t{4999}, std::size_t{5000}, std::size_t{8000}}) {
    TempFile f(Tag(3, 0, Zeros(10)) + audio);
    Bytes buffer(given, 0xAB);
    ID3Tag tag;
    tag.Album = "album";
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, 0, false, false, buffer.data(),
                                      static_cast<std::int32_t>(buffer.size())));
    EXPECT_EQ(Tail(f.Read(), 2058), audio);
    // The audio passed through the caller's memory only when it fitted.
    const bool used = given >= audio.size();
    const auto passedThrough = [&](const Bytes& memory) {
      return used ? Bytes(memory.begin(), memory.begin() + 5000) == audio : memory == Bytes(given, 0xAB);
    };
    EXPECT_TRUE(passedThrough(buffer)) << given;

    Bytes removeBuffer(given, 0xAB);
    ASSERT_TRUE(mdlID3::RemoveID3v2Tag(f.path(), false, removeBuffer.data(),
                                       static_cast<std::int32_t>(removeBuffer.size())));
    EXPECT_EQ(f.Read(), audio);
    EXPECT_TRUE(passedThrough(removeBuffer)) << given;
  }
}

TEST(RemoveID3v2Tag, TakesTheTagAwayAndNothingElse) {
  const Bytes audio = Audio(3000, 23);
  const Bytes tag = Tag(4, 0, Frame24("TPE1", Text("a")) + Zeros(500));
  {
    TempFile f(tag + audio);
    EXPECT_TRUE(mdlID3::RemoveID3v2Tag(f.path(), false));
    EXPECT_EQ(f.Read(), audio);
  }
  {
    TempFile f(tag);
    EXPECT_TRUE(mdlID3::RemoveID3v2Tag(f.path(), false));
    EXPECT_EQ(f.Size(), 0u);
  }
  {
    // A footer belongs to the tag.
    const Bytes withFooter = TagWithFooter(Frame24("TPE1", Text("a")));
    TempFile f(withFooter + audio);
    EXPECT_TRUE(mdlID3::RemoveID3v2Tag(f.path(), false));
    EXPECT_EQ(f.Read(), audio);
  }
  {
    TempFile f(audio);
    EXPECT_TRUE(mdlID3::RemoveID3v2Tag(f.path(), false));
    EXPECT_EQ(f.Read(), audio);
  }
  EXPECT_FALSE(mdlID3::RemoveID3v2Tag("/nonexistent/zorlarip/x.mp3", false));
  EXPECT_FALSE(mdlID3::WriteID3v2Tag("/nonexistent/zorlarip/x.mp3", ID3Tag{}, 0, false, false));
}

TEST(WriteID3v2Tag, ReadOnlyFilesNeedClearReadOnly) {
  if (TestSupport::RerunUnprivileged()) return;  // root writes read-only files anyway
  const Bytes content = Tag(3, 0, Frame23("TPE1", Text("a"))) + Audio(100, 24);
  TempFile f(content);
  ASSERT_EQ(::chmod(f.path().c_str(), 0444), 0);
  ID3Tag tag;
  tag.Artist = "b";
  EXPECT_FALSE(mdlID3::WriteID3v2Tag(f.path(), tag, 0, false, false));
  EXPECT_FALSE(mdlID3::RemoveID3v2Tag(f.path(), false));
  EXPECT_EQ(f.Read(), content);
  EXPECT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, 0, false, true));
  EXPECT_EQ(Read(f.path()).Artist, "b");
}

TEST(WriteID3v2Tag, ATagClaimingMoreThanTheFileHoldsIsReplacedBySaneSizes) {
  // The old tag claims 256 MB in a file of a few hundred bytes: there is no audio behind
  // it, and the new tag is sized by what it needs, not by the claim.
  const Bytes lying = B("ID3") + Bytes{3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F} + Frame23("TXXX", Text("kept")) + Zeros(300);
  {
    TempFile f(lying);
    ID3Tag tag;
    tag.Title = "t";
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, 0, false, false));
    const Bytes file = f.Read();
    EXPECT_EQ(file.size(), lying.size());  // written in place of the bytes that were there
    EXPECT_EQ(TagSizeField(file), lying.size() - 10);
    EXPECT_EQ(FramesOf(file), (std::vector<Frame>{{"TIT2", Text("t") + Bytes{0}}, {"TXXX", Text("kept")}}));
  }
  {
    TempFile f(lying);
    ASSERT_TRUE(mdlID3::RemoveID3v2Tag(f.path(), false));
    EXPECT_EQ(f.Size(), 0u);
  }
}

// Runs `body` in a child process that may not grow files past `limit` bytes; returns the
// child's exit code.
TEST(WriteID3v2Tag, AFailedWriteReportsFalseAndLeavesTheFileAsItWas) {
  const Bytes original = Tag(3, 0, Frame23("TPE1", Text("old")) + Frame23("TXXX", Text("x"))) + Audio(6000, 25);
  ID3Tag tag;
  tag.Comment = std::string(3000, 'c');  // needs a larger tag: the audio must move
  // Limits that stop the move of the audio at different points.
  for (const rlim_t limit : {static_cast<rlim_t>(original.size()), static_cast<rlim_t>(original.size() + 3000)}) {
    TempFile f(original);
    const std::string path = f.path();
    EXPECT_EQ(WithFileSizeLimit(limit, [&] { return mdlID3::WriteID3v2Tag(path, tag, 0, false, false); }), 1)
        << limit;
    EXPECT_EQ(f.Read(), original) << limit;
  }
}

// A tag of a major version the library does not know cannot be walked: the write that
// would carry its frames and the update refuse it alike, the song unchanged; a write that
// discards the old frames replaces it.
TEST(WriteID3v2Tag, ATagOfAnUnknownVersionIsRefusedByTheWriteAndTheUpdateAlike) {
  for (const std::uint8_t version : {0, 1, 5, 0xFF}) {
    const Bytes original = Tag(version, 0, Frame24("TPE1", Text("old")) + Zeros(30)) + Audio(3000, 26);
    ID3Tag tag;
    tag.Title = "new";
    TempFile f(original);
    EXPECT_FALSE(mdlID3::WriteID3v2Tag(f.path(), tag, 1, false, false)) << int{version};
    EXPECT_FALSE(mdlID3::UpdateID3v2Tag(f.path(), {{"TIT2", "new"}})) << int{version};
    EXPECT_EQ(f.Read(), original) << int{version};
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, 1, true, false)) << int{version};
    EXPECT_EQ(Tail(f.Read(), TagLength(f.Read())), Tail(original, TagLength(original))) << int{version};
    EXPECT_EQ(Read(f.path()).Title, "new");
  }
}

// ---- every frame the reader saw ------------------------------------------------------

bool IsPlainTag(const Bytes& song) { return (song[3] == 3 || song[3] == 4) && song[5] == 0; }

// The frames of `song`'s tag that no field of the record stands for, as they stand in a
// tag of its version: read straight from a plain 2.3 or 2.4 tag; for any other (2.2, an
// extended header, a footer, unsynchronisation) as the update carries them, which its own
// tests hold to the old bytes.
std::vector<RawFrame> OtherFrames(const Bytes& song) {
  Bytes plain = song;
  if (!IsPlainTag(song)) {
    TempFile f(song);
    EXPECT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), {{"TIT2", "x"}}));
    plain = f.Read();
  }
  std::vector<RawFrame> others;
  for (const RawFrame& frame : RawFramesOf(plain))
    if (!mdlID3::IsStandardFrame(frame.id)) others.push_back(frame);
  return others;
}

// The record the reader gives, written back into a tag of the old tag's major version with
// the old frames kept: the songs of the update's tests, a player's version-2.2 file, and a
// compressed and an encrypted frame in a 2.3 and a 2.4 tag. Each frame the reader saw comes
// back, the record's through the record and every other with its bytes, flags included; or
// the write is refused with the song unchanged. (An old frame of a record field's identifier
// is the record's to replace, as id3.h says: a second comment, in another language, goes
// with the first.)
TEST(WriteID3v2Tag, EveryFrameTheReaderSawComesBackOrTheWriteIsRefused) {
  const Bytes picture = Bytes{0} + B("PNG") + Bytes{3} + B("cover") + Bytes{0} + Bytes(500, 0x5A);
  const Bytes v22 = Frame22("TT2", Text("Old")) + Frame22("TAL", Text("Lost Album")) +
                    Frame22("COM", Comment("eng", "old")) + Frame22("PIC", picture) + Frame22("TCP", Text("1")) +
                    Frame22("TYE", Text("1999"));
  const Bytes stored = Text("Lost ") + Bytes{0xFF, 0x00, 0xE0} + B(" Album");
  // Compressed (2.3: 0x80; 2.4: 0x08 with the data length 0x01 it needs) or encrypted (2.3:
  // 0x40; 2.4: 0x04): a body no reader of this library opens.
  const Bytes opaque = {0, 0, 0, 9, 0x78, 0x9C, 0x4B, 0x4C, 0x4A, 0x06, 0x00};
  const Bytes mood = Text("MOOD") + Bytes{0} + B("calm");
  const auto sealed = [&](std::uint8_t version, std::uint8_t flags) {
    const auto frame = version == 3 ? Frame23 : Frame24;
    return Tag(version, 0, frame("TIT2", Text("Old"), 0) + frame("PRIV", opaque, flags) + frame("TXXX", mood, 0));
  };
  struct Case {
    std::string name;
    Bytes tag;
    bool refused = false;
  };
  const std::vector<Case> cases = {
      {"2.3, another tagger's", SongsOwnTag(3)},
      {"2.4, another tagger's", SongsOwnTag(4)},
      {"2.2", Tag(2, 0, v22)},
      {"2.2 with the encrypted meta frame", Tag(2, 0, v22 + Frame22("CRM", B("owner") + Bytes{0} + B("x"))), true},
      {"2.2 with an identifier without a 2.3 form", Tag(2, 0, v22 + Frame22("XYZ", B("??"))), true},
      {"2.2 of a player", [] {
         const Bytes song = testutil::ReadFile(std::string(ID3_TEST_DATA) + "/itunes10.mp3");
         return Bytes(song.begin(), song.begin() + static_cast<long>(TagLength(song)));
       }()},
      {"2.3 extended header", Tag(3, 0x40, Plain32(6) + Bytes{0, 0} + Plain32(0) + Frame23("TALB", Text("Lost Album")))},
      {"2.4 extended header", Tag(4, 0x40, Syncsafe32(6) + Bytes{1, 0} + Frame24("TALB", Text("Lost Album")))},
      {"2.4 footer", TagWithFooter(Frame24("TALB", Text("Lost Album")) + Frame24("TXXX", mood))},
      {"2.3 unsynchronised", Tag(3, 0x80, B("TALB") + Plain32(14) + Bytes{0, 0} + stored + Zeros(10))},
      {"2.4 unsynchronised", Tag(4, 0x80, Frame24("TALB", stored) + Frame24("TXXX", mood) + Zeros(10))},
      {"2.3 compressed", sealed(3, 0x80)},
      {"2.3 encrypted", sealed(3, 0x40)},
      {"2.4 compressed", sealed(4, 0x09)},
      {"2.4 encrypted", sealed(4, 0x04)},
      {"2.3, a frame past the tag's end", Tag(3, 0, Frame23("TIT2", Text("Old")) + B("TXXX") + Plain32(900) +
                                                        Bytes{0, 0} + mood), true},
  };
  const Bytes audio = Audio(5000, 31);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes song = c.tag + audio;
    TempFile f(song);
    ID3Tag record;
    ASSERT_TRUE(mdlID3::ReadID3v2Tag(f.path(), record));
    const std::uint8_t version = c.tag[3] == 4 ? 4 : 3;  // 2.2 has no tag of its own version
    const bool written = mdlID3::WriteID3v2Tag(f.path(), record, version == 3 ? 0 : 1, false, false);
    ASSERT_EQ(written, !c.refused);
    if (c.refused) {
      EXPECT_EQ(f.Read(), song);
      continue;
    }
    const Bytes now = f.Read();
    EXPECT_EQ(now[3], version);
    EXPECT_EQ(Tail(now, TagLength(now)), audio);
    ExpectSameTag(Read(f.path()), record);
    std::vector<RawFrame> carried;
    for (const RawFrame& frame : RawFramesOf(now))
      if (!mdlID3::IsStandardFrame(frame.id)) carried.push_back(frame);
    EXPECT_EQ(carried, OtherFrames(song));
  }
}

// ---- property: the audio survives every write and removal -----------------------------

std::string RandomText(std::mt19937& rng) {
  static const std::string kChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ 0123456789-()/.";
  switch (rng() % 6) {
    case 0: return "";
    case 1: return std::string(rng() % 4, ' ');
    case 2: return "Rock";
    default: break;
  }
  std::string s;
  const std::size_t n = 1 + rng() % (rng() % 8 == 0 ? 1500 : 40);
  for (std::size_t i = 0; i < n; ++i) s += kChars[rng() % kChars.size()];
  if (rng() % 5 == 0) s += "\xC3\xA9";  // e acute: one byte in the tag
  return s;
}

bool IsBlank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// The field as the reader gives it back after a write.
std::string Expected(const std::string& written) { return IsBlank(written) ? "" : written; }

TEST(WriteID3v2Tag, PropertyAudioBehindTheTagSurvivesWriteAndRemove) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Bytes audio = Audio(rng() % 4 == 0 ? rng() % 16 : rng() % 30000, static_cast<std::uint32_t>(rng()));
    // An old tag of some version with frames to carry over and random padding, or none.
    std::vector<Frame> carried;
    Bytes old;
    const int oldKind = static_cast<int>(rng() % 4);
    if (oldKind > 0) {
      const std::uint8_t version = oldKind == 1 ? 2 : static_cast<std::uint8_t>(oldKind + 1);
      Bytes body;
      const int frames = static_cast<int>(rng() % 4);
      for (int i = 0; i < frames; ++i) {
        Bytes data = Audio(1 + rng() % 3000, static_cast<std::uint32_t>(rng()));
        data[0] = 0;
        if (version == 2) {
          body = body + Frame22("TXX", data);
          carried.push_back({"TXXX", data});
        } else {
          const std::string id = i % 2 ? "PRIV" : "APIC";
          body = body + (version == 3 ? Frame23(id, data) : Frame24(id, data));
          carried.push_back({id, data});
        }
      }
      body = body + (version == 2 ? Frame22("TP1", Text("old")) : Frame23("TPE1", Text("old")));
      old = Tag(version, 0, body + Zeros(rng() % 3000));
    }
    ID3Tag tag{RandomText(rng), RandomText(rng), RandomText(rng), RandomText(rng),
               RandomText(rng), RandomText(rng), RandomText(rng), RandomText(rng),
               RandomText(rng), RandomText(rng), RandomText(rng), RandomText(rng)};
    const std::int32_t selector = static_cast<std::int32_t>(rng() % 2);
    const bool discard = rng() % 4 == 0;
    const int bufferKind = static_cast<int>(rng() % 3);  // none, too small, large enough
    Bytes buffer(bufferKind == 0 ? 0 : bufferKind == 1 ? audio.size() / 2 : audio.size() + rng() % 100);

    TempFile f(old + audio);
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, selector, discard, false,
                                      bufferKind ? buffer.data() : nullptr, static_cast<std::int32_t>(buffer.size())));
    const Bytes file = f.Read();
    const std::size_t tagSize = 10 + TagSizeField(file);
    ASSERT_EQ(file.size(), tagSize + audio.size());
    ASSERT_EQ(Tail(file, tagSize), audio);
    if (tagSize != old.size()) {
      EXPECT_EQ(tagSize % 2048, 10u);  // grown: 2048 * k + header
    }

    // Carried-over frames follow the record's frames in their old order, byte for byte.
    const auto frames = FramesOf(file);
    std::vector<Frame> others;
    for (const auto& fr : frames)
      if (!mdlID3::IsStandardFrame(fr.id)) others.push_back(fr);
    EXPECT_EQ(others, discard ? std::vector<Frame>{} : carried);

    const ID3Tag back = Read(f.path());
    EXPECT_EQ(back.Artist, Expected(tag.Artist));
    EXPECT_EQ(back.Title, Expected(tag.Title));
    EXPECT_EQ(back.Comment, Expected(tag.Comment));
    EXPECT_EQ(back.URL, Expected(tag.URL));
    EXPECT_EQ(back.OrigArtist, Expected(tag.OrigArtist));
    EXPECT_EQ(back.Year, selector ? FirstFourCharacters(Expected(tag.Year)) : Expected(tag.Year));
    const std::int32_t genre = mdlID3::GenreIndex(tag.Genre);
    EXPECT_EQ(back.Genre, genre != 255 ? mdlID3::GenreName(genre) : mdlID3::ResolveGenreRef(Expected(tag.Genre)));

    Bytes removeBuffer(bufferKind == 2 ? audio.size() : 0);
    ASSERT_TRUE(mdlID3::RemoveID3v2Tag(f.path(), false, bufferKind == 2 ? removeBuffer.data() : nullptr,
                                       static_cast<std::int32_t>(removeBuffer.size())));
    ASSERT_EQ(f.Read(), audio);
  }
}

}  // namespace
