// ID3v2 read and write against a peer library (TagLib) on the same files in the same run.
//
// Read: a file with a version-2.3 tag of text frames, a comment and a 30 KB picture in
// front of 5 MB of audio. Read path: what a player or a tagger does on opening a song
// (the ID3v2 tag, the ID3v1 block and the audio properties), over many files of the usual
// shape, taken in turn: a version-2.3 tag with a 60 KB picture, 4 MB of MPEG audio whose
// first frame carries a Xing header, an ID3v1 block. Write, case a: the new tag is larger than the old one, so the
// audio moves. Write, case b: the new tag fits in the old one's padding and is written in
// place. Each write starts from the same file, restored outside the timed region.
// The figures that matter are the ratios printed at the end (ours / peer; below 1 means
// this library is faster).
#include <benchmark/benchmark.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench/floor_read.h"
#include "id3/id3.h"
#include "tests/id3/mpeg_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kAudioBytes = 5u << 20;

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

Bytes Frame23(const std::string& id, const Bytes& body) {
  Bytes f = Str(id);
  const auto n = static_cast<std::uint32_t>(body.size());
  f.insert(f.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                     static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n), 0, 0});
  Append(f, body);
  return f;
}

Bytes TextBody(const std::string& s) {
  Bytes b{0};
  Append(b, Str(s));
  return b;
}

Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// A version-2.3 tag with the usual frames, a picture of `pictureBytes` and `padding` zero
// bytes.
Bytes MakeTag(std::size_t pictureBytes, std::size_t padding, std::uint32_t seed) {
  Bytes frames;
  Append(frames, Frame23("TIT2", TextBody("A Song Title")));
  Append(frames, Frame23("TPE1", TextBody("An Artist")));
  Append(frames, Frame23("TALB", TextBody("An Album")));
  Append(frames, Frame23("TYER", TextBody("2004")));
  Append(frames, Frame23("TCON", TextBody("(17)Rock")));
  Append(frames, Frame23("TRCK", TextBody("3/12")));
  Bytes comm{0, 'e', 'n', 'g', 0};
  Append(comm, Str("A comment of a few words"));
  Append(frames, Frame23("COMM", comm));
  Append(frames, Frame23("TXXX", TextBody("Catalog")));
  Bytes apic{0};
  Append(apic, Str("image/jpeg"));
  apic.insert(apic.end(), {0, 3, 0});
  Append(apic, RandomBytes(pictureBytes, seed));
  Append(frames, Frame23("APIC", apic));
  frames.resize(frames.size() + padding, 0);
  const auto n = static_cast<std::uint32_t>(frames.size());
  Bytes tag = {'I', 'D', '3', 3, 0, 0,
               static_cast<std::uint8_t>((n >> 21) & 0x7F), static_cast<std::uint8_t>((n >> 14) & 0x7F),
               static_cast<std::uint8_t>((n >> 7) & 0x7F), static_cast<std::uint8_t>(n & 0x7F)};
  Append(tag, frames);
  return tag;
}

// The tag with a 30 KB picture, followed by 5 MB of audio stand-in.
Bytes MakeFile(std::size_t padding) {
  Bytes file = MakeTag(30000, padding, 1);
  Bytes audio = RandomBytes(kAudioBytes, 2);
  audio[0] = 0xFF;
  audio[1] = 0xFB;
  Append(file, audio);
  return file;
}

class BenchFile {
 public:
  BenchFile(const std::string& name, Bytes content) : content_(std::move(content)) {
    path_ = (std::filesystem::temp_directory_path() /
             ("zorlarip-bench-" + std::to_string(::getpid()) + "-" + name + ".mp3"))
                .string();
    Restore();
  }
  ~BenchFile() { std::filesystem::remove(path_); }
  void Restore() const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content_.data()), static_cast<std::streamsize>(content_.size()));
  }
  Bytes Read() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string& path() const { return path_; }
  const Bytes& content() const { return content_; }

 private:
  Bytes content_;
  std::string path_;
};

// Case a: a small tag that must grow. Case b: 8 KB of padding, enough for the new tag.
const BenchFile& GrowFile() {
  static const BenchFile f("grow", MakeFile(16));
  return f;
}
const BenchFile& InPlaceFile() {
  static const BenchFile f("inplace", MakeFile(8192));
  return f;
}

