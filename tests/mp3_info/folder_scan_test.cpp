// mp3-info as a user runs it on a music folder: one record a song in a stable order, the
// songs it cannot read as records with their error, and an exit status that says so.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "id3/song_corpus.h"
#include "id3/temp_file.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using testutil::Bytes;
using testutil::TempFile;

struct Outcome {
  int status = -1;
  std::string out;
};

Outcome RunShell(const std::string& command) {
  Outcome run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

enum class Stream { Out, Err };

// Runs mp3-info with the arguments (each quoted for the shell), and reads one of its streams.
Outcome MP3Info(const std::vector<std::string>& arguments, Stream read = Stream::Out) {
  std::string command = Quoted(TestSupport::ProgramFor("ZR_MP3_INFO", MP3_INFO_EXE));
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  command += read == Stream::Out ? " 2>/dev/null" : " 2>&1 >/dev/null";
  return RunShell(command);
}

// The records of a --json document as Python's JSON reader reads it: "path<TAB>error" a
// record, the error empty where it is null. A document that is not one array fails the read.
Outcome ReadJsonRecords(const std::string& document) {
  TempFile file(testutil::B(document), "records.json");
  return RunShell(
      "python3 -c 'import json, sys\n"
      "records = json.load(open(sys.argv[1], encoding=\"utf-8\"))\n"
      "assert isinstance(records, list)\n"
      "for r in records: print(r[\"path\"] + \"\\t\" + (r[\"error\"] or \"\"))' " +
      Quoted(file.path()) + " 2>&1");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

void Put(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The folder of a user's collection: good songs (one in a subfolder, one named in capitals),
// a song whose file ends inside its tag, an empty file, a song the user may not read, noise
// named .mp3; and what the scan passes over: a text file, a named pipe, a link back up.
class MusicFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.dir() / "music";
    Put(root_ / "a good song.mp3", songcorpus::Song(0));
    Put(root_ / "Albums" / "Second" / "02 TRACK.MP3", songcorpus::Song(3));
    const Bytes whole = songcorpus::Song(1);
    Put(root_ / "cut.mp3", Bytes(whole.begin(), whole.begin() + 200));
    Put(root_ / "empty.mp3", {});
    Put(root_ / "locked.mp3", songcorpus::Song(2));
    fs::permissions(root_ / "locked.mp3", fs::perms::none);
    // What a failed download may leave under a song's name: the server's error page.
    Put(root_ / "not a song.mp3", testutil::B("<html><body>404 Not Found</body></html>\n"));
    Put(root_ / "notes.txt", testutil::B("not a song"));
    ASSERT_EQ(::mkfifo((root_ / "pipe.mp3").c_str(), 0600), 0);
    fs::create_directory_symlink(root_, root_ / "Albums" / "back up");
  }

  TempFile dir_;
  fs::path root_;
};

TEST_F(MusicFolder, OneRecordASongErrorsAsRecordsInAStableOrder) {
  if (::geteuid() == 0) {
    const TestSupport::ReachableProgram program(MP3_INFO_EXE, "ZR_MP3_INFO");
    if (TestSupport::RerunUnprivileged({program.Environment()})) return;
  }
  const Outcome run = MP3Info({"-r", root_.string()});
  EXPECT_EQ(run.status, 1) << "a song could not be read";
  const std::vector<std::string> lines = Lines(run.out);
  struct Row {
    std::string path;
    std::string title;
    std::string error;
  };
  const Row expected[] = {
      {"Albums/Second/02 TRACK.MP3", "Song 3", ""},
      {"a good song.mp3", "Old Title", ""},
      {"cut.mp3", "Old Title", "no MPEG audio frame found"},  // the tag's first frames are there
      {"empty.mp3", "", "no MPEG audio frame found"},
      {"locked.mp3", "", "Permission denied"},
      {"not a song.mp3", "", "no MPEG audio frame found"},
  };
  ASSERT_EQ(lines.size(), std::size(expected)) << run.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Fields(lines[i]);
    ASSERT_EQ(fields.size(), 15u) << lines[i];
    EXPECT_EQ(fields[0], (root_ / expected[i].path).string());
    EXPECT_EQ(fields[2], expected[i].title) << lines[i];
    EXPECT_EQ(fields[14], expected[i].error) << lines[i];
    if (expected[i].error.empty()) {
      EXPECT_EQ(fields[9], "version 1 layer 3") << lines[i];
      EXPECT_NE(fields[10], "0") << "a bit rate: " << lines[i];
    }
  }

  // The same records whatever the number of threads.
  EXPECT_EQ(MP3Info({"-r", "-j", "1", root_.string()}).out, run.out);
  EXPECT_EQ(MP3Info({"-r", "-j", "8", root_.string()}).out, run.out);
}

