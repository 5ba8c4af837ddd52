#include "download/download_command.h"

#include <unistd.h>

#include <algorithm>
#include <exception>

#include "download/download_error.h"
#include "download/locator.h"
#include "download/part_file.h"
#include "download/resume.h"
#include "download/server_dirs.h"
#include "download/transfer.h"
#include "net/internet_file.h"

namespace modMain {
namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// What a failure leaves of the file the part was to replace.
std::string OldFileStays(const std::string& finalPath, bool existed) {
  return existed ? "; " + Quoted(finalPath) + " stays as it was" : std::string();
}

std::string ToContinue(const DownloadRequest& request, const std::string& when) {
  return request.ContinuesParts ? ", to be continued " + when : std::string();
}

// A write that failed leaves the part with what fitted; a part that holds nothing is of no
// use and goes.
std::string PartAfterWriteError(const std::string& partPath, const DownloadRequest& request) {
  const std::int64_t bytes = FileBytes(partPath);
  if (bytes <= 0) {
    if (bytes == 0) ::unlink(partPath.c_str());
    return "nothing of the song was kept";
  }
  return Quoted(partPath) + " keeps the " + std::to_string(bytes) + " bytes written" +
         ToContinue(request, "once there is room");
}

// The song goes to its part and replaces `finalPath` only once whole. Returns how the
// command ends when it ends here; nothing when the song has its final name.
std::optional<CommandEnd> TransferThroughPart(const CommandView& command, TransferState& Transfer,
                                              const DownloadRequest& request, const std::string& mp3Address,
                                              const std::string& finalPath) {
  const modInternetFile::WorkflowView& view = command.stages;
  const std::string partPath = PartPath(finalPath);
  const bool existed = FileBytes(finalPath) >= 0 || ::access(finalPath.c_str(), F_OK) == 0;
  PartResume resume;
  if (request.ContinuesParts && !request.StartsOver) {
    resume.Validator = PartValidator(partPath);
    // A part without the validator of its version cannot be told apart from another one.
    if (!resume.Validator.empty()) resume.Offset = std::max<std::int64_t>(FileBytes(partPath), 0);
  }
  PartEnd end = PartEnd::NoConnection;
  try {
    end = RunPartTransfer(view, Transfer, mp3Address, partPath, request.DecimalPoint, resume);
  } catch (const WriteError& error) {
    throw DownloadError(std::string(error.what()) + "; " + PartAfterWriteError(partPath, request) +
                        OldFileStays(finalPath, existed));
  } catch (const DownloadError& error) {
    const bool kept = FileBytes(partPath) > 0;
    throw DownloadError(std::string(error.what()) + (kept ? ToContinue(request, "by running again") : "") +
                        OldFileStays(finalPath, existed));
  }
  if (end == PartEnd::NoConnection || end == PartEnd::Cancelled) {
    if (command.ended) command.ended();
    return CommandEnd::NoSong;
  }
  if (end == PartEnd::Cut) {
    // Closed meanwhile: the part keeps what arrived; nothing more is shown.
    if (view.Closing()) return CommandEnd::Closed;
    view.Message("Error: the download was cancelled; " + Quoted(partPath) + " keeps the " +
                     std::to_string(static_cast<std::int64_t>(Transfer.dblDone)) + " bytes that arrived" +
                     ToContinue(request, "by running again") + OldFileStays(finalPath, existed),
                 Platform::MsgIcon::Error);
    if (command.cancelOperation) command.cancelOperation();
    view.Status("None");
    if (command.ended) command.ended();
    return CommandEnd::PartKept;
  }
  CommitPart(partPath, finalPath);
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
  const bool throughPart = command.throughPart && command.throughPart(finalPath);
  if (command.transferStarting) command.transferStarting();

  if (throughPart) {
    if (const auto end = TransferThroughPart(command, Transfer, request, found.Mp3Address, finalPath)) return *end;
  } else {
    if (modMain::RunTransfer(view, Transfer, found.Mp3Address, fileName, request.DecimalPoint) !=
        modMain::TransferEnd::Saved) {
      // No song: nothing to tag, report or start. A Cancel before the first byte has already
      // restored the controls; the speed sample and the ID3 option are freed here.
      if (command.ended) command.ended();
      return CommandEnd::NoSong;
    }
  }
  // Closed meanwhile: the file keeps what arrived; nothing more is shown or started.
  if (view.Closing()) return CommandEnd::Closed;

  mdlID3::MP3Info info;
  const std::optional<std::string> tagFailure =
      modMain::WriteSongTags(view, fileName + ".mp3", command.songTags ? command.songTags() : SongTags{}, info);
  // The song is on the disk before anything says it is saved. After the tags: a tag that
  // moved the audio has left a flushed copy in the song's place, so this costs nothing then,
  // and only a song the tags left alone is written out here.
  if (!throughPart) FlushSaved(finalPath);
  modMain::ReportSaved(view, fileName + ".mp3", info, tagFailure);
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
