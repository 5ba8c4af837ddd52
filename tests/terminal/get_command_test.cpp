// zorlarip-get against the stand-in site, run as a child process: what it saves, what it
// writes where, and how it ends.
#include <sys/mount.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "id3/id3.h"
#include "terminal/console.h"
#include "terminal/get_command.h"
#include "terminal/song_file_name.h"
#include "terminal/get_child.h"
#include "support/loopback_listener.h"
#include "support/refusing_song.h"
#include "support/site_host.h"
#include "tools/standin-site/hostile_songs.h"
#include "support/unprivileged.h"
#include "tools/standin-site/standin_site.h"

namespace {

using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr const char* kWebsite = "http://rip.example/";
// The stand-in's songs: 128 kbit/s, 44.1 kHz, joint stereo, led by a Xing frame (which makes
// them VBR to the reader); 400 frames last 10 seconds.
constexpr const char* kFigures = ": 0:10 min., 128 Kbit/sec VBR, 44100 Hz, joint stereo";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Waits for `condition`, at most `limit`.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Public: the rows of a table arrange the fixture too.
class GetCommand : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    ASSERT_FALSE(app.Path().empty());
    ASSERT_FALSE(out.Path().empty());
    std::ofstream(app.Path() + "/dirs.dat") << "one/\ntwo/\n";
  }

  void AddSong(const std::string& id, std::int32_t frames = 400, const std::string& etag = "") {
    StandinSite::Song song;
    song.id = id;
    song.artist = "Artist " + id;
    song.title = "Title " + id;
    song.dirs = {"two/"};
    song.frames = frames;
    song.etag = etag;
    server.AddSong(song);
  }
  std::string Page(const std::string& id) const { return server.SongPageUrl(id); }

  TestSupport::GetChild Child(Strings args) const {
    TestSupport::GetChild child;
    child.args = {"-o", Folder()};
    child.args.insert(child.args.end(), args.begin(), args.end());
    child.appFolder = app.Path();
    child.site = {server.BaseUrl(), kWebsite};
    return child;
  }
  TestSupport::GetRun Run(Strings args) const { return TestSupport::RunGet(Child(std::move(args))); }

  std::string Folder() const { return folder.empty() ? out.Path() : folder; }
  std::string Saved(const std::string& id) const { return Folder() + "/Artist " + id + " - Title " + id + ".mp3"; }
  std::string Part1() const { return Saved("1") + ".part"; }
  std::string Line(const std::string& id) const { return Saved(id) + kFigures + "\n"; }

  // The saved song holds the site's MP3 whole, between the two tags the download writes.
  void ExpectSavedAndTagged(const std::string& id) const {
    SCOPED_TRACE(id);
    const std::string path = Saved(id);
    const std::string bytes = Read(path);
    const std::string body = server.Mp3Body(id);
    ASSERT_GT(bytes.size(), body.size() + 128);
    EXPECT_EQ(bytes.substr(bytes.size() - 128 - body.size(), body.size()), body);
    mdlID3::ID3Tag v1;
    ASSERT_TRUE(mdlID3::ReadID3v1Tag(path, v1));
    EXPECT_EQ(v1.Artist, "Artist " + id);
    EXPECT_EQ(v1.Title, "Title " + id);
    EXPECT_EQ(v1.Comment, std::string("Visit ") + kWebsite);
  }

  StandinSite::Server server;
  TestSupport::TempFolder app;  // stands in for the program's folder
  TestSupport::TempFolder out;  // where songs go (-o)
  std::string folder;           // not empty: where songs go instead
  std::error_code ignored;
};

TEST_F(GetCommand, OneSongOutsideATerminalWritesItsOneLine) {
  AddSong("11");
  const auto run = Run({Page("11")});
  EXPECT_EQ(run.ExitCode(), modTerminal::kAllSaved);
  EXPECT_EQ(run.out, Line("11"));
  EXPECT_EQ(run.err, "");
  ExpectSavedAndTagged("11");
}

