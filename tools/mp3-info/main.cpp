// Prints what the tag library reads from MP3 files: the audio properties and both tags; with
// -r (or --json, or -j), one record a song for whole music folders, read on every core.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "id3/id3.h"
#include "tools/mp3-info/records.h"
#include "tools/mp3-info/scan.h"

namespace {

constexpr const char* kUsage =
    "usage: mp3-info FILE...\n"
    "       mp3-info [-r] [-j N] [--json | --json-lines] PATH...\n"
    "\n"
    "With FILEs alone, describes each file: its MPEG audio properties and its tags.\n"
    "\n"
    "  -r            PATHs may be folders: reads every file under them whose name ends in\n"
    "                .mp3 (in any case), without following symbolic links to folders\n"
    "  -j N          reads N files at a time (default: one per core)\n"
    "  --json        one JSON array of records instead of tab-separated lines\n"
    "  --json-lines  one JSON object per line instead of tab-separated fields\n"
    "  -h, --help    shows this text\n"
    "  --version     shows the version (that of the tag library it comes with)\n"
    "\n"
    "With -r, -j or a JSON option, prints one record per file in the byte order of the paths,\n"
    "with the fields: path, tag (ID3v2.N, ID3v1 or empty: where the tag fields come from),\n"
    "title, artist, album, year, track, genre, comment, version, bitrate (kbit/s), frequency\n"
    "(Hz), mode, length (seconds), error (empty, or null in JSON, for a file that was read).\n"
    "A file or folder that cannot be read is a record with the reason; the others are read\n"
    "all the same. On a terminal, standard error shows the progress.\n"
    "\n"
    "Texts from the files are printed with their control characters escaped (\\x1b, \\u0085).\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when any could not be or the output could not\n"
    "be written, 2 for bad usage.\n";

enum class Format { Tsv, Json, JsonLines };

int Usage(const std::string& problem) {
  std::fprintf(stderr, "mp3-info: %s. Try --help\n", problem.c_str());
  return 2;
}

// Texts from a file never reach the terminal raw.
void PrintTag(const char* kind, const mdlID3::ID3Tag& tag) {
  std::printf("  %s: title \"%s\", artist \"%s\", comment \"%s\"\n", kind, mp3info::TerminalText(tag.Title).c_str(),
              mp3info::TerminalText(tag.Artist).c_str(), mp3info::TerminalText(tag.Comment).c_str());
}

int Describe(const std::string& path) {
  std::printf("%s\n", mp3info::TerminalText(path).c_str());
  mdlID3::MP3Info info;
  try {
    if (!mdlID3::GetMP3Info(path, info)) {
      const std::string why = mp3info::WhyNotRead(path);
      std::printf("  error: %s\n", why.empty() ? "no MPEG audio frame found" : why.c_str());
      return 1;
    }
  } catch (const std::exception& error) {
    std::printf("  error: %s\n", error.what());
    return 1;
  }
  std::printf("  %s, %d kbit/s %s, %d Hz, %s, %d:%02d min., %d bytes\n", info.Version.c_str(),
              info.Bitrate, info.VBR ? "VBR" : "CBR", info.Frequency, info.ChannelMode.c_str(),
              info.Length / 60, info.Length % 60, info.FileSize);
  mdlID3::ID3Tag v1, v2;
  if (mdlID3::ReadID3v1Tag(path, v1)) PrintTag("ID3v1", v1);
  if (mdlID3::ReadID3v2Tag(path, v2)) PrintTag(("ID3v2." + std::to_string(info.ID3v2Version)).c_str(), v2);
  return 0;
}

// The progress line on a terminal: redrawn at most ten times a second, cleared before a
// record is printed to the same terminal and when the scan ends.
class Progress {
 public:
  Progress(std::size_t found, bool recordsToTerminal)
      : shown_(::isatty(STDERR_FILENO) == 1), sharesScreen_(recordsToTerminal), found_(found),
        start_(std::chrono::steady_clock::now()) {}

