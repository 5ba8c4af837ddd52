// Reading dirs.dat: entries in file order plus the closing empty element, its size limit,
// its absence and read failures.
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "download/app_folder.h"
#include "download/server_dirs.h"
#include "support/view_recorder.h"

namespace {

// One dirs.dat content and the list LoadServerDirs must give for it.
struct ParseCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> dirs;  // what LoadServerDirs gives, closing empty element included
};

// Names the case in test listings instead of dumping the object's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what; }

class LoadServerDirsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LoadServerDirsParse, GivesTheEntriesInFileOrder) {
  // Each test gets its own application folder, and WriteDirs puts the bytes in its dirs.dat.
  TestSupport::TempAppFolder folder;
  folder.WriteDirs(GetParam().bytes);
  EXPECT_EQ(modMain::LoadServerDirs(), GetParam().dirs);
}

// Entries are split at line ends and at commas outside quotes; quotes let an entry hold a comma
// ("c, d/"). A blank line stays as an empty entry, and an empty file gives only the closing empty
// element.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadServerDirsParse,
    ::testing::Values(
        ParseCase{"lines", "xml/\nsongs/xml/\nmedia/v2/xml/\n", {"xml/", "songs/xml/", "media/v2/xml/", ""}},
        ParseCase{"no final line end", "a/\nb/", {"a/", "b/", ""}},
        ParseCase{"windows line ends", "a/\r\nb/\r\n", {"a/", "b/", ""}},
        ParseCase{"commas and quotes", "\"a/\",b/\n\"c, d/\"\n", {"a/", "b/", "c, d/", ""}},
        ParseCase{"blank line is an empty entry", "a/\n\nb/\n", {"a/", "", "b/", ""}},
        ParseCase{"empty file", "", {""}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) {
      // Test names may hold only letters, digits and underscores, so "no final line end" becomes
      // "no_final_line_end".
      std::string name = info.param.what;
      for (char& c : name) {
        // The cast to unsigned char keeps isalnum defined for bytes above 127.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// Entries(3) is "d0/\nd1/\nd2/\n".
std::string Entries(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += "d" + std::to_string(i) + "/\n";
  return bytes;
}

// 255 entries give 256 elements, the closing empty one at index 255; a 256th entry is refused with
// an error.
TEST(LoadServerDirs, HoldsAtMost255Entries) {
  TestSupport::TempAppFolder folder;
  folder.WriteDirs(Entries(255));
  const std::vector<std::string> dirs = modMain::LoadServerDirs();
  ASSERT_EQ(dirs.size(), 256u);
  EXPECT_EQ(dirs[254], "d254/");
  EXPECT_EQ(dirs[255], "");

  folder.WriteDirs(Entries(256));
  try {
    modMain::LoadServerDirs();
    FAIL() << "a 256th entry was accepted";
  } catch (const modMain::DownloadError& error) {
    EXPECT_EQ(std::string(error.what()), "'dirs.dat' lists more than 255 server directories");
  }
}

TEST(LoadServerDirs, AnUnreadableFileIsADownloadError) {
  TestSupport::TempAppFolder folder;
  // The path exists, so the missing-file path is not taken, yet reading it fails. Only the prefix
  // is checked, because the rest carries the system's reason.
  std::filesystem::create_directory(folder.DirsDat());  // exists, but cannot be read as a file
  try {
    modMain::LoadServerDirs();
    FAIL() << "no error";
  } catch (const modMain::DownloadError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Couldn't read 'dirs.dat': ", 0), 0u) << error.what();
  }
}

TEST(LoadServerDirs, AMissingFileAsksForAReinstallAndEndsTheProgram) {
  TestSupport::TempAppFolder folder;  // holds no dirs.dat
  int ends = 0;
  TestSupport::ViewRecorder recorder;
  modInternetFile::WorkflowView view = recorder.View();
  // endProgram only counts here; the function must still leave by throwing ProgramEnded.
  view.endProgram = [&ends] { ++ends; };
  bool ended = false;
  try {
    modMain::LoadServerDirs(view);
  } catch (const modMain::ProgramEnded&) {
    ended = true;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(ends, 1);
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].text, "Couldn't find 'dirs.dat', please reinstall the software");
  EXPECT_EQ(recorder.messages[0].title, "Zorla Rip v.1.0");
  EXPECT_EQ(recorder.messages[0].icon, Platform::MsgIcon::Error);
}

}  // namespace