TEST_F(GetCommand, AFailedSongDoesNotStopTheOthers) {
  for (const char* id : {"21", "22", "23"}) AddSong(id);
  StandinSite::Fault missing;
  missing.status = 404;
  server.SetFault("/mp3/22.mp3", missing);

  const auto run = Run({Page("21"), Page("22"), Page("23")});

  EXPECT_EQ(run.ExitCode(), modTerminal::kSomeFailed);
  EXPECT_EQ(run.out, Line("21") + Line("23"));
  EXPECT_EQ(run.err, "zorlarip-get: " + Page("22") +
                         ": Error: the server answered 404 Not Found instead of the song\n");
  ExpectSavedAndTagged("21");
  ExpectSavedAndTagged("23");
  EXPECT_FALSE(std::filesystem::exists(Saved("22")));
}

TEST_F(GetCommand, APageThatNamesNoSongFails) {
  const auto run = Run({server.BaseUrl() + "song.php?id=404"});
  EXPECT_EQ(run.ExitCode(), modTerminal::kSomeFailed);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "zorlarip-get: " + server.BaseUrl() +
                         "song.php?id=404: Sorry, invalid URL or new server not supported :(\n");
  EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}

// The cause of a failed connection follows the window's words after a colon: the site
// down, or an MP3 host that refuses.
TEST_F(GetCommand, AFailedConnectionNamesTheHostAndTheReason) {
  const TestSupport::RefusingPort mp3Host;
  server.AddSong(TestSupport::RefusingHostSong("41", mp3Host));
  const auto refused = Run({Page("41")});
  EXPECT_EQ(refused.ExitCode(), modTerminal::kSomeFailed);
  EXPECT_EQ(refused.err, "zorlarip-get: " + Page("41") + ": Error Trying Connection!: " + mp3Host.Host() + ": Connection refused\n");

  const TestSupport::RefusingPort gone;
  ASSERT_NE(gone.Port(), 0);
  const std::string page = gone.BaseUrl() + "song.php?id=41";
  TestSupport::GetChild child = Child({page});
  child.site.SiteUrl = gone.BaseUrl();
  const auto down = TestSupport::RunGet(child);
  EXPECT_EQ(down.ExitCode(), modTerminal::kSomeFailed);
  EXPECT_EQ(down.err, "zorlarip-get: " + page +
                          ": Sorry, invalid URL or new server not supported :(; The site could not be reached "
                          "(" + gone.Host() + ": Connection refused)\n");
  EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}

// The stand-in played as a hostile or broken site: each way ends with its line, and what is
// saved is one file in the chosen folder under a name that keeps the rules of names.
TEST_F(GetCommand, AHostileSiteEndsWithItsMessageAndSavesOnlyInTheFolder) {
  using StandinSite::Hostile;
  const std::string separators = ".._.._AC_DC - .._.._etc_passwd.mp3";
  const struct {
    Hostile way;
    std::string err;   // after "zorlarip-get: <page>: "; its start only when it ends in "..."
    std::string file;  // the one file saved, or none
  } rows[] = {
      {Hostile::EndlessDescriptor, "Sorry, invalid URL or new server not supported :(", ""},
      {Hostile::EndlessHeader,
       "Sorry, invalid URL or new server not supported :(; The site could not be reached "
       "(<host>: the response's head is too large)",
       ""},
      {Hostile::SeparatorsInTitle, "", separators},
      {Hostile::DotDotName, "Error: no file name can be made for the song at '...", ""},
      {Hostile::ControlsInTitle, "", "Artist - Line_End_]0;owned__[2J_.mp3"},
      {Hostile::UndefinedCodePageBytes, "", "___ - __.mp3"},
      // Cut so that the song's part, "<name>.mp3.part", fits too.
      {Hostile::LongTitle, "", "Artist - " + std::string(modTerminal::kMaxNameBytes - 9 - 9, 'x') + ".mp3"},
      // What arrived stays a part, to be continued; nothing is under the final name.
      {Hostile::ShortBody, "Error: the download is incomplete: ...", "Artist - Title.mp3.part"},
      {Hostile::RedirectLoop, "Error Trying Connection!: <host>: too many redirects", ""},
      {Hostile::RedirectToOtherScheme,
       "Error Trying Connection!: <host>: redirected to an address whose scheme is not followed", ""},
  };
  ASSERT_EQ(std::size(rows), StandinSite::AllHostileWays().size()) << "a way without a row";
  std::ofstream(app.Path() + "/dirs.dat") << "one/\n";
  const std::string chosen = out.Path() + "/songs";  // alone in its parent
  for (const auto& row : rows) {
    SCOPED_TRACE(StandinSite::HostileName(row.way));
    std::filesystem::remove_all(chosen);
    std::filesystem::create_directory(chosen);
    const StandinSite::HostileSong hostile = StandinSite::MakeHostile(server, row.way, "66", "one/");
    ASSERT_FALSE(hostile.siteUrl.empty());
    TestSupport::GetChild child = Child({"-o", chosen, hostile.songPage});
    child.site = {hostile.siteUrl, kWebsite};

    const auto run = TestSupport::RunGet(child);

    const std::string prefix = "zorlarip-get: " + hostile.songPage + ": ";
    if (row.err.empty()) {
      EXPECT_EQ(run.ExitCode(), modTerminal::kAllSaved);
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.ExitCode(), modTerminal::kSomeFailed);
      const std::string err = TestSupport::NamingHost(row.err, hostile.siteUrl);
      const bool start = err.size() > 3 && err.compare(err.size() - 3, 3, "...") == 0;
      if (start) {
        EXPECT_EQ(run.err.rfind(prefix + err.substr(0, err.size() - 3), 0), 0u) << run.err;
      } else {
        EXPECT_EQ(run.err, prefix + err + "\n");
      }
    }
    Strings saved;
    for (const auto& entry : std::filesystem::directory_iterator(chosen))
      saved.push_back(entry.path().filename().string());
    EXPECT_EQ(saved, row.file.empty() ? Strings{} : Strings{row.file});
    const auto beside = std::distance(std::filesystem::directory_iterator(out.Path()), std::filesystem::directory_iterator());
    EXPECT_EQ(beside, 1) << "a file beside the chosen folder";
  }
}

