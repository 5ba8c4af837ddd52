#pragma once
// The last stage of a download: tag the saved file, tell the user what it holds, and open it
// with the desktop's MP3 player when asked.
#include <chrono>
#include <optional>
#include <string>

#include "id3/id3.h"
#include "net/workflow_view.h"

namespace modMain {

// What the tags of a saved song say. Title and artist are written only with the ID3 option.
struct SongTags {
  bool WithID3 = true;
  std::string Title;       // UTF-8
  std::string Artist;      // UTF-8
  std::string WebsiteUrl;  // the program's own web site, advertised in the comment
};

// The report's eleven lines, joined by CR LF, for the file at `path` as `info` describes it.
std::string ReportText(const std::string& path, const mdlID3::MP3Info& info);

// How long the window waits at most between two runs of its events while the song is tagged.
inline constexpr std::chrono::milliseconds kTagEventsGap{10};

// Writes the ID3v1 tag (title, artist and comment only) into the file at `path` (relative to
// the current folder), puts the same three into the song's ID3v2 tag (which keeps long titles
// whole and every other frame the song came with), reads its audio properties and shows the
// report through view.report (view.message when that is unbound), unless the window has
// been closed meanwhile. The tag writes and the reading run beside view.Events, at least
// every kTagEventsGap (Platform::RunBesideEvents). Every step stands alone: a failing step
// is passed over and the report shows what could be read. A tag that could not be written is no success: the report gains
// a line that says so and why, and the reason is returned (nothing when both tags were
// written). Nothing is thrown.
std::optional<std::string> TagAndReport(const modInternetFile::WorkflowView& view, const std::string& path,
                                        const SongTags& tags);

// TagAndReport's two halves, for a caller that has more to do between them: the tag writes
// and the reading of the properties into `info` (returning why a tag could not be written),
// and the report.
std::optional<std::string> WriteSongTags(const modInternetFile::WorkflowView& view, const std::string& path,
                                         const SongTags& tags, mdlID3::MP3Info& info);
// `note`, when not empty, is one more line of the report (a song saved incomplete).
void ReportSaved(const modInternetFile::WorkflowView& view, const std::string& path, const mdlID3::MP3Info& info,
                 const std::optional<std::string>& tagFailure, const std::string& note = {});

// The channel mode as the report writes it ("joint stereo").
std::string ChannelModeText(const mdlID3::MP3Info& info);

// The report's line for a tag that could not be written.
std::string TagNotWrittenLine(const std::string& why);

// Opens the saved song (the chosen name followed by ".mp3") with the desktop's MP3 player.
// When the desktop names no program for MP3 files, or none could be started, the status line
// says kNoPlayer (the last fallback may still find one: it reports only to standard error).
// view.Events runs while the start is waited for.
inline constexpr const char* kNoPlayer = "No program is set to open MP3 files";
void LaunchSaved(const modInternetFile::WorkflowView& view, const std::string& fileName);

}  // namespace modMain
