#include "download/completion_report.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <iterator>
#include <system_error>

#include "download/leading_tag.h"
#include "net/internet_file.h"
#include "platform/beside_events.h"
#include "platform/pass_over.h"

namespace modMain {
namespace {

const char* YesNo(bool value) { return value ? "Yes" : "No"; }

// Why a tag write failed, in the tag library's words; a full disk is named by what the user
// can do about it: a growing tag rewrites the song beside itself.
std::string TagFailure(const std::error_code& error) {
  const bool quota = error.value() == EDQUOT && (error.category() == std::generic_category() ||
                                                 error.category() == std::system_category());
  if (error == std::errc::no_space_on_device || quota) return "too little free room in the folder for the tag's rewrite";
  if (error) return error.message();
  return "the file could not be read or written";
}

// Runs one tag write: its cause when it failed, nothing when the tag was written.
template <typename Write>
std::optional<std::error_code> TagWriteFailure(Write&& write) {
  std::error_code error;
  bool written = false;
  Platform::PassOver([&] { written = write(error); });
  if (written) return std::nullopt;
  return error;
}

// The first cause, and which of the two tags the song did get.
std::optional<std::string> TagsFailure(const std::optional<std::error_code>& v1,
                                       const std::optional<std::error_code>& v2) {
  if (!v1 && !v2) return std::nullopt;
  const char* which = !v1   ? " (ID3v1 written, ID3v2 not)"
                      : !v2 ? " (ID3v2 written, ID3v1 not)"
                            : " (neither ID3v1 nor ID3v2 written)";
  return TagFailure(v1 ? *v1 : *v2) + which;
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
  std::optional<std::error_code> v1Failure;
  std::optional<std::error_code> v2Failure;
  // A tag that grows copies the whole song, seconds on a slow disk: the window keeps
  // painting and taking its clicks meanwhile. Each write is atomic, so a window closed
  // meanwhile leaves the song whole.
  Platform::RunBesideEvents(view.events, kTagEventsGap, [&] {
    v1Failure = TagWriteFailure([&](std::error_code& e) { return mdlID3::WriteID3v1Tag(path, tag, true, e); });
    // ID3v1 keeps 30 bytes of a title and 28 of the comment; players that read ID3v2 get
    // them whole. Everything else the song's own ID3v2 tag holds is kept.
    v2Failure = TagWriteFailure([&](std::error_code& e) { return PutLeadingTag(path, tag, e); });
    Platform::PassOver([&] { mdlID3::GetMP3Info(path, info); });
  });
  return TagsFailure(v1Failure, v2Failure);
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
