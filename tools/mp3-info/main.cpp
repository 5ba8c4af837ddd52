// Prints what the tag library reads from MP3 files: the audio properties and both tags.
//
//   mp3-info FILE...
#include <cstdio>
#include <exception>
#include <string>

#include "id3/id3.h"

namespace {

void PrintTag(const char* kind, const mdlID3::ID3Tag& tag) {
  std::printf("  %s: title \"%s\", artist \"%s\", comment \"%s\"\n", kind, tag.Title.c_str(),
              tag.Artist.c_str(), tag.Comment.c_str());
}

int Describe(const std::string& path) {
  std::printf("%s\n", path.c_str());
  mdlID3::MP3Info info;
  try {
    if (!mdlID3::GetMP3Info(path, info)) {
      std::printf("  no MPEG audio frame found\n");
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mp3-info FILE...\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) status |= Describe(argv[i]);
  return status;
}
