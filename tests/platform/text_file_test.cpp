/*
 * Exercises the text file layer: DelimitedFieldReader splitting a data file into fields,
 * SequentialWriter's three open modes and its quoting, and FileExists with DeleteFile. Each case
 * writes raw bytes with Spit into the fixture's temporary folder, runs the code under test, and
 * reads the result back with Slurp or Fields. A reader is opened before any ReadField, and Eof is
 * checked before each read, because reading past the end throws PlatformError. Every failure the
 * tests provoke is expected to throw PlatformError.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "support/unprivileged.h"

using namespace Platform;

namespace {

// Reads in binary so that CR LF pairs and zero bytes come back exactly as written.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes in binary and truncates, so the file holds exactly these bytes and nothing from an
// earlier row.
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class TextFileTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder, removed along with the fixture.
  std::string PathOf(const std::string& name) { return dir_.path().toStdString() + "/" + name; }
  QTemporaryDir dir_;
};

// Eof is already true for an empty file, so it yields no fields, as the empty-file row expects.
std::vector<std::string> Fields(const std::string& path) {
  DelimitedFieldReader reader;
  reader.Open(path);
  std::vector<std::string> fields;
  while (!reader.Eof()) fields.push_back(reader.ReadField());
  return fields;
}

TEST_F(TextFileTest, FieldReaderSplitsAsTheDataFileNeeds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> fields;
  };
  // Each row gives a name, the file's bytes and the expected fields; for example "a/,\r\nb/" gives
  // three fields: the comma ends "a/", the line end ends an empty field, and end of file ends
  // "b/".
  const std::vector<Case> cases = {
      {"one entry per line, CR LF", "xml/\r\nsongs/xml/\r\n", {"xml/", "songs/xml/"}},
      {"last line without line end", "xml/\r\nsongs/xml/", {"xml/", "songs/xml/"}},
      {"LF and CR alone end lines too", "a/\nb/\rc/", {"a/", "b/", "c/"}},
      {"commas separate", "a/,b/,c/\r\n", {"a/", "b/", "c/"}},
      {"quotes removed", "\"xml/\"\r\n\"v 2/\"\r\n", {"xml/", "v 2/"}},
      {"quoted comma stays", "\"a,b/\",c/\r\n", {"a,b/", "c/"}},
      {"blank line is an empty field", "a/\r\n\r\nb/\r\n", {"a/", "", "b/"}},
      {"blank first line", "\r\na/\r\n", {"", "a/"}},
      {"comma before line end gives an empty field", "a/,\r\nb/", {"a/", "", "b/"}},
      {"blanks around unquoted fields dropped", "  a b/ \t,\tc/\r\n", {"a b/", "c/"}},
      {"text after a closing quote skipped", "\"a/\" junk,b/\r\n", {"a/", "b/"}},
      {"empty quoted field", "\"\"\r\nb/\r\n", {"", "b/"}},
      {"bytes kept as they are", "m\xE9sica/\r\n", {"m\xE9sica/"}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    Spit(PathOf("dirs.dat"), c.bytes);
    EXPECT_EQ(Fields(PathOf("dirs.dat")), c.fields) << c.name;
  }
}

TEST_F(TextFileTest, FieldReaderErrorsAreReadable) {
  DelimitedFieldReader reader;
  try {
    // The error for a missing file names that file in its message.
    reader.Open(PathOf("absent.dat"));
    FAIL() << "opened a missing file";
  } catch (const PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("absent.dat"), std::string::npos);
  }
  Spit(PathOf("one.dat"), "a/\r\n");
  // The same reader object is reused after the failed Open.
  reader.Open(PathOf("one.dat"));
  EXPECT_EQ(reader.ReadField(), "a/");
  // Eof turns true right after the last field, even though a CR LF still followed it.
  EXPECT_TRUE(reader.Eof());
  EXPECT_THROW(reader.ReadField(), PlatformError);
}

TEST_F(TextFileTest, WriterCreatesAppendsAndQuotes) {
  const std::string path = PathOf("song.mp3");
  Spit(path, "old content that must go");
  {
    SequentialWriter w;
    w.Open(path, SequentialWriter::Mode::Output);
    // The length is given explicitly so the leading zero byte survives into the string.
    w.Print(std::string("\0\x01\xFF", 3));
    w.Close();
  }
  EXPECT_EQ(Slurp(path), std::string("\0\x01\xFF", 3));
  {
    SequentialWriter w;
    w.Open(path, SequentialWriter::Mode::Append);
    w.Print("ab");
    w.Print("");
    w.WriteQuoted("<HTML><\\HTML>");
  }  // closed by its destructor
  // Append kept the three earlier bytes, Print of an empty string added nothing, and WriteQuoted
  // added quotes and CR LF but left the backslash unescaped.
  EXPECT_EQ(Slurp(path), std::string("\0\x01\xFF", 3) + "ab\"<HTML><\\HTML>\"\r\n");

  SequentialWriter w;
  w.Open(PathOf("TempHtm.html"), SequentialWriter::Mode::Replace);
  w.WriteQuoted("<HTML><\\HTML>");
  w.Close();
  // The 13 characters of text, two quotes and CR LF make 17 bytes.
  EXPECT_EQ(Slurp(PathOf("TempHtm.html")).size(), 17u);
}

TEST_F(TextFileTest, ReplaceNeverWritesThroughALink) {
  const std::string target = PathOf("victim.txt");
  Spit(target, "keep me");
  const std::string link = PathOf("TempHtm.html");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  SequentialWriter w;
  // Replace puts a new regular file in place of the link instead of writing through it to the
  // target.
  w.Open(link, SequentialWriter::Mode::Replace);
  w.Print("new");
  w.Close();
  EXPECT_EQ(Slurp(target), "keep me");
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Slurp(link), "new");
}

TEST_F(TextFileTest, WriteFailuresThrowWithThePath) {
  if (TestSupport::RerunUnprivileged()) return;  // root writes into read-only folders
  const std::vector<std::string> folders = {PathOf("missing"), PathOf("locked")};
  // The locked folder exists but cannot be written; the missing folder is never created.
  ASSERT_EQ(::mkdir(folders.back().c_str(), 0555), 0);
  for (const std::string& folder : folders) {
    for (auto mode : {SequentialWriter::Mode::Output, SequentialWriter::Mode::Append, SequentialWriter::Mode::Replace}) {
      SequentialWriter w;
      try {
        w.Open(folder + "/x.mp3", mode);
        ADD_FAILURE() << "opened in " << folder;
      } catch (const PlatformError& e) {
        EXPECT_NE(std::string(e.what()).find("x.mp3"), std::string::npos);
      }
      // A failed Open leaves the writer closed, whatever the mode.
      EXPECT_FALSE(w.IsOpen());
    }
  }
  // No mode left any file behind in the locked folder.
  EXPECT_TRUE(std::filesystem::is_empty(folders.back()));
  EXPECT_THROW(SequentialWriter().Print("x"), PlatformError);
}

TEST_F(TextFileTest, ExistsAndDelete) {
  const std::string path = PathOf("f.txt");
  EXPECT_FALSE(FileExists(path));
  Spit(path, "x");
  EXPECT_TRUE(FileExists(path));
  DeleteFile(path);
  EXPECT_FALSE(FileExists(path));
  // Deleting a file that is already gone throws rather than passing silently.
  EXPECT_THROW(DeleteFile(path), PlatformError);
}

}  // namespace
