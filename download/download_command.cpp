#include "download/download_command.h"

#include <sys/stat.h>

#include <chrono>
#include <exception>

#include "download/download_error.h"
#include "download/locator.h"
#include "download/part_file.h"
#include "download/resume.h"
#include "download/server_dirs.h"
#include "download/transfer.h"
#include "net/internet_file.h"
#include "platform/beside_events.h"

namespace modMain {
namespace {

// How long the window waits at most between two runs of its events while the song is flushed.
constexpr std::chrono::milliseconds kCommitEventsGap{10};

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// What a failure leaves of the file the part was to replace.
std::string OldFileStays(const std::string& finalPath, bool existed) {
  return existed ? "; " + Quoted(finalPath) + " stays as it was" : std::string();
}

// What a later run makes of the part: it continues a part marked with the version it holds,
// and starts over otherwise.
std::string ToContinue(const DownloadRequest& request, const SongPart& part, const std::string& when) {
  if (!request.ContinuesParts) return {};
  if (part.Validator().empty()) return "; the site named no version of the song, so a new run starts over";
  return ", to be continued " + when;
}

// A write that failed leaves the part with what fitted.
std::string PartAfterWriteError(const SongPart& part, const DownloadRequest& request) {
  if (part.Size() <= 0) return "nothing of the song was kept";
  return Quoted(part.Path()) + " keeps the " + std::to_string(part.Size()) + " bytes written" +
         ToContinue(request, part, "once there is room");
}

// The song goes to its part and replaces `finalPath` only once whole, and only where
// `agreed` is the file the user agreed to replace. Returns how the command ends when it ends
// here; nothing when the song has its final name (`incomplete` then says so of a cut song).
std::optional<CommandEnd> TransferThroughPart(const CommandView& command, TransferState& Transfer,
                                              const DownloadRequest& request, const std::string& mp3Address,
                                              const std::string& finalPath, const std::optional<struct stat>& agreed,
                                              std::string& incomplete) {
  const modInternetFile::WorkflowView& view = command.stages;
  const bool existed = agreed.has_value();
  SongPart part = SongPart::Open(finalPath);
  PartResume resume;
  if (request.ContinuesParts && !request.StartsOver) {
    resume.Validator = part.Validator();
    // A part without the validator of its version cannot be told apart from another one.
    if (!resume.Validator.empty()) resume.Offset = part.Size();
  }
  PartEnd end = PartEnd::NoConnection;
  try {
    end = RunPartTransfer(view, Transfer, mp3Address, part, request.DecimalPoint, resume, request.Retries);
  } catch (const WriteError& error) {
    throw DownloadError(std::string(error.what()) + "; " + PartAfterWriteError(part, request) +
                        OldFileStays(finalPath, existed));
  } catch (const DownloadError& error) {
    const bool kept = part.Size() > 0;
    throw DownloadError(std::string(error.what()) + (kept ? ToContinue(request, part, request.ContinuedBy) : "") +
                        OldFileStays(finalPath, existed));
  }
  if (end == PartEnd::NoConnection || end == PartEnd::Cancelled) {
    if (command.ended) command.ended();
    return CommandEnd::NoSong;
  }
  if (end == PartEnd::Cut && request.SavesCutSong && !existed && !view.Closing()) {
    // What arrived takes the name no file had, and is tagged and reported for what it is.
    incomplete = "The song is incomplete (" + std::to_string(part.Size()) + " of " +
                 (Transfer.lngTotal > 0 ? std::to_string(Transfer.lngTotal) : std::string("an unknown number of")) +
                 " bytes)";
  } else if (end == PartEnd::Cut) {
    // Closed meanwhile: the part keeps what arrived; nothing more is shown.
    if (view.Closing()) return CommandEnd::Closed;
    view.Message("Error: the download was cancelled; " + Quoted(part.Path()) + " keeps the " +
                     std::to_string(part.Size()) + " bytes that arrived" +
                     ToContinue(request, part, request.ContinuedBy) + OldFileStays(finalPath, existed),
                 Platform::MsgIcon::Error);
    if (command.cancelOperation) command.cancelOperation();
    view.Status("None");
    if (command.ended) command.ended();
    return CommandEnd::PartKept;
  }
  // The flush waits for the whole song to reach the disk, a good part of a second for a large
  // one: the window keeps painting and taking its clicks meanwhile.
  Platform::RunBesideEvents(view.events, kCommitEventsGap, [&] { part.Commit(agreed); });
  return std::nullopt;
}

CommandEnd DownloadSong(const CommandView& command, TransferState& Transfer,
                        const DownloadRequest& request) {
  const modInternetFile::WorkflowView& view = command.stages;
  Transfer.Prepare();

  const modInternetFile::SongInfo found =
      modMain::LocateSong(view, request.SiteUrl, request.PageAddress, request.WithID3);
  if (command.songFound) command.songFound(found);
  if (view.Closing()) return CommandEnd::Closed;
  if (found.Mp3Address.empty()) return CommandEnd::NotFound;

  const std::optional<std::string> saveTo =
      command.askFileName ? command.askFileName(found) : std::nullopt;
  if (!saveTo) {
    view.Message("Error: You have to set a save path and name before download",
                 Platform::MsgIcon::Error);
    view.Status("None");
    return CommandEnd::NoFileName;
  }
  // The name is used relative to the current folder (the dialog has made the chosen folder
  // the current one).
  const std::string fileName = *saveTo;

  const std::string finalPath = modInternetFile::FixPath(fileName + ".mp3");
  // The prompt's "Yes" (or --force) agreed to replace the file the name leads to now, and
  // that file alone.
  const std::optional<struct stat> agreed = FileAt(finalPath);
  const bool throughPart = command.throughPart && command.throughPart(finalPath);
  std::string incomplete;
  if (command.transferStarting) command.transferStarting();

  if (throughPart) {
    if (const auto end =
            TransferThroughPart(command, Transfer, request, found.Mp3Address, finalPath, agreed, incomplete)) {
      return *end;
    }
  } else {
    if (modMain::RunTransfer(view, Transfer, found.Mp3Address, fileName, request.DecimalPoint) !=
        modMain::TransferEnd::Saved) {
      // No song: nothing to tag, report or start. A Cancel before the first byte has already
      // restored the controls; the speed sample and the ID3 option are freed here.
      if (command.ended) command.ended();
      return CommandEnd::NoSong;
    }
  }
  // Closed meanwhile: the file keeps what arrived; nothing more is shown or started. A part
  // that took its name was closed on while it was flushed, with the song whole: it is tagged
  // all the same, as a close while it is tagged lets the tags be finished.
  if (view.Closing() && !throughPart) return CommandEnd::Closed;

  mdlID3::MP3Info info;
  const std::optional<std::string> tagFailure =
      modMain::WriteSongTags(view, fileName + ".mp3", command.songTags ? command.songTags() : SongTags{}, info);
  // The song is on the disk before anything says it is saved. After the tags: a tag that
  // moved the audio has left a flushed copy in the song's place, so this costs nothing then,
  // and only a song the tags left alone is written out here.
  if (!throughPart) FlushSaved(finalPath);
  modMain::ReportSaved(view, fileName + ".mp3", info, tagFailure, incomplete);
  if (tagFailure && command.tagNotWritten) command.tagNotWritten(*tagFailure);
  // Closed while the song was tagged: nothing more is shown or started.
  if (view.Closing()) return CommandEnd::Closed;
  if (command.cancelOperation) command.cancelOperation();
  view.Status("None");
  // The launch option may change until now, so its state now is what the user wants.
  if (command.launchWanted && command.launchWanted()) modMain::LaunchSaved(view, fileName);
  if (command.ended) command.ended();
  return CommandEnd::Saved;
}

}  // namespace

CommandEnd RunDownloadCommand(const CommandView& command, TransferState& state,
                              const DownloadRequest& request) {
  try {
    return DownloadSong(command, state, request);
  } catch (const modMain::ProgramEnded&) {
    // dirs.dat is missing and the program has been told to end.
    return CommandEnd::ProgramEnded;
  } catch (const std::exception& error) {
    if (command.stages.Closing()) return CommandEnd::Closed;
    command.stages.Message(std::string("Error: ") + error.what(), Platform::MsgIcon::Error);
    if (command.cancelOperation) command.cancelOperation();
    if (command.ended) command.ended();
    return CommandEnd::Failed;
  }
}

}  // namespace modMain
