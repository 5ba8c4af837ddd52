// The terminal command's pieces that need no network: its command line, the names songs
// are saved under, and text from the network made safe to print.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "terminal/console.h"
#include "terminal/options.h"
#include "terminal/song_file_name.h"

namespace {

using Strings = std::vector<std::string>;

// Parses `args` with a list reader that returns two addresses for "album.txt" and throws
// UsageError for any other file, so the rows below can test both a list that is read and one that
// cannot be.
modTerminal::Options Parse(const Strings& args) {
  return modTerminal::ParseOptions(args, [](const std::string& file) -> Strings {
    if (file == "album.txt") return {"http://z/song.php?id=2", "http://z/song.php?id=3"};
    throw modTerminal::UsageError("cannot read the address list '" + file + "'");
  });
}

TEST(Options, AddressesKeepTheirOrderAndOptionsTheirMeaning) {
  const auto options = Parse({"http://z/song.php?id=1", "-a", "album.txt", "--force", "--no-tags",
                              "--no-continue", "--retries", "0", "-o", "out", "-q", "--", "-odd"});
  // The list's addresses take the place of "-a album.txt", between id=1 and what follows it; after
  // "--" even "-odd" is taken as an address and not as an unknown option.
  EXPECT_EQ(options.Addresses, (Strings{"http://z/song.php?id=1", "http://z/song.php?id=2",
                                        "http://z/song.php?id=3", "-odd"}));
  EXPECT_EQ(options.Folder, "out");
  EXPECT_TRUE(options.Force);
  EXPECT_TRUE(options.NoContinue);
  EXPECT_EQ(options.Retries, 0);
  EXPECT_FALSE(options.WithID3);
  EXPECT_TRUE(options.Quiet);

  // With only an address, every option keeps its default: no folder, 5 retries, tags written.
  const auto plain = Parse({"http://z/song.php?id=1"});
  EXPECT_EQ(plain.Folder, "");
  EXPECT_FALSE(plain.Force);
  EXPECT_FALSE(plain.NoContinue);
  EXPECT_EQ(plain.Retries, 5);
  EXPECT_TRUE(plain.WithID3);
  EXPECT_FALSE(plain.Quiet);
  EXPECT_TRUE(Parse({"--help"}).Help);
  EXPECT_TRUE(Parse({"--version"}).Version);
}

TEST(Options, WhatCannotBeFollowedIsAUsageError) {
  const struct {
    Strings args;
    std::string why;
  } rows[] = {
      {{}, "no song page address given"},
      {{"--force"}, "no song page address given"},
      {{"-x", "http://z/"}, "unknown option '-x'"},
      {{"http://z/", "-o"}, "option '-o' needs a value"},
      {{"http://z/", "-o", ""}, "option '-o' needs a folder"},
      {{"http://z/", "--retries", "-1"}, "option '--retries' needs a count from 0 to 999, not '-1'"},
      {{"http://z/", "--retries", "1000"}, "option '--retries' needs a count from 0 to 999, not '1000'"},
      {{"-a", "missing.txt"}, "cannot read the address list 'missing.txt'"},
  };
  // Each row must throw UsageError with exactly `why`; a Parse that returns counts as a failure.
  // The rows check both ends of the 0 to 999 range, and tell a missing value for "-o" apart from
  // an empty one.
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    try {
      Parse(row.args);
      ADD_FAILURE() << "accepted";
    } catch (const modTerminal::UsageError& error) {
      EXPECT_EQ(error.what(), row.why);
    }
  }
}

TEST(Options, AListSkipsBlankLinesCommentsAndTheBlanksAroundAddresses) {
  std::istringstream list("# album\n\n  http://z/a  \r\n\t\r\n   # not this\nhttp://z/b#part\n  \nhttp://z/c");
  EXPECT_EQ(modTerminal::ReadAddressList(list), (Strings{"http://z/a", "http://z/b#part", "http://z/c"}));
}

