// The stand-in Zorla site as a program, for the demo: serves a small catalogue on loopback
// until interrupted. `standin-site --help` says what each option does.
//
// --port 0 (the default) picks a free port. Without --song, three demo songs are served,
// the k-th under the k-th directory of --dirs-file (one entry per line, or comma-separated;
// default "xml/"). The songs' MP3s carry validators and answer ranges, so that a download
// cut short can be continued; the switches that break them (a drop, a stall, no ranges, a
// new version for every request, no validators) show how a download copes. --hostile adds
// songs 6601, 6602, ... that play a hostile or broken site; the two endless ways are sites
// of their own, whose root is printed. The chosen address and the song pages are printed.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tools/standin-site/hostile_songs.h"
#include "tools/standin-site/standin_site.h"

namespace {

// Set only by OnSignal for SIGINT and SIGTERM; main polls it and then stops the server. volatile
// sig_atomic_t is the type a signal handler may write.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Uses getline semantics: empty text gives no parts, and doubled separators give empty parts. A
// trailing separator adds no last empty part, so "a,,b," gives {"a", "", "b"}.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

// An unreadable file reads as no lines and so gives an empty list, and main then falls back to
// "xml/". A CRLF line loses its '\r', and each comma-separated field loses one pair of enclosing
// double quotes. Empty fields are skipped, so the line "\"xml/\",,alt/\r" gives {"xml/", "alt/"}.
std::vector<std::string> ReadDirs(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> dirs;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (std::string field : Split(line, ',')) {
      if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
      if (!field.empty()) dirs.push_back(field);
    }
  }
  return dirs;
}

// Shared by Usage, which prints to stderr for a bad command line, and Help, which prints to
// stdout.
constexpr const char* kUsage =
    "usage: standin-site [--host H] [--port N] [--dirs-file FILE] [--frames N] [--pace BYTES:MS]\n"
    "                    [--song ID|ARTIST|TITLE|DIR[,DIR...]]... [--hostile all|WAY[,WAY...]]\n"
    "                    [--drop-after N | --drop-once-after N] [--stall-after N] [--ignore-ranges]\n"
    "                    [--change-validator] [--no-validators] [--help]\n";

// Exit status 2 for any unknown option, missing value or value out of range.
int Usage() {
  std::cerr << kUsage << "standin-site --help says more\n";
  return 2;
}

int Help() {
  std::cout << kUsage << R"(
Serves a stand-in Zorla site on loopback until interrupted (Ctrl-C or SIGTERM), and prints
its address and its song pages.

  --host H             listen on H (default 127.0.0.1)
  --port N             listen on port N (default 0: a free port)
  --dirs-file FILE     the server directories, one a line or comma-separated (default xml/)
  --frames N           each song's length in MPEG frames of about 418 bytes (default 1500)
  --song ID|ARTIST|TITLE|DIR[,DIR...]
                       serve this song (again for more) instead of the three demo songs
  --pace BYTES:MS      send the songs' MP3s BYTES at a time, MS milliseconds apart
  --help               show this and end

A song's MP3 carries an ETag and a Last-Modified date, and answers "Range: bytes=N-" with
the rest of the song (206) when its If-Range names that version, or has none. These ways to
break the songs' MP3s show how a download copes:
  --drop-after N       every answer sends N bytes of the song, then drops the connection
  --drop-once-after N  the first answer of each song drops the connection after N bytes;
                       the later ones are whole (a connection that broke once)
  --stall-after N      every answer sends N bytes of the song, then nothing more, with the
                       connection open, until the site ends
  --ignore-ranges      a request for a range gets the whole song (200), as from a server
                       that takes no ranges
  --change-validator   every answer names a new version of the song (its ETag and date
                       change with each request), so If-Range never matches and a part is
                       never continued
  --no-validators      no ETag and no Last-Modified: a part cannot be tied to a version, so
                       a download can only start over

  --hostile all|WAY[,WAY...]
                       add songs 6601, 6602, ... that play a hostile or broken site, a way
                       each:
)";
  // Each way's name is padded with spaces to 27 characters, or to its length plus 2 when longer,
  // so the descriptions line up in one column. A 9-character name gets 18 spaces.
  for (const StandinSite::Hostile way : StandinSite::AllHostileWays()) {
    std::string name = StandinSite::HostileName(way);
    name.resize(std::max<std::size_t>(name.size() + 2, 27), ' ');
    std::cout << "    " << name << StandinSite::HostileDescription(way) << "\n";
  }
  return 0;
}