// Lists from a file and from standard input, beside addresses of the command line, in the
// order given.
TEST_F(GetCommand, AddressListsSkipBlankLinesAndComments) {
  for (const char* id : {"31", "32", "33", "34"}) AddSong(id);
  const std::string list = app.Path() + "/list.txt";
  std::ofstream(list) << "# an album\n\n   " << Page("31") << "  \r\n\t\n#" << Page("34") << "\n"
                      << Page("32") << "\n";

  auto child = Child({"-a", list, Page("33"), "-a", "-"});
  child.input = "\n# from a script\n" + Page("34") + "\n";
  const auto run = TestSupport::RunGet(child);

  EXPECT_EQ(run.ExitCode(), modTerminal::kAllSaved) << run.err;
  EXPECT_EQ(run.out, Line("31") + Line("32") + Line("33") + Line("34"));
  for (const char* id : {"31", "32", "33", "34"}) ExpectSavedAndTagged(id);
}

TEST_F(GetCommand, AnExistingFileIsLeftAloneUnlessForced) {
  AddSong("41");
  std::ofstream(Saved("41")) << "the user's own file";

  const auto kept = Run({Page("41")});
  EXPECT_EQ(kept.ExitCode(), modTerminal::kSomeFailed);
  EXPECT_EQ(kept.out, "");
  EXPECT_EQ(kept.err, "zorlarip-get: " + Page("41") + ": Error: '" + Saved("41") +
                          "' exists already; --force replaces it\n");
  EXPECT_EQ(Read(Saved("41")), "the user's own file");
  EXPECT_EQ(server.RequestCount("/mp3/41.mp3"), 0);

  const auto forced = Run({"--force", Page("41")});
  EXPECT_EQ(forced.ExitCode(), modTerminal::kAllSaved) << forced.err;
  EXPECT_EQ(forced.out, Line("41"));
  ExpectSavedAndTagged("41");
}

// Without the ID3 option the site's artist and title are not taken: the song is named after
// its MP3 file, and its tag carries the comment only.
TEST_F(GetCommand, WithoutTagsTheSongIsNamedAfterItsFile) {
  AddSong("51");
  const auto run = Run({"--no-tags", Page("51")});
  EXPECT_EQ(run.ExitCode(), modTerminal::kAllSaved) << run.err;
  const std::string path = out.Path() + "/51.mp3";
  EXPECT_EQ(run.out, path + kFigures + "\n");
  mdlID3::ID3Tag v1;
  ASSERT_TRUE(mdlID3::ReadID3v1Tag(path, v1));
  EXPECT_EQ(v1.Title, "");
  EXPECT_EQ(v1.Artist, "");
  EXPECT_EQ(v1.Comment, std::string("Visit ") + kWebsite);
}