TEST(SongFileName, ArtistAndTitleElseTheMp3sOwnName) {
  using modInternetFile::SongInfo;
  const std::string mp3 = "http://z/mp3/1234.mp3";
  // Artist and title make "Band - Song" only when both are present and non-empty. Otherwise the
  // last part of the MP3 address is used, without ".mp3" in any case: "1234.mp3" gives "1234". The
  // "?" of "get.php?id=7" becomes "_", like "/", "<" and quotes.
  const struct {
    const char* name;
    SongInfo found;
    std::string expected;
  } rows[] = {
      {"artist and title", {mp3, "Band", "Song", {}}, "Band - Song"},
      {"no artist", {mp3, std::nullopt, "Song", {}}, "1234"},
      {"an empty title", {mp3, "Band", "", {}}, "1234"},
      {"upper-case extension", {"http://z/mp3/Loud.MP3", std::nullopt, std::nullopt, {}}, "Loud"},
      {"no extension", {"http://z/get.php?id=7", std::nullopt, std::nullopt, {}}, "get.php_id=7"},
      {"what names cannot hold", {mp3, "AC/DC", "What? <Live> \"1979\"", {}}, "AC_DC - What_ _Live_ _1979_"},
      {"control characters", {mp3, std::string("Bad\0Band", 8), "Line\nEnd\x1b[2J", {}}, "Bad_Band - Line_End_[2J"},
      // The code page's undefined bytes arrive as C1 controls (U+0081 ...), two bytes each.
      {"C1 controls", {mp3, "Band\xC2\x9D", "\xC2\x90Song\xC2\xA0!", {}}, "Band_ - _Song\xC2\xA0!"},
      {"C1 controls in the MP3's own name", {"http://z/a\x9d\x1b.mp3", std::nullopt, std::nullopt, {}}, "a__"},
      {"a path that ends in a folder", {"http://z/mp3/", std::nullopt, std::nullopt, {}}, "mp3_"},
      {"no name at all", {"http://z/..", std::nullopt, std::nullopt, {}}, ""},
      {"an address without a path", {"http://z", std::nullopt, std::nullopt, {}}, ""},
  };
  // Only the control itself is replaced: "\x1b[2J" gives "_[2J". A two-byte C1 control such as
  // \xC2\x9D becomes a single "_", while the no-break space \xC2\xA0 stays.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(modTerminal::SongFileName(row.found), row.expected);
  }
}

// Long names are cut so that the name of the song's part (".mp3.part" after it) fits a file
// system's 255 bytes, never in the middle of a character.
TEST(SongFileName, ALongNameIsCutAtACharacter) {
  const std::string title(300, 'x');
  const std::string cut = modTerminal::SongFileName({"http://z/a.mp3", "A", title, {}});
  // ".mp3.part" is 9 bytes, so a name of 300 'x' is cut to kMaxNameBytes minus 9.
  EXPECT_EQ((cut + ".mp3.part").size(), modTerminal::kMaxNameBytes);
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";  // é, two bytes each
  const std::string cutWide = modTerminal::SongFileName({"http://z/a.mp3", "A", wide, {}});
  EXPECT_EQ(cutWide.size(), 246u);  // "A - " and 121 whole characters
  // The name ends with both bytes of an é, so no lone lead byte is left at the cut.
  EXPECT_EQ(cutWide.substr(cutWide.size() - 2), "\xC3\xA9");
}

TEST(Printable, ControlCharactersFromTheNetworkAreNotSentToTheTerminal) {
  // ESC, BEL, DEL and the two-byte C1 \xC2\x9B each become one "?". The é and \xC2\xA0 pass
  // unchanged.
  EXPECT_EQ(modTerminal::Printable("Caf\xC3\xA9 \x1b]0;title\x07 x\x7f \xC2\x9b" "31m \xC2\xA0ok"),
            "Caf\xC3\xA9 ?]0;title? x? ?31m \xC2\xA0ok");
}

}  // namespace