// A whole number from `min` to `max`, digits only.
bool ReadNumber(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& value) {
  // The whole text must be digits. An empty text, trailing junk, a leading '+' or space (which
  // from_chars refuses) and a leading '-' (even "-0") all fail. A value outside int64 also fails
  // because from_chars reports an error. For --port, "65536" fails the range test and "80x" fails
  // the end test.
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && !text.empty() && text.front() != '-' && value >= min && value <= max;
}

}  // namespace

// Reads the options in order, builds the catalogue and gives each song's MP3 path the same fault.
// It then starts listening, prints the base URL, the song pages and any hostile songs, and waits
// until a signal arrives.
int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 0;
  std::vector<std::string> dirs;
  std::vector<StandinSite::Song> songs;
  // Applied to every song after parsing, including songs given with --song, so its place among the
  // options does not matter.
  std::int32_t frames = 1500;
  // What every catalogue song's MP3 does: its pace and the ways it breaks.
  StandinSite::Fault songFault;
  bool validators = true;
  std::vector<StandinSite::Hostile> hostileWays;
  // Byte counts for drop and stall are capped at 2^40. Fields stored as int32 are capped at int32
  // max, so the casts below cannot overflow.
  constexpr std::int64_t kMaxBytes = std::int64_t{1} << 40;
  constexpr std::int64_t kMaxInt = std::numeric_limits<std::int32_t>::max();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // --help ends the program at once, even after other options or invalid ones.
    if (arg == "--help") return Help();
    if (arg == "--ignore-ranges") {
      songFault.ignoreRanges = true;
      continue;
    }
    if (arg == "--change-validator") {
      songFault.changeValidators = true;
      continue;
    }
    if (arg == "--no-validators") {
      validators = false;
      continue;
    }
    // Every option not handled above takes a value, and a missing value means usage. This check
    // consumes the next argument, so a flag word there is taken as the value.
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    std::int64_t number = 0;
    if (arg == "--host") {
      host = value;
    } else if (arg == "--port") {
      if (!ReadNumber(value, 0, 65535, number)) return Usage();
      port = static_cast<int>(number);
    } else if (arg == "--frames") {
      // Zero frames is allowed: BuildMp3Body then still emits one frame that carries the Xing
      // header.
      if (!ReadNumber(value, 0, kMaxInt, number)) return Usage();
      frames = static_cast<std::int32_t>(number);
    } else if (arg == "--pace") {
      // "4096:50" sends 4096 bytes every 50 ms. Both numbers must be at least 1, and "4096:50:1"
      // or "4096" is refused for not having exactly two parts.
      const auto parts = Split(value, ':');
      std::int64_t bytes = 0;
      std::int64_t ms = 0;
      if (parts.size() != 2 || !ReadNumber(parts[0], 1, kMaxInt, bytes) || !ReadNumber(parts[1], 1, kMaxInt, ms))
        return Usage();
      songFault.slowChunkBytes = static_cast<std::int32_t>(bytes);
      songFault.slowDelayMs = static_cast<std::int32_t>(ms);
    } else if (arg == "--drop-after" || arg == "--drop-once-after") {
      if (!ReadNumber(value, 0, kMaxBytes, number)) return Usage();
      songFault.dropAfterBytes = number;
      songFault.dropOnce = arg == "--drop-once-after";
    } else if (arg == "--stall-after") {
      if (!ReadNumber(value, 0, kMaxBytes, number)) return Usage();
      songFault.holdAfterBytes = number;
    } else if (arg == "--hostile") {
      // "all" matches every way, and names are matched exactly. Repeats are kept, so "all,all"
      // adds each way twice with separate ids. An empty name, as from "a,,b", matches nothing and
      // ends with usage.
      for (const std::string& name : Split(value, ',')) {
        bool known = false;
        for (const StandinSite::Hostile way : StandinSite::AllHostileWays()) {
          if (name != "all" && name != StandinSite::HostileName(way)) continue;
          hostileWays.push_back(way);
          known = true;
        }
        if (!known) return Usage();
      }
    } else if (arg == "--dirs-file") {
      // A later --dirs-file replaces the earlier list. A file with no usable entries leaves the
      // list empty, which the default below then fills.
      dirs = ReadDirs(value);
    } else if (arg == "--song") {
      // Exactly four '|'-separated fields: "7|A|T|xml/,alt/" serves song 7 under two directories.
      // An artist or title containing '|' is refused, and so is "7|A|T|", because Split yields no
      // trailing empty part.
      const auto parts = Split(value, '|');
      if (parts.size() != 4) return Usage();
      StandinSite::Song song;
      song.id = parts[0];
      song.artist = parts[1];
      song.title = parts[2];
      song.dirs = Split(parts[3], ',');
      songs.push_back(song);
    } else {
      return Usage();
    }
  }
  // Guarantees at least one directory, which both the modulo below and dirs[0] for the hostile
  // songs rely on.
  if (dirs.empty()) dirs = {"xml/"};
  if (songs.empty()) {
    const char* demo[][3] = {{"1001", "The Loopback Trio", "Localhost Blues"},
                             {"1002", "Port Eighty", "Keep-Alive"},
                             {"1003", "Null Route", "Three Way Handshake"}};
    for (std::size_t k = 0; k < 3; ++k) {
      StandinSite::Song song;
      song.id = demo[k][0];
      song.artist = demo[k][1];
      song.title = demo[k][2];
      // Round-robin over the directories: with two entries the three demo songs land in dirs[0],
      // dirs[1], dirs[0].
      song.dirs = {dirs[k % dirs.size()]};
      songs.push_back(song);
    }
  }
  for (auto& song : songs) {
    song.frames = frames;
    if (!validators) continue;
    // A version's ETag changes with its bytes; the date is one any client takes.
    song.etag = "\"" + song.id + "-" + std::to_string(frames) + "\"";
    song.lastModified = "Mon, 14 Dec 2026 03:00:00 GMT";
  }

  StandinSite::Server server;
  for (const auto& song : songs) {
    server.AddSong(song);
    // The key must match req.path exactly, leading slash included, and follow the same default as
    // Impl::Mp3PathOf: song 1001 without mp3Path gives "/mp3/1001.mp3". A fault with nothing set
    // is erased rather than stored.
    server.SetFault("/" + (song.mp3Path.empty() ? "mp3/" + song.id + ".mp3" : song.mp3Path), songFault);
  }
  // A port in use or an unusable host ends with exit status 1 before anything is printed to
  // stdout.
  if (!server.Start(host, port)) {
    std::cerr << "standin-site: cannot listen on " << host << ":" << port << "\n";
    return 1;
  }
  // Handlers are installed only after a successful Start, so a signal before that keeps its
  // default action and ends the process.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::cout << "Stand-in Zorla site at " << server.BaseUrl() << "\n";
  for (const auto& song : songs) std::cout << "  " << server.SongPageUrl(song.id) << "  " << song.artist << " - " << song.title << "\n";
  std::vector<StandinSite::HostileSong> hostile;
  // Ids follow the order the ways were given: the first is 6601, the next 6602. Every hostile song
  // uses the first directory.
  for (std::size_t k = 0; k < hostileWays.size(); ++k) {
    const std::string id = std::to_string(6601 + k);
    hostile.push_back(StandinSite::MakeHostile(server, hostileWays[k], id, dirs[0]));
    std::cout << "  " << hostile.back().songPage << "  hostile: " << StandinSite::HostileName(hostileWays[k]);
    if (hostile.back().endless) std::cout << " (a site of its own at " << hostile.back().siteUrl << ")";
    std::cout << "\n";
  }
  // Flushed so that a program reading stdout through a pipe sees the addresses before the wait
  // begins.
  std::cout.flush();
  while (!g_stop) usleep(200000);  // polled: a signal between test and wait cannot be lost
  // Stop also wakes any answers that are paced or held by --stall-after, so the process can end.
  server.Stop();
  return 0;
}