mdlID3::ID3Tag NewRecord(bool large) {
  using namespace std::string_literals;
  mdlID3::ID3Tag tag;
  tag.Artist = "Another Artist"s;
  tag.Title = "Another Title"s;
  tag.Album = "Another Album"s;
  tag.Year = "2011"s;
  tag.Genre = "Jazz"s;
  tag.Track = "7"s;
  tag.Comment = large ? std::string(6000, 'c') : "short"s;
  return tag;
}

void SetPeerTag(TagLib::ID3v2::Tag* tag, const mdlID3::ID3Tag& r) {
  tag->setArtist(TagLib::String(r.Artist, TagLib::String::UTF8));
  tag->setTitle(TagLib::String(r.Title, TagLib::String::UTF8));
  tag->setAlbum(TagLib::String(r.Album, TagLib::String::UTF8));
  tag->setYear(static_cast<unsigned>(std::stoi(r.Year)));
  tag->setGenre(TagLib::String(r.Genre, TagLib::String::UTF8));
  tag->setTrack(static_cast<unsigned>(std::stoi(r.Track)));
  tag->setComment(TagLib::String(r.Comment, TagLib::String::UTF8));
}

bool OursWrite(const BenchFile& f, const mdlID3::ID3Tag& tag) {
  return mdlID3::WriteID3v2Tag(f.path(), tag, 0, false, false);
}

bool PeerWrite(const BenchFile& f, const mdlID3::ID3Tag& tag) {
  TagLib::MPEG::File file(f.path().c_str(), false);
  SetPeerTag(file.ID3v2Tag(true), tag);
  return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                   TagLib::File::DoNotDuplicate);
}