TEST_F(GetCommand, QuietShowsErrorsOnly) {
  AddSong("61");
  const auto run = Run({"--quiet", Page("61"), server.BaseUrl() + "song.php?id=404"});
  EXPECT_EQ(run.ExitCode(), modTerminal::kSomeFailed);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Count(run.err, "\n"), 1u);
  ExpectSavedAndTagged("61");
}

TEST_F(GetCommand, AMissingDirsDatEndsBeforeAnySong) {
  AddSong("71");
  std::filesystem::remove(app.Path() + "/dirs.dat");
  const auto run = Run({Page("71")});
  EXPECT_EQ(run.ExitCode(), modTerminal::kBadUsage);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "zorlarip-get: Couldn't find 'dirs.dat', please reinstall the software\n");
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(GetCommand, ACommandLineItCannotFollowIsBadUsage) {
  for (const Strings& args : {Strings{}, Strings{"--frobnicate", "x"}, Strings{"x", "-a"},
                              Strings{"-a", "/nonexistent/list"}, Strings{"-o", "/nonexistent", "x"},
                              // no song id: every directory would be asked in vain
                              Strings{""}, Strings{Page("5"), server.BaseUrl() + "song.php?id="}}) {
    TestSupport::GetChild child;
    child.args = args;
    child.appFolder = app.Path();
    const auto run = TestSupport::RunGet(child);
    EXPECT_EQ(run.ExitCode(), modTerminal::kBadUsage) << testing::PrintToString(args);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    EXPECT_EQ(Count(run.err, "\n"), 2u) << run.err;  // the reason, and where help is
  }
  EXPECT_TRUE(server.Requests().empty());
}