TEST_F(MusicFolder, EveryFileReadExitsZeroAndJsonHasTheSameRecords) {
  const fs::path good = dir_.dir() / "good";
  fs::create_directories(good / "sub");
  fs::copy(root_ / "a good song.mp3", good / "one.mp3");
  fs::copy(root_ / "Albums" / "Second" / "02 TRACK.MP3", good / "sub" / "two.Mp3");
  const Outcome tsv = MP3Info({"-r", good.string()});
  EXPECT_EQ(tsv.status, 0) << tsv.out;
  const Outcome json = MP3Info({"-r", "--json-lines", good.string()});
  EXPECT_EQ(json.status, 0);
  const std::vector<std::string> lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 2u) << json.out;
  EXPECT_EQ(lines[0], "{\"path\":\"" + (good / "one.mp3").string() +
                          "\",\"tag\":\"ID3v2.3\",\"title\":\"Old Title\",\"artist\":\"Old Artist\",\"album\":"
                          "\"Lost Album\",\"year\":\"1999\",\"track\":\"7\",\"genre\":\"Jazz\",\"comment\":\"ein zweiter "
                          "Kommentar\",\"version\":\"version 1 layer 3\",\"bitrate\":"
                          "64,\"frequency\":44100,\"mode\":\"Stereo\",\"length\":" +
                          Fields(Lines(tsv.out)[0])[13] + ",\"error\":null}");
  EXPECT_EQ(Lines(tsv.out)[1].substr(0, (good / "sub" / "two.Mp3").string().size()), (good / "sub" / "two.Mp3").string());
  // --json: the same objects as one array.
  EXPECT_EQ(MP3Info({"-r", "--json", good.string()}).out, "[\n" + lines[0] + ",\n" + lines[1] + "\n]\n");
  const fs::path empty = dir_.dir() / "empty";
  fs::create_directory(empty);
  EXPECT_EQ(MP3Info({"-r", "--json", empty.string()}).out, "[]\n");
}

// A folder where every way a song can fail to be read is there once, beside a good song:
// a link to a song that is gone, a loop of links, a song and a folder the user may not read,
// and a file that holds no audio. The folder sorts among the files, so that its record has
// to take its place by path.
class TroubledFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.dir() / "music";
    Put(root_ / "a good song.mp3", songcorpus::Song(0));
    fs::create_symlink("deleted.mp3", root_ / "gone.mp3");
    fs::create_symlink("loop.mp3", root_ / "loop.mp3");
    Put(root_ / "locked.mp3", songcorpus::Song(2));
    fs::permissions(root_ / "locked.mp3", fs::perms::none);
    Put(root_ / "m locked folder" / "hidden.mp3", songcorpus::Song(1));
    fs::permissions(root_ / "m locked folder", fs::perms::none);
    Put(root_ / "readme.mp3", testutil::B("not a song at all\n"));
  }
  void TearDown() override {
    std::error_code ec;  // so that the folder can be removed
    fs::permissions(root_ / "m locked folder", fs::perms::owner_all, ec);
  }

  struct Row {
    std::string name;
    std::string error;  // with -r: the record's; without: the description's
  };
  // In byte order of the paths.
  const std::vector<Row> rows_ = {
      {"a good song.mp3", ""},
      {"gone.mp3", "No such file or directory"},
      {"locked.mp3", "Permission denied"},
      {"loop.mp3", "Too many levels of symbolic links"},
      {"m locked folder", "Permission denied"},
      {"readme.mp3", "no MPEG audio frame found"},
  };

  TempFile dir_;
  fs::path root_;
};

TEST_F(TroubledFolder, EachRecordSaysWhatTheSystemSaidInPathOrder) {
  if (::geteuid() == 0) {
    const TestSupport::ReachableProgram program(MP3_INFO_EXE, "ZR_MP3_INFO");
    if (TestSupport::RerunUnprivileged({program.Environment()})) return;
  }
  std::string expected;  // path<TAB>error a record
  for (const Row& row : rows_) expected += (root_ / row.name).string() + "\t" + row.error + "\n";

  // With -r, over the folder.
  const Outcome tsv = MP3Info({"-r", "-j", "2", root_.string()});
  EXPECT_EQ(tsv.status, 1);
  std::string got;
  for (const std::string& line : Lines(tsv.out)) {
    const std::vector<std::string> fields = Fields(line);
    ASSERT_EQ(fields.size(), 15u) << line;
    got += fields[0] + "\t" + fields[14] + "\n";
  }
  EXPECT_EQ(got, expected);
  const Outcome json = MP3Info({"-r", "--json", root_.string()});
  EXPECT_EQ(json.status, 1);
  const Outcome read = ReadJsonRecords(json.out);
  EXPECT_EQ(read.status, 0) << read.out << json.out;
  EXPECT_EQ(read.out, expected) << json.out;

  // Without -r, each path named: the folder given as a folder is told to use -r.
  std::vector<std::string> named = {root_.string()};
  std::string described = root_.string() + "\n  error: is a folder: use -r\n";
  for (const Row& row : rows_) {
    named.push_back((root_ / row.name).string());
    described += named.back() + "\n";
    if (!row.error.empty()) described += "  error: " + row.error + "\n";
  }
  const Outcome one = MP3Info(named);
  EXPECT_EQ(one.status, 1);
  std::string errors;  // the good song's description left out
  for (const std::string& line : Lines(one.out))
    if (line.rfind("  ", 0) != 0 || line.rfind("  error: ", 0) == 0) errors += line + "\n";
  EXPECT_EQ(errors, described) << one.out;

  // The same records through --json, in the order named.
  const Outcome records = MP3Info([&] {
    std::vector<std::string> arguments = named;
    arguments.insert(arguments.begin(), "--json");
    return arguments;
  }());
  EXPECT_EQ(records.status, 1);
  EXPECT_EQ(ReadJsonRecords(records.out).out, root_.string() + "\tis a folder: use -r\n" + expected);
}

