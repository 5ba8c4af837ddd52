#include "download/download_command.h"

#include <exception>

#include "download/locator.h"
#include "download/server_dirs.h"
#include "download/transfer.h"

namespace modMain {
namespace {

CommandEnd DownloadSong(const CommandView& command, TransferState& Transfer,
                        const DownloadRequest& request) {
  const Platform::WorkflowView& view = command.stages;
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

  if (command.transferStarting) command.transferStarting();

  if (modMain::RunTransfer(view, Transfer, found.Mp3Address, fileName, request.DecimalPoint) !=
      modMain::TransferEnd::Saved) {
    // No song: nothing to tag, report or start. A Cancel before the first byte has already
    // restored the controls; the speed sample and the ID3 option are freed here.
    if (command.ended) command.ended();
    return CommandEnd::NoSong;
  }
  // Closed meanwhile: the file keeps what arrived; nothing more is shown or started.
  if (view.Closing()) return CommandEnd::Closed;

  modMain::TagAndReport(view, fileName + ".mp3", command.songTags ? command.songTags() : SongTags{});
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