void BM_Read_ours(benchmark::State& state) {
  for (auto _ : state) {
    mdlID3::ID3Tag tag;
    if (!mdlID3::ReadID3v2Tag(InPlaceFile().path(), tag)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(tag.Artist.data());
  }
}

void BM_Read_peer(benchmark::State& state) {
  for (auto _ : state) {
    TagLib::MPEG::File file(InPlaceFile().path().c_str(), false);
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    if (tag == nullptr) state.SkipWithError("read failed");
    const std::string artist = tag->artist().to8Bit(true);
    benchmark::DoNotOptimize(artist.data());
  }
}

// The read-path files: many, so that each read meets a file of its own as a player or a
// tagger going through a folder does, rather than one file whose bytes stay in the CPU's
// caches.
class ReadPathFiles {
 public:
  static constexpr int kCount = 32;
  static constexpr std::size_t kPictureBytes = 60000;

  ReadPathFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorlarip-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    // 10,000 frames of 417 bytes: 4.2 MB at 128 kbit/s, 261 s.
    const Bytes audio = mpegfixture::XingStream(mpegfixture::Header{}, 10000);
    Bytes v1(128, 0);
    const std::string title = "An ID3v1 Title";
    std::copy(title.begin(), title.end(), v1.begin() + 3);
    v1[0] = 'T', v1[1] = 'A', v1[2] = 'G', v1[126] = 3, v1[127] = 17;
    for (int i = 0; i < kCount; ++i) {
      Bytes file = MakeTag(kPictureBytes, 1024, static_cast<std::uint32_t>(100 + i));
      Append(file, audio);
      Append(file, v1);
      paths_.push_back((dir_ / ("song" + std::to_string(i) + ".mp3")).string());
      std::ofstream(paths_.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
  }
  ~ReadPathFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& operator[](std::size_t i) const { return paths_[i % paths_.size()]; }

 private:
  std::filesystem::path dir_;
  std::vector<std::string> paths_;
};

const ReadPathFiles& ReadPath() {
  static const ReadPathFiles files;
  return files;
}

struct ReadPathResult {
  std::string artist, title, comment, v1Title;
  int bitrate = 0, length = 0, frequency = 0;
};

ReadPathResult ReadPathOurs(const std::string& path) {
  ReadPathResult r;
  mdlID3::ID3Tag v2, v1;
  mdlID3::MP3Info info;
  if (mdlID3::ReadID3v2Tag(path, v2)) r.artist = v2.Artist, r.title = v2.Title, r.comment = v2.Comment;
  if (mdlID3::ReadID3v1Tag(path, v1)) r.v1Title = v1.Title;
  if (mdlID3::GetMP3Info(path, info)) r.bitrate = info.Bitrate, r.length = info.Length, r.frequency = info.Frequency;
  return r;
}

ReadPathResult ReadPathPeer(const std::string& path) {
  ReadPathResult r;
  TagLib::MPEG::File file(path.c_str(), true, TagLib::AudioProperties::Average);
  if (const TagLib::ID3v2::Tag* v2 = file.ID3v2Tag()) {
    r.artist = v2->artist().to8Bit(true);
    r.title = v2->title().to8Bit(true);
    r.comment = v2->comment().to8Bit(true);
  }
  if (const TagLib::ID3v1::Tag* v1 = file.ID3v1Tag()) r.v1Title = v1->title().to8Bit(true);
  if (const auto* p = file.audioProperties())
    r.bitrate = p->bitrate(), r.length = p->lengthInSeconds(), r.frequency = p->sampleRate();
  return r;
}

template <ReadPathResult (*Read)(const std::string&)>
void ReadPathBench(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const ReadPathResult r = Read(ReadPath()[i++]);
    if (r.length == 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r.artist.data());
  }
}

// The same job in one open.
ReadPathResult ReadPathOneOpen(const std::string& path) {
  ReadPathResult r;
  mdlID3::MP3File file;
  if (!mdlID3::ReadMP3File(path, file)) return r;
  if (file.HasID3v2) r.artist = file.ID3v2.Artist, r.title = file.ID3v2.Title, r.comment = file.ID3v2.Comment;
  if (file.HasID3v1) r.v1Title = file.ID3v1.Title;
  if (file.HasAudio) r.bitrate = file.Info.Bitrate, r.length = file.Info.Length, r.frequency = file.Info.Frequency;
  return r;
}

void BM_ReadPath_ours(benchmark::State& s) { ReadPathBench<ReadPathOurs>(s); }
void BM_ReadPath_peer(benchmark::State& s) { ReadPathBench<ReadPathPeer>(s); }
void BM_ReadPath_oneopen(benchmark::State& s) { ReadPathBench<ReadPathOneOpen>(s); }
void BM_ReadPath_floor(benchmark::State& state) {
  std::vector<std::uint8_t> buffer;
  std::size_t i = 0;
  for (auto _ : state) {
    if (benchfloor::FloorRead(ReadPath()[i++], buffer) <= 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buffer.data());
  }
}

template <bool (*Write)(const BenchFile&, const mdlID3::ID3Tag&)>
void WriteBench(benchmark::State& state, const BenchFile& f, bool large) {
  const mdlID3::ID3Tag tag = NewRecord(large);
  for (auto _ : state) {
    state.PauseTiming();
    f.Restore();
    state.ResumeTiming();
    if (!Write(f, tag)) state.SkipWithError("write failed");
  }
  f.Restore();
}

void BM_WriteGrow_ours(benchmark::State& s) { WriteBench<OursWrite>(s, GrowFile(), true); }
void BM_WriteGrow_peer(benchmark::State& s) { WriteBench<PeerWrite>(s, GrowFile(), true); }
void BM_WriteInPlace_ours(benchmark::State& s) { WriteBench<OursWrite>(s, InPlaceFile(), false); }
void BM_WriteInPlace_peer(benchmark::State& s) { WriteBench<PeerWrite>(s, InPlaceFile(), false); }

BENCHMARK(BM_Read_ours)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read_peer)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPath_ours)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPath_peer)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPath_oneopen)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPath_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteGrow_ours)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteGrow_peer)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteInPlace_ours)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteInPlace_peer)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Both libraries must do the same job before their times mean anything: each reads the
// artist (and on the read path the same titles, comment and audio properties), and each
// write keeps the 5 MB of audio and reads back as written.
void CheckSameJob() {
  auto fail = [](const char* what) {
    std::fprintf(stderr, "bench_id3v2: %s\n", what);
    std::exit(1);
  };
  mdlID3::ID3Tag ours;
  if (!mdlID3::ReadID3v2Tag(InPlaceFile().path(), ours) || ours.Artist != "An Artist") fail("ours: read");
  {
    TagLib::MPEG::File file(InPlaceFile().path().c_str(), false);
    if (file.ID3v2Tag() == nullptr || file.ID3v2Tag()->artist() != "An Artist") fail("peer: read");
  }
  const ReadPathResult ourPath = ReadPathOurs(ReadPath()[0]), peerPath = ReadPathPeer(ReadPath()[0]);
  const ReadPathResult onePath = ReadPathOneOpen(ReadPath()[0]);
  if (std::tie(ourPath.artist, ourPath.title, ourPath.comment, ourPath.v1Title, ourPath.bitrate, ourPath.length,
               ourPath.frequency) != std::tie(onePath.artist, onePath.title, onePath.comment, onePath.v1Title,
                                              onePath.bitrate, onePath.length, onePath.frequency))
    fail("one open: read path differs from the three calls");
  if (ourPath.artist != "An Artist" || ourPath.comment != "A comment of a few words" ||
      ourPath.v1Title != "An ID3v1 Title" || ourPath.length != 261)
    fail("ours: read path");
  if (std::tie(ourPath.artist, ourPath.title, ourPath.comment, ourPath.v1Title, ourPath.bitrate,
               ourPath.length, ourPath.frequency) !=
      std::tie(peerPath.artist, peerPath.title, peerPath.comment, peerPath.v1Title, peerPath.bitrate,
               peerPath.length, peerPath.frequency))
    fail("peer: read path differs from ours");
  for (const BenchFile* f : {&GrowFile(), &InPlaceFile()}) {
    const bool large = f == &GrowFile();
    const Bytes audio(f->content().end() - static_cast<long>(kAudioBytes), f->content().end());
    for (auto write : {OursWrite, PeerWrite}) {
      f->Restore();
      if (!write(*f, NewRecord(large))) fail("write failed");
      const Bytes after = f->Read();
      if (after.size() < kAudioBytes || !std::equal(audio.begin(), audio.end(), after.end() - static_cast<long>(kAudioBytes)))
        fail("write changed the audio");
      if ((after.size() == f->content().size()) == large) fail("write did not take the intended path");
      mdlID3::ID3Tag back;
      if (!mdlID3::ReadID3v2Tag(f->path(), back) || back.Comment != NewRecord(large).Comment || back.Artist != "Another Artist")
        fail("write does not read back");
    }
    f->Restore();
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the figures end up in logs and reports.
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  // With repetitions the median stands for the benchmark: a busy shared machine slows
  // some repetitions down, and the median does not follow them.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration && !medians_.contains(run.run_name.str()))
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_.insert(run.run_name.str());
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
  }
  void PrintRatios() const {
    std::printf("\nratio ours/peer (below 1: this library is faster)\n");
    for (const auto& [name, time] : times_) {
      const auto at = name.find("_ours");
      if (at == std::string::npos) continue;
      std::string peer = name;
      peer.replace(at, 5, "_peer");
      const auto it = times_.find(peer);
      if (it != times_.end() && it->second > 0)
        std::printf("  %-28s %.2f\n", name.substr(3, at - 3).c_str(), time / it->second);
    }
    // The read path three ways: three calls, one open, the floor of the job; and the peer.
    std::printf("\nread path (ratios of times; the floor: one open, fstat, the tag, 4 KiB behind it, the last 128 bytes)\n");
    const auto ratio = [this](const char* what, const char* a, const char* b) {
      // A name with repetitions carries a suffix ("/real_time"): the name is its first part.
      const auto time = [this](const std::string& name) {
        for (const auto& [run, t] : times_)
          if (run.substr(0, run.find('/')) == name) return t;
        return 0.0;
      };
      const double x = time(a), y = time(b);
      if (x > 0 && y > 0) std::printf("  %-34s %.2f\n", what, x / y);
    };
    ratio("one open / floor", "BM_ReadPath_oneopen", "BM_ReadPath_floor");
    ratio("one open / peer", "BM_ReadPath_oneopen", "BM_ReadPath_peer");
    ratio("three calls / floor", "BM_ReadPath_ours", "BM_ReadPath_floor");
    ratio("three calls / peer", "BM_ReadPath_ours", "BM_ReadPath_peer");
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CheckSameJob();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
