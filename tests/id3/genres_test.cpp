// The genre list and its conversions between names, indexes and "(n)" references.
#include <gtest/gtest.h>

#include "id3/id3.h"

namespace {

// GenreName is the only way the test reads entries by index. The pairs pin the library's own
// spellings and two plain neighbours, so a change to any one of these table entries shows up here
// and not only as a wrong size.
TEST(Genres, ListHas148NamesWithTheLibrarysOwnSpellings) {
  EXPECT_EQ(mdlID3::GenreName(0), "Blues");
  ASSERT_EQ(mdlID3::Genres().size(), 148u);
  const std::pair<std::int32_t, const char*> spellings[] = {
      {40, "Alt. Rock"},   {67, "Psychadelic"},     {123, "A capella"},
      {136, "Christian Gangsta"}, {140, "Contemporary C"}, {147, "SynthPop"},
      {79, "Hard Rock"},   {80, "Folk"},
  };
  for (const auto& [index, name] : spellings) EXPECT_EQ(mdlID3::GenreName(index), name) << index;
}

// An index outside 0..147, whether 148, 255 or negative, gives an empty name rather than an error.
TEST(Genres, NameOfIndex) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "Blues"}, {17, "Rock"}, {147, "SynthPop"}, {148, ""}, {255, ""}, {-1, ""}};
  for (const auto& [index, name] : cases) EXPECT_EQ(mdlID3::GenreName(index), name) << index;
}

// A result of 255 means no match. Only spaces around the name are trimmed and case is ignored, so
// a tab or an inner space spoils the match, and "Alternative Rock" fails because the list spells
// it "Alt. Rock".
TEST(Genres, IndexForgivesCaseAndOuterSpacesOnly) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"  hip-hop  ", 7}, {"ROCK", 17},  {"synthpop", 147}, {"Alternative Rock", 255},
      {"", 255},          {"Ro ck", 255}, {"\tRock", 255},   {"rock & roll", 78},
  };
  for (const auto& [text, index] : cases) EXPECT_EQ(mdlID3::GenreIndex(text), index) << text;
}

// A listed name is replaced by the list's own spelling behind its "(n)" prefix. Text outside the
// list, and empty text, pass through unchanged.
TEST(Genres, WithIndexUsesTheListsWriting) {
  EXPECT_EQ(mdlID3::GenreWithIndex("rock"), "(17)Rock");
  EXPECT_EQ(mdlID3::GenreWithIndex(" synthpop "), "(147)SynthPop");
  EXPECT_EQ(mdlID3::GenreWithIndex("Chiptune"), "Chiptune");
  EXPECT_EQ(mdlID3::GenreWithIndex(""), "");
}

// Only a well-formed leading "(n)", or upper-case RX or CR, resolves. An index out of range or too
// large for the number gives "", and anything else comes back exactly as given.
TEST(Genres, ResolveReference) {
  const std::pair<const char*, const char*> cases[] = {
      {"(17)", "Rock"},
      {"(17)Rock & Roll", "Rock"},     // the refinement after ")" is dropped
      {"( 17 )", "Rock"},
      {"(2.5)", "Country"},            // a half goes to the even neighbour: 2
      {"(3.5)", "Disco"},              // 4
      {"(RX)", "Remix"},
      {"(CR)", "Cover"},
      {"(rx)", "(rx)"},
      {"(200)", ""},
      {"(-1)", ""},
      {"(99999999999999)", ""},
      {"Rock", "Rock"},
      {"17", "17"},
      {"Jazz (live)", "Jazz (live)"},
      {"()", "()"},
      {"(1e2)", "(1e2)"},
      {"a)b(c", "a)b(c"},              // ")" before "(" encloses nothing
      {"Pop (8", "Pop (8"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(mdlID3::ResolveGenreRef(text), name) << text;
}

}  // namespace