  void Done(std::size_t done) { done_ = done; }
  void BeforeRecord() {
    if (shown_ && sharesScreen_ && drawn_) Clear();
  }
  void Draw() {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r\033[K%zu of %zu files, %.0f files/s", done_, found_, seconds > 0 ? done_ / seconds : 0.0);
    std::fflush(stderr);
    drawn_ = true;
  }
  void Clear() {
    if (!shown_ || !drawn_) return;
    std::fflush(stdout);
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  bool shown_;
  bool sharesScreen_;
  std::size_t found_;
  std::size_t done_ = 0;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

// The records on standard output: tab-separated lines, JSON objects a line, or one JSON array
// whose brackets the first record and the end write. Formatted may run on any thread.
class Printer {
 public:
  explicit Printer(Format format) : format_(format) {}

  std::string Formatted(const mp3info::SongRecord& record) const {
    return format_ == Format::Tsv ? mp3info::TsvLine(record) : mp3info::JsonLine(record);
  }
  void Print(const mp3info::SongRecord& record) { Write(Formatted(record)); }
  void Write(const std::string& text) {
    if (format_ == Format::Json) std::fputs(printed_ == 0 ? "[\n" : ",\n", stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (format_ != Format::Json) std::putchar('\n');
    ++printed_;
  }
  void End() {
    if (format_ == Format::Json) std::fputs(printed_ == 0 ? "[]\n" : "\n]\n", stdout);
  }

 private:
  Format format_;
  std::size_t printed_ = 0;
};

int Scan(const std::vector<std::string>& paths, bool recurse, unsigned threads, Format format) {
  mp3info::FoundSongs found;
  if (recurse) {
    found = mp3info::FindSongs(paths);
  } else {
    found.Songs = paths;  // as given, each one read or said why not
  }
  Printer printer(format);
  int status = 0;
  // The folders that could not be listed take their places among the songs, by path.
  std::size_t folder = 0;
  const auto printFoldersBefore = [&](const std::string* path) {
    for (; folder < found.Unreadable.size() && (path == nullptr || found.Unreadable[folder].Path < *path); ++folder) {
      printer.Print(found.Unreadable[folder]);
      status = 1;
    }
  };

  // A record is formatted on the thread that read it; the calling thread only writes it.
  struct Line {
    std::string text;
    bool failed = false;
  };
  std::vector<Line> lines(found.Songs.size());
  const bool toTerminal = ::isatty(STDOUT_FILENO) == 1;
  // Records for a file or a pipe leave in large writes, not one a few records.
  // (A buffer of its own: given none, the C library keeps its size of one block.)
  static char outBuffer[1 << 16];
  if (!toTerminal) std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  Progress progress(found.Songs.size(), toTerminal);
  mp3info::ForEachInOrder(
      found.Songs.size(), threads,
      [&](std::size_t i) {
        const mp3info::SongRecord record = mp3info::ReadSong(found.Songs[i]);
        lines[i] = {printer.Formatted(record), !record.Error.empty()};
      },
      [&](std::size_t i) {
        progress.BeforeRecord();
        if (recurse) printFoldersBefore(&found.Songs[i]);
        // Taken out, so that its text's memory goes back once printed (assigning an empty
        // line would keep the text's buffer).
        const Line line = std::move(lines[i]);
        printer.Write(line.text);
        if (line.failed) status = 1;
        progress.Done(i + 1);
      },
      [&] { progress.Draw(); });
  progress.Clear();
  printFoldersBefore(nullptr);
  printer.End();
  return status;
}

// A write of standard output that failed (a full disk, a closed pipe) is an error, with its
// cause: what was printed may be cut short.
int OutputWritten(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  const std::error_code cause(errno != 0 ? errno : EIO, std::generic_category());
  std::fprintf(stderr, "mp3-info: cannot write the output: %s\n", cause.message().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool recurse = false, records = false;
  Format format = Format::Tsv;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::string> paths;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "-h" || arg == "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (options && arg == "-r") {
      recurse = records = true;
    } else if (options && arg == "--version") {
      std::printf("mp3-info %s\n", MP3_INFO_VERSION);
      return OutputWritten(0);
    } else if (options && (arg == "--json" || arg == "--json-lines")) {
      const Format asked = arg == "--json" ? Format::Json : Format::JsonLines;
      if (format != Format::Tsv && format != asked) return Usage("--json and --json-lines exclude each other");
      format = asked;
      records = true;
    } else if (options && arg == "-j") {
      if (++i == argc) return Usage("-j needs a number of threads");
      const std::string_view n = argv[i];
      unsigned value = 0;
      const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), value);
      if (ec != std::errc() || end != n.data() + n.size() || value < 1 || value > 1024)
        return Usage("-j takes a number of threads from 1 to 1024");
      threads = value;
      records = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + std::string(arg));
    } else {
      paths.emplace_back(arg);
    }
  }
  if (paths.empty()) return Usage("no file named");
  try {
    if (records) return OutputWritten(Scan(paths, recurse, threads, format));
    int status = 0;
    for (const std::string& path : paths) status |= Describe(path);
    return OutputWritten(status);
  } catch (const std::exception& error) {
    // Carried from whichever thread met it (ForEachInOrder): the scan stops, and says why.
    std::fflush(stdout);
    std::fprintf(stderr, "mp3-info: %s\n", error.what());
    return 1;
  }
}
