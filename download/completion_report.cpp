#include "download/completion_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>

#include "download/leading_tag.h"
#include "net/internet_file.h"
#include "platform/beside_events.h"
#include "platform/pass_over.h"

namespace modMain {
namespace {

const char* YesNo(bool value) { return value ? "Yes" : "No"; }

// Why a tag write failed, from what the system said last: the tag library answers with a
// bool, and the call that failed set errno.
std::string TagFailure(int error) {
  if (error == ENOSPC || error == EDQUOT) return "too little free room in the folder for the tag's rewrite";
  if (error != 0) return std::strerror(error);
  return "the file could not be read or written";
}

// Runs one tag write; false with `why` set when it failed.
template <typename Write>
bool TagWritten(Write&& write, std::optional<std::string>& why) {
  errno = 0;
  bool written = false;
  Platform::PassOver([&] { written = write(); });
  if (!written && !why) why = TagFailure(errno);
  return written;
}

}  // namespace

std::string ReportText(const std::string& path, const mdlID3::MP3Info& info) {
  char seconds[16];
  std::snprintf(seconds, sizeof seconds, "%02d", static_cast<int>(info.Length % 60));
  const std::string lines[] = {
      "MP3 saved to your HD, this is the file information:",
      "",
      "File: " + path,
      "Version: " + info.Version,
      "Length: " + std::to_string(info.Length / 60) + ":" + seconds + " min.",
      "Bitrate: " + std::to_string(info.Bitrate) + " Kbit/sec, " +
          (info.VBR ? "VBR (Variable)" : "CBR (Constant)"),
      "Frequency: " + std::to_string(info.Frequency) + " Hz, " + ChannelModeText(info),
      std::string("Copyrighted: ") + YesNo(info.Copyrighted),
      std::string("Original: ") + YesNo(info.Original),
      std::string("Uses Checksums: ") + YesNo(info.UsesChecksums),
      std::string("Uses Emphasis: ") + YesNo(info.Emphasis),
  };
  std::string text = lines[0];
  for (std::size_t i = 1; i < std::size(lines); ++i) text += "\r\n" + lines[i];
  return text;
}

std::string ChannelModeText(const mdlID3::MP3Info& info) {
  std::string text = info.ChannelMode;
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string TagNotWrittenLine(const std::string& why) { return "The ID3 tag could not be written: " + why; }

std::optional<std::string> WriteSongTags(const modInternetFile::WorkflowView& view, const std::string& path,
                                         const SongTags& tags, mdlID3::MP3Info& info) {
  mdlID3::ID3Tag tag;
  if (tags.WithID3) {
    tag.Title = tags.Title;
    tag.Artist = tags.Artist;
  }
  tag.Comment = "Visit " + tags.WebsiteUrl;
  std::optional<std::string> failure;
  // A tag that grows copies the whole song, seconds on a slow disk: the window keeps
  // painting and taking its clicks meanwhile. Each write is atomic, so a window closed
  // meanwhile leaves the song whole.
  Platform::RunBesideEvents(view.events, kTagEventsGap, [&] {
    TagWritten([&] { return mdlID3::WriteID3v1Tag(path, tag, true); }, failure);
    // ID3v1 keeps 30 bytes of a title and 28 of the comment; players that read ID3v2 get
    // them whole. Everything else the song's own ID3v2 tag holds is kept.
    TagWritten([&] { return PutLeadingTag(path, tag); }, failure);
    Platform::PassOver([&] { mdlID3::GetMP3Info(path, info); });
  });
  return failure;
}

void ReportSaved(const modInternetFile::WorkflowView& view, const std::string& path, const mdlID3::MP3Info& info,
                 const std::optional<std::string>& tagFailure, const std::string& note) {
  // A window closed meanwhile shows nothing more.
  if (view.Closing()) return;
  Platform::PassOver([&] {
    if (view.report) {
      view.report(path, info);
    } else {
      view.Message(ReportText(path, info) + (note.empty() ? "" : "\r\n\r\n" + note) +
                       (tagFailure ? "\r\n\r\n" + TagNotWrittenLine(*tagFailure) : ""),
                   Platform::MsgIcon::Information, Platform::kBoxTitle);
    }
  });
}

std::optional<std::string> TagAndReport(const modInternetFile::WorkflowView& view, const std::string& path,
                                        const SongTags& tags) {
  mdlID3::MP3Info info;
  const std::optional<std::string> failure = WriteSongTags(view, path, tags, info);
  ReportSaved(view, path, info, failure);
  return failure;
}

void LaunchSaved(const modInternetFile::WorkflowView& view, const std::string& fileName) {
  const std::string path = modInternetFile::FixPath(fileName + ".mp3");
  Platform::DesktopApp player;
  const bool named = Platform::FindApplication(path, "", player) > 32;
  const std::intptr_t started = modInternetFile::LaunchFile(path, [&view] { view.Events(); });
  if ((!named || started <= 32) && !view.Closing()) view.Status(kNoPlayer);
}

}  // namespace modMain
