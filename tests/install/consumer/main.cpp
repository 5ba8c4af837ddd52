// A program of someone else's, built against the installed tag library: prints what the
// library reads from an MP3 file.
//   consumer FILE
#include <mdlID3/id3.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: consumer FILE\n");
    return 2;
  }
  mdlID3::ID3Tag tag;
  mdlID3::MP3Info info;
  if (!mdlID3::ReadID3v2Tag(argv[1], tag) || !mdlID3::GetMP3Info(argv[1], info)) {
    std::fprintf(stderr, "consumer: cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf("Title: %s\nArtist: %s\nID3v2: %d\n%s, %d kbit/s, %d Hz, %s\n", tag.Title.c_str(),
              tag.Artist.c_str(), static_cast<int>(info.ID3v2Version), info.Version.c_str(),
              static_cast<int>(info.Bitrate), static_cast<int>(info.Frequency),
              info.ChannelMode.c_str());
  return 0;
}
