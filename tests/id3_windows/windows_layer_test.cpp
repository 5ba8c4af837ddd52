// The Windows file layer against the system, through its own table of calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "id3/io/file_flags.h"
#include "id3/io/file_system.h"
#include "id3_windows/test_folder.h"

namespace {

namespace fs = std::filesystem;
using windowstest::Utf8;

class WindowsLayer : public windowstest::TestFolder {
 protected:
  // Makes `name` in the folder with `bytes`, through the layer.
  void Make(const mdlID3::FileSystem& files, const std::string& name, const std::string& bytes) {
    std::error_code error;
    const int fd = files.open(AT_FDCWD, Utf8(dir_ / fs::path(std::u8string(name.begin(), name.end()))).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL, 0644, error);
    ASSERT_GE(fd, 0) << error.message();
    ASSERT_EQ(files.write(fd, bytes.data(), bytes.size(), -1, error), static_cast<std::int64_t>(bytes.size()));
  }

  // What the file holds, read through the system's own calls.
  static std::string Contents(const fs::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<cannot open>";
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
  }

};

// A name with letters beyond ASCII, given as UTF-8, is the same name at the system in UTF-16,
// and every call finds the file by it: the open, relative to a folder too, and the rename.
TEST_F(WindowsLayer, NamesBeyondAsciiAreUtf8InTheLibraryAndUtf16AtTheSystem) {
  const std::string name = "Bj\xC3\xB6rk \xE2\x80\x93 J\xC3\xB3ga \xE6\x9D\xB1\xE4\xBA\xAC.mp3";
  const std::wstring wide = L"Bj\u00F6rk \u2013 J\u00F3ga \u6771\u4EAC.mp3";
  {
    const mdlID3::FileSystem files = mdlID3::WindowsFileCalls();
    Make(files, name, "ID3 bytes");
  }
  EXPECT_EQ(Contents(dir_ / wide), "ID3 bytes");

  const mdlID3::FileSystem files = mdlID3::WindowsFileCalls();
  std::error_code error;
  const int folder = files.open(AT_FDCWD, Utf8(dir_).c_str(), O_RDONLY | O_DIRECTORY, 0, error);
  ASSERT_GE(folder, 0) << error.message();
  const int song = files.open(folder, name.c_str(), O_RDONLY, 0, error);
  ASSERT_GE(song, 0) << error.message();
  char bytes[16] = {};
  EXPECT_EQ(files.read(song, bytes, sizeof bytes, -1, error), 9);
  EXPECT_EQ(std::string(bytes, 9), "ID3 bytes");

  const std::string renamed = "\xC3\x9C" "ber.mp3";  // "Über.mp3"
  EXPECT_FALSE(files.rename(folder, name.c_str(), folder, renamed.c_str()));
  EXPECT_EQ(Contents(dir_ / L"\u00DCber.mp3"), "ID3 bytes");
  EXPECT_FALSE(fs::exists(dir_ / wide));

  // Bytes that are not UTF-8 name no file: refused, not guessed at.
  EXPECT_LT(files.open(folder, "caf\xE9.mp3", O_RDONLY, 0, error), 0);
  EXPECT_EQ(error, std::errc::illegal_byte_sequence);
}

// A read or write at a position leaves the descriptor's own position where it was, as pread
// and pwrite do; one without a position continues from there.
TEST_F(WindowsLayer, PositionedTransfersLeaveTheCurrentPositionAlone) {
  const mdlID3::FileSystem files = mdlID3::WindowsFileCalls();
  std::error_code error;
  const int fd = files.open(AT_FDCWD, Utf8(dir_ / "song.mp3").c_str(), O_RDWR | O_CREAT | O_EXCL, 0644, error);
  ASSERT_GE(fd, 0) << error.message();
  ASSERT_EQ(files.write(fd, "abcdef", 6, -1, error), 6);
  ASSERT_EQ(files.write(fd, "XY", 2, 1, error), 2);  // at 1: the position stays at 6
  ASSERT_EQ(files.write(fd, "gh", 2, -1, error), 2);
  char bytes[8] = {};
  ASSERT_EQ(files.read(fd, bytes, 8, 0, error), 8);
  EXPECT_EQ(std::string(bytes, 8), "aXYdefgh");
  EXPECT_EQ(files.read(fd, bytes, 8, -1, error), 0);  // at the end
  EXPECT_EQ(files.read(fd, bytes, 8, 100, error), 0);  // past the end: no error

  EXPECT_FALSE(files.truncate(fd, 3));
  EXPECT_EQ(files.read(fd, bytes, 8, 0, error), 3);
  EXPECT_FALSE(files.flushData(fd));
}

// The system's errors in the terms the library compares with.
TEST_F(WindowsLayer, ErrorsAreTheGenericOnes) {
  const mdlID3::FileSystem files = mdlID3::WindowsFileCalls();
  {
    const mdlID3::FileSystem other = mdlID3::WindowsFileCalls();
    Make(other, "song.mp3", "x");
  }
  struct Case {
    const char* what;
    fs::path path;
    int flags;
    std::errc expected;
  } cases[] = {
      {"missing", dir_ / "none.mp3", O_RDONLY, std::errc::no_such_file_or_directory},
      {"missing folder", dir_ / "none" / "a.mp3", O_RDONLY, std::errc::no_such_file_or_directory},
      {"exclusive create of an existing name", dir_ / "song.mp3", O_RDWR | O_CREAT | O_EXCL, std::errc::file_exists},
      {"a folder opened as a file", dir_, O_RDONLY, std::errc::is_a_directory},
      {"a file opened as a folder", dir_ / "song.mp3", O_RDONLY | O_DIRECTORY, std::errc::not_a_directory},
  };
  for (const Case& c : cases) {
    std::error_code error;
    EXPECT_LT(files.open(AT_FDCWD, Utf8(c.path).c_str(), c.flags, 0644, error), 0) << c.what;
    EXPECT_EQ(error, c.expected) << c.what << ": " << error.message();
  }
  char byte = 0;
  std::error_code error;
  EXPECT_LT(files.read(12345, &byte, 1, -1, error), 0);
  EXPECT_EQ(error, std::errc::bad_file_descriptor);
  // A name relative to a folder is one name in it: none that climbs out, reaches further or
  // names a stream of a file.
  const int folder = files.open(AT_FDCWD, Utf8(dir_).c_str(), O_RDONLY | O_DIRECTORY, 0, error);
  ASSERT_GE(folder, 0) << error.message();
  for (const char* name : {"..", "none/song.mp3", "..\\song.mp3", "song.mp3:stream"}) {
    EXPECT_LT(files.open(folder, name, O_RDONLY, 0, error), 0) << name;
    EXPECT_EQ(error, std::errc::invalid_argument) << name;
  }
  // Descriptors are the table's own: another table does not know them.
  const int fd = files.open(AT_FDCWD, Utf8(dir_ / "song.mp3").c_str(), O_RDONLY, 0, error);
  ASSERT_GE(fd, 0);
  const mdlID3::FileSystem other = mdlID3::WindowsFileCalls();
  EXPECT_LT(other.read(fd, &byte, 1, 0, error), 0);
}

}  // namespace