// A folder or list the command cannot use is named once, with the reason, before any song.
TEST_F(GetCommand, AFolderOrListItCannotUseIsNamedWithTheReason) {
  const std::string file = app.Path() + "/dirs.dat";
  const struct {
    Strings args;
    std::string said;
  } rows[] = {
      {{"-o", out.Path() + "/gone", "x=1"}, "'" + out.Path() + "/gone' does not exist"},
      {{"-o", file, "x=1"}, "'" + file + "' is not a folder"},
      {{"-a", out.Path() + "/list", "x=1"}, "cannot read the address list '" + out.Path() + "/list' (No such file or directory)"},
      {{"-a", out.Path(), "x=1"}, "cannot read the address list '" + out.Path() + "': it is a folder"},
  };
  for (const auto& row : rows) {
    TestSupport::GetChild child;
    child.args = row.args;
    child.appFolder = app.Path();
    const auto run = TestSupport::RunGet(child);
    EXPECT_EQ(run.ExitCode(), modTerminal::kBadUsage);
    EXPECT_EQ(run.err.rfind("zorlarip-get: " + row.said + "\n", 0), 0u) << run.err;
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(GetCommand, AReadOnlyFolderIsSaidOnceBeforeAnySong) {
  if (::geteuid() == 0) {
    const TestSupport::ReachableProgram child(ZR_GET_CHILD, "ZR_GET_CHILD");
    if (TestSupport::RerunUnprivileged({child.Environment()})) return;
  }
  AddSong("75");
  AddSong("76");
  std::filesystem::permissions(out.Path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  const auto run = Run({Page("75"), Page("76")});
  EXPECT_EQ(run.ExitCode(), modTerminal::kBadUsage);
  EXPECT_EQ(run.err.rfind("zorlarip-get: cannot save into '" + out.Path() + "' (Permission denied)\n", 0), 0u)
      << run.err;
  EXPECT_EQ(Count(run.err, out.Path()), 1u);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}

// On a terminal the song has one line that redraws in place while blocks arrive, and calmly:
// far fewer redraws than blocks. The report then takes the line's place.
TEST_F(GetCommand, OnATerminalTheProgressLineRedrawsInPlace) {
  AddSong("81", 2000);
  StandinSite::Fault slow;
  slow.slowChunkBytes = 4096;
  slow.slowDelayMs = 10;
  server.SetFault("/mp3/81.mp3", slow);

  auto child = Child({Page("81")});
  child.terminal = true;
  const auto started = std::chrono::steady_clock::now();
  const auto run = TestSupport::RunGet(child);
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(run.ExitCode(), modTerminal::kAllSaved) << run.out;
  // The terminal turns the report's line end into CR LF.
  const std::string report = Saved("81") + ": 0:52 min., 128 Kbit/sec VBR, 44100 Hz, joint stereo\r\n";
  ASSERT_GE(run.out.size(), report.size());
  EXPECT_EQ(run.out.substr(run.out.size() - report.size()), report);
  const std::string progress = run.out.substr(0, run.out.size() - report.size());
  EXPECT_EQ(progress.find('\n'), std::string::npos) << "the progress line must stay one line";

  const std::size_t redraws = Count(progress, "\r") - Count(progress, "\r\033[K");
  const std::size_t blocks = server.Mp3Body("81").size() / 2048;  // at least this many reads
  EXPECT_GE(Count(progress, "% completed) | "), 2u) << progress;
  // At most ten a second (the first is drawn at once), whatever the machine's speed; and the
  // song's blocks arrive some twenty times faster than that.
  EXPECT_LE(redraws, 1 + static_cast<std::size_t>(took / modTerminal::kRedrawInterval));
  EXPECT_LT(redraws * 4, blocks) << redraws << " redraws for " << blocks << " blocks";
  EXPECT_NE(progress.find(" Kb/s) of 0.80 Mb. | Artist 81 - Title 81.mp3\033[K"), std::string::npos);
  ExpectSavedAndTagged("81");
}

// What a download leaves on disk however it ends: the song's final name holds the old file
// or the whole new song, never a piece; what arrived of a broken download stays in the part,
// untagged; the exit status and the error lines say what happened.
namespace table {

enum class Final { Absent, Old, Body };  // Body: the site's whole song, tagged
enum class Part { Absent, Prefix };      // Prefix: bytes from the start of the site's song

struct Row {
  const char* name;
  // Before the run: faults of the site, an old file, a song run before.
  std::function<void(GetCommand& test)> arrange;
  Strings args;                  // besides -o and the address of song "1"
  bool interruptMidSong = false;  // Ctrl-C once the part holds the first chunk
  std::int64_t folderKiB = 0;     // the songs go to a file system this small
  int exit;
  Final final;
  Part part;
  std::int64_t partBytes = -1;  // when known: the part holds exactly this many
  Strings errHas;               // pieces of standard error, in order
  bool tagMayBeMissing = false;  // saved untagged is right when the warning says so
  // The Range and If-Range headers of the run's first request for the song (empty: none).
  std::string range = "";
  std::string ifRange = "";
};

// Song "1" with the validator `etag` breaks off after 1,000,000 bytes, in a run that does not
// continue it: a part is left.
void BreakOff(GetCommand& t, const std::string& etag, const StandinSite::Fault& next = {}) {
  t.AddSong("1", 4000, etag);
  StandinSite::Fault drop;
  drop.dropAfterBytes = 1000000;
  t.server.SetFault("/mp3/1.mp3", drop);
  ASSERT_EQ(t.Run({"--retries", "0", t.Page("1")}).ExitCode(), modTerminal::kSomeFailed);
  ASSERT_EQ(std::filesystem::file_size(t.Part1()), 1000000u);
  t.server.SetFault("/mp3/1.mp3", next);
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

}  // namespace table

// A folder on a file system of its own, of a given size, for the full-disk cases; the mount
// needs the right to mount (root, in a namespace that allows it).
class SmallFolder {
 public:
  explicit SmallFolder(std::int64_t kib) {
    if (path_.Path().empty()) return;
    const std::string options = "size=" + std::to_string(kib) + "k";
    mounted_ = ::mount("tmpfs", path_.Path().c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFolder() {
    if (mounted_) ::umount2(path_.Path().c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return path_.Path(); }

 private:
  TestSupport::TempFolder path_;
  bool mounted_ = false;
};

// Where a part's validator is kept: without extended attributes no part is continued.
bool HoldsAttributes(const std::string& folder) {
  const std::string probe = folder + "/attribute-probe";
  std::ofstream(probe).put('x');
  const bool held = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  std::filesystem::remove(probe);
  return held;
}

class GetCommandEnds : public GetCommand, public ::testing::WithParamInterface<table::Row> {};

TEST_P(GetCommandEnds, TheFinalNameHoldsAWholeSongOrWhatWasThere) {
  const table::Row& row = GetParam();
  std::unique_ptr<SmallFolder> small;
  if (row.folderKiB > 0) {
    small = std::make_unique<SmallFolder>(row.folderKiB);
    if (!small->Mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    folder = small->Path();
  }
  if (!row.range.empty() && !HoldsAttributes(Folder())) {
    GTEST_SKIP() << "the file system of " << Folder() << " keeps no extended attributes, so no part is continued";
  }
  for (const char* id : {"1", "2", "3"}) AddSong(id, 4000);  // 1,672,254 bytes each
  if (row.arrange) row.arrange(*this);
  const std::string old = Read(Saved("1"));
  server.ClearRequests();

  Strings args = row.args;
  args.push_back(Page("1"));
  if (row.interruptMidSong) {
    args.push_back(Page("2"));
    args.push_back(Page("3"));
  }
  auto child = Child(args);
  bool signalled = false;
  if (row.interruptMidSong) {
    child.whileRunning = [&](pid_t pid) {
      const auto started = [&] {
        const auto size = std::filesystem::file_size(Part1(), ignored);
        return !ignored && size > 0;
      };
      if (WaitFor(started))
        signalled = ::kill(pid, SIGINT) == 0;
    };
  }
  const auto run = TestSupport::RunGet(child);
  if (row.interruptMidSong) { ASSERT_TRUE(signalled); }

  EXPECT_EQ(run.ExitCode(), row.exit) << run.err;
  std::size_t at = 0;
  for (const std::string& piece : row.errHas) {
    const std::size_t found = run.err.find(piece, at);
    EXPECT_NE(found, std::string::npos) << "'" << piece << "' in\n" << run.err;
    if (found != std::string::npos) at = found + piece.size();
  }
  if (row.interruptMidSong) {
    EXPECT_NE(run.err.find("not started:\n" + Page("2") + "\n" + Page("3") + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(server.RequestCount("/two/secm2.xml"), 0);
  }

  std::string range = "none", ifRange = "none";
  for (const auto& request : server.Requests()) {
    if (request.path != "/mp3/1.mp3") continue;
    const auto header = [&](const char* name) {
      const auto found = request.headers.find(name);
      return found == request.headers.end() ? std::string() : found->second;
    };
    range = header("Range");
    ifRange = header("If-Range");
    break;
  }
  EXPECT_EQ(range, row.range);
  EXPECT_EQ(ifRange, row.ifRange);

  const std::string body = server.Mp3Body("1");
  switch (row.final) {
    case table::Final::Absent:
      EXPECT_FALSE(std::filesystem::exists(Saved("1")));
      break;
    case table::Final::Old:
      EXPECT_FALSE(old.empty());
      EXPECT_EQ(Read(Saved("1")), old) << "the old file must stay byte for byte";
      break;
    case table::Final::Body:
      if (row.tagMayBeMissing && run.err.find("ID3 tag could not be written") != std::string::npos) {
        EXPECT_EQ(Read(Saved("1")).substr(0, body.size()), body);
      } else {
        ExpectSavedAndTagged("1");
      }
      break;
  }
  switch (row.part) {
    case table::Part::Absent:
      EXPECT_FALSE(std::filesystem::exists(Part1()));
      break;
    case table::Part::Prefix: {
      const std::string part = Read(Part1());
      EXPECT_GT(part.size(), 0u);
      EXPECT_LT(part.size(), body.size());
      EXPECT_EQ(part, body.substr(0, part.size())) << "the part holds the song's first bytes, untagged";
      if (row.partBytes >= 0) { EXPECT_EQ(static_cast<std::int64_t>(part.size()), row.partBytes); }
      break;
    }
  }
}

const table::Row kEnds[] = {
    {"ForcedOverAGoodSongThatBreaksOff",
     [](GetCommand& t) {
       ASSERT_EQ(t.Run({t.Page("1")}).ExitCode(), modTerminal::kAllSaved);
       StandinSite::Fault drop;
       drop.dropAfterBytes = 1000000;
       t.server.SetFault("/mp3/1.mp3", drop);
     },
     {"--force"}, false, 0, modTerminal::kSomeFailed, table::Final::Old, table::Part::Prefix, 1000000,
     {"1000000 of 1672254 bytes arrived before the connection ended", ".mp3.part' keeps what arrived",
      "; the site named no version of the song, so a new run starts over", ".mp3' stays as it was"}},
    {"ASecondRunContinuesThePart", [](GetCommand& t) { table::BreakOff(t, "\"v1\""); }, {}, false, 0,
     modTerminal::kAllSaved, table::Final::Body, table::Part::Absent, -1, {}, false, "bytes=1000000-", "\"v1\""},
    {"AServerThatIgnoresRangesSendsTheWholeSong",
     [](GetCommand& t) {
       StandinSite::Fault noRanges;
       noRanges.ignoreRanges = true;
       table::BreakOff(t, "\"v1\"", noRanges);
     },
     {}, false, 0, modTerminal::kAllSaved, table::Final::Body, table::Part::Absent, -1, {}, false, "bytes=1000000-",
     "\"v1\""},
    // The site now serves another version: the whole of it comes, not a splice of the two.
    {"AChangedValidatorBringsTheNewSongWhole",
     [](GetCommand& t) {
       table::BreakOff(t, "\"v1\"");
       t.AddSong("1", 4321, "\"v2\"");
     },
     {}, false, 0, modTerminal::kAllSaved, table::Final::Body, table::Part::Absent, -1, {}, false, "bytes=1000000-",
     "\"v1\""},
    // A weak ETag cannot vouch for the bytes: the part is not continued.
    {"AWeakETagIsNoValidator", [](GetCommand& t) { table::BreakOff(t, "W/\"v1\""); }, {}, false, 0,
     modTerminal::kAllSaved, table::Final::Body, table::Part::Absent, -1, {}, false, "", ""},
    {"NoContinueStartsOver", [](GetCommand& t) { table::BreakOff(t, "\"v1\""); }, {"--no-continue"}, false, 0,
     modTerminal::kAllSaved, table::Final::Body, table::Part::Absent, -1, {}, false, "", ""},
    // A part as long as the song (416 to its range) is no prefix of it: the song starts over.
    {"APartTheSongCannotContinueStartsOver",
     [](GetCommand& t) {
       table::BreakOff(t, "\"v1\"");
       std::filesystem::resize_file(t.Part1(), t.server.Mp3Body("1").size() + 10);
     },
     {}, false, 0, modTerminal::kAllSaved, table::Final::Body, table::Part::Absent, -1, {}, false, "bytes=1672264-",
     "\"v1\""},
    {"CtrlCMidSongInABatchOfThree",
     [](GetCommand& t) {
       // The first chunk reaches the part; the rest is held back until Ctrl-C.
       StandinSite::Fault held;
       held.holdAfterBytes = 600000;
       t.server.SetFault("/mp3/1.mp3", held);
     },
     {}, true, 0, modTerminal::kSomeFailed, table::Final::Absent, table::Part::Prefix, -1,
     {"the download was cancelled; '", ".mp3.part' keeps the ", " bytes that arrived"}},
    // 1 MiB holds some 60 % of the song.
    {"AFolderTooSmallForTheSong", [](GetCommand& t) { t.AddSong("1", 4000, "\"v1\""); }, {}, false, 1024, modTerminal::kSomeFailed, table::Final::Absent,
     table::Part::Prefix, -1, {"the disk is full", ".mp3.part' keeps the ", "bytes written, to be continued once there is room"}},
    // The audio fits; a new leading tag moves it into a copy beside it, which does not.
    {"AFolderTooSmallForTheTagsRewrite", nullptr, {}, false, 2500, modTerminal::kSomeFailed, table::Final::Body,
     table::Part::Absent, -1, {"warning: the song is saved, but its ID3 tag could not be written: too little free room"},
     true},
};

INSTANTIATE_TEST_SUITE_P(Download, GetCommandEnds, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
