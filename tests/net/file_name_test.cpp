// FileNameFromURL: the last element of an address's path, made fit for a file name.
#include <gtest/gtest.h>

#include <string>

#include "net/file_name.h"

using modInternetFile::FileNameFromURL;

namespace {

// Each case pairs an address with the file name FileNameFromURL must give; an empty expected name
// marks an address that yields no name, such as "..", one with no path or one whose path is 1024
// bytes long.
TEST(FileNameFromURL, NamesFromAddresses) {
  // One row of the table: a label, the input address and the expected name.
  struct Case {
    // Printed beside a failing comparison, so the row that broke can be found.
    const char* name;
    // A std::string, not a char pointer, so a row can hold an embedded NUL; the NUL case builds
    // its address with an explicit length of 42.
    std::string address;
    // Replaced characters collapse to one underscore, so "a?*<>|\"b" at the path's end gives
    // "a_b".
    std::string file;
  };
  // The two length cases bracket the limit: the path "/" plus 1022 'n' is 1023 bytes, and its name
  // is cut to 255 'n'; one more 'n' makes the path 1024 bytes, and the result is empty.
  const Case cases[] = {
      {"a file name at the end of the path", "http://zorla.example/music/mp3/tune.mp3", "tune.mp3"},
      {"the query stays in the name, its ? turned into _", "http://zorla.example/get.php?id=5&f=a.mp3",
       "get.php_id=5&f=a.mp3"},
      {"the fragment stays too", "http://zorla.example/page.html#top", "page.html#top"},
      {"no path at all", "http://zorla.example", ""},
      {"only the root", "http://zorla.example/", "_"},
      {"a path ending in a slash: the last folder and _", "http://zorla.example/music/albums/", "albums_"},
      {"several slashes at the end still give the last folder", "http://zorla.example/music/albums//", "albums_"},
      {"a name ending in a replaced character ends in _", "http://zorla.example/dl/name?", "name_"},
      {"a double quote gives _", "http://zorla.example/dl/say\"hi\".mp3", "say_hi_.mp3"},
      {"a run of mixed replaced characters gives one _", "http://zorla.example/dl/a?*<>|\"b", "a_b"},
      {"a backslash separates elements", "http://zorla.example/dl\\sub\\tune.mp3", "tune.mp3"},
      {"a colon followed by a name separates elements", "http://zorla.example/dl/x:tune.mp3", "tune.mp3"},
      {"a colon before a slash does not", "http://zorla.example/dl/tune:/", "tune_"},
      {"a slash inside the query separates elements", "http://zorla.example/get.php?f=dir/tune.mp3", "tune.mp3"},
      {"nothing is decoded", "http://zorla.example/dl/a%2Fb%20c.mp3", "a%2Fb%20c.mp3"},
      {"text after a NUL is dropped", std::string("http://zorla.example/dl/tune.mp3\0/evil.exe", 42), "tune.mp3"},
      {"UTF-8 letters stay", "http://zorla.example/m\xc3\xbasica/caf\xc3\xa9.mp3", "caf\xc3\xa9.mp3"},
      {"an ftp address", "ftp://files.example/pub/tune.mp3", "tune.mp3"},
      {"a path of 1023 bytes fits, its name cut to 255 bytes", "http://zorla.example/" + std::string(1022, 'n'),
       std::string(255, 'n')},
      {"a name of 255 bytes stays whole", "http://zorla.example/a/" + std::string(255, 'n'), std::string(255, 'n')},
      {"\"..\" names no file", "http://zorla.example/a/..", ""},
      {"\".\" names no file", "http://zorla.example/a/.", ""},
      {"\"...\" is a name", "http://zorla.example/a/...", "..."},
      {"C0 controls and DEL become _", "http://zorla.example/a/x\ty\x1b[2J\x7f.mp3", "x_y_[2J_.mp3"},
      // The five bytes the code page leaves undefined read as C1 controls; its other bytes
      // from 0x80 to 0x9F are letters and signs ("\x80" is the euro sign).
      {"the code page's undefined bytes become _", "http://zorla.example/a/\x81\x8d\x8f\x90\x9d\x80\x9c.mp3",
       "_____\x80\x9c.mp3"},
      {"a path of 1024 bytes does not", "http://zorla.example/" + std::string(1023, 'n'), ""},
      {"not an address", "tune.mp3", ""},
      {"empty text", "", ""},
  };
  // Every row is checked even after a mismatch, since EXPECT_EQ records the failure and goes on.
  for (const Case& c : cases) {
    EXPECT_EQ(FileNameFromURL(c.address), c.file) << c.name;
  }
}

}  // namespace