TEST(MP3InfoUsage, BadUsageExitsTwoAndOneFileKeepsItsDescription) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{},
                                             {"-x", "a.mp3"},
                                             {"-j"},
                                             {"-j", "0", "a.mp3"},
                                             {"-j", "many", "a.mp3"},
                                             {"--json", "--json-lines", "a.mp3"},
                                             {"--json-lines", "-r", "--json", "a.mp3"}}) {
    const Outcome run = MP3Info(arguments, Stream::Err);
    const std::string name = arguments.empty() ? "no argument" : arguments[0];
    EXPECT_EQ(run.status, 2) << name;
    // One line that says what is wrong and where to look.
    EXPECT_EQ(Lines(run.out).size(), 1u) << run.out;
    EXPECT_NE(run.out.find(". Try --help\n"), std::string::npos) << run.out;
  }
  const Outcome help = MP3Info({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Exit status: 0 when every file was read, 1 when any could not be or the output could not\n"
                          "be written, 2 for bad usage."),
            std::string::npos);
  const Outcome version = MP3Info({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("mp3-info ") && version.out.find_first_not_of("0123456789.\n", 9) == std::string::npos)
      << version.out;

  TempFile song(songcorpus::Song(0));
  const Outcome one = MP3Info({song.path()});
  EXPECT_EQ(one.status, 0);
  const std::vector<std::string> lines = Lines(one.out);
  ASSERT_EQ(lines.size(), 4u) << one.out;
  EXPECT_EQ(lines[0], song.path());
  EXPECT_EQ(lines[1], "  version 1 layer 3, 64 kbit/s VBR, 44100 Hz, Stereo, 0:01 min., 7612 bytes");
  EXPECT_EQ(lines[2], "  ID3v1: title \"Old 0\", artist \"\", comment \"\"");
  // The tag's last comment is the one the record holds.
  EXPECT_EQ(lines[3], "  ID3v2.3: title \"Old Title\", artist \"Old Artist\", comment \"ein zweiter Kommentar\"");
}

// Texts of a tag that would command the terminal (clear the screen, retitle the window, the
// C1 "next line") are shown escaped in every format; JSON escapes DEL and C1 as it escapes C0.
TEST(MP3InfoOutput, ControlCharactersInTagsAreEscaped) {
  TempFile song(songcorpus::Song(5));  // no ID3v2 tag of its own
  mdlID3::ID3Tag tag;
  tag.Title = "A\x1b[2JB";
  tag.Artist = "\x1b]0;owned\x07";
  tag.Comment = "del\x7f next\xC2\x85line";
  ASSERT_TRUE(mdlID3::WriteID3v2Tag(song.path(), tag, 1, true, false));

  const std::vector<std::string> lines = Lines(MP3Info({song.path()}).out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "  ID3v2.4: title \"A\\x1b[2JB\", artist \"\\x1b]0;owned\\x07\", comment \"del\\x7f next\\u0085line\"");

  const Outcome json = MP3Info({"--json-lines", song.path()});
  EXPECT_NE(json.out.find("\"title\":\"A\\u001b[2JB\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"comment\":\"del\\u007f next\\u0085line\""), std::string::npos) << json.out;
  const std::vector<std::string> tsv = Fields(MP3Info({"-j", "1", song.path()}).out);
  ASSERT_GE(tsv.size(), 9u);
  EXPECT_EQ(tsv[2], "A\\x1b[2JB");
  EXPECT_EQ(tsv[8], "del\\x7f next\\u0085line");
  for (const std::string& out : {MP3Info({song.path()}).out, json.out, MP3Info({"-j", "1", song.path()}).out})
    EXPECT_EQ(out.find_first_of("\x1b\x7f"), std::string::npos) << out;
}

// Output that cannot be written is an error that names its cause, in either way of printing.
TEST(MP3InfoOutput, AFullDiskForTheOutputExitsOneWithTheCause) {
  TempFile song(songcorpus::Song(0));
  for (const std::string& options : {std::string(), std::string("--json "), std::string("-j 2 ")}) {
    const Outcome run =
        RunShell(Quoted(TestSupport::ProgramFor("ZR_MP3_INFO", MP3_INFO_EXE)) + " " + options + Quoted(song.path()) +
                 " 2>&1 >/dev/full");
    EXPECT_EQ(run.status, 1) << options;
    EXPECT_EQ(run.out, "mp3-info: cannot write the output: No space left on device\n") << options;
  }
}

}  // namespace
