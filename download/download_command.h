#pragma once
// The download command: from a song page address to the saved, tagged and reported song.
// It strings the stages together and owns the one error path; whoever runs it (the window,
// the terminal command) shows and asks through a view of its own.
#include <functional>
#include <optional>
#include <string>

#include "download/completion_report.h"
#include "download/transfer.h"
#include "download/transfer_state.h"
#include "net/song_info.h"
#include "net/workflow_view.h"

namespace modMain {

// What the command shows and asks between its stages. An unbound function does nothing;
// an unbound askFileName gives no name, an unbound songTags the default tags.
struct CommandView {
  // What the stages show while they run.
  modInternetFile::WorkflowView stages;
  // The artist and title the locator cut (each present only when cut), to be kept where
  // songTags will read them.
  std::function<void(const modInternetFile::SongInfo& found)> songFound;
  // The save prompt: the file name without ".mp3", relative to the current folder, or
  // nothing when the user gave none.
  std::function<std::optional<std::string>(const modInternetFile::SongInfo& found)> askFileName;
  // Whether the song goes to "<finalPath>.part" first and takes `finalPath` only once it is
  // whole (or, with SavesCutSong, cut where no file was). Unbound: never.
  std::function<bool(const std::string& finalPath)> throughPart;
  // The transfer is about to start: its progress is shown from here on.
  std::function<void()> transferStarting;
  // The tags to write, read once the song is saved.
  std::function<SongTags()> songTags;
  // The saved song's ID3 tag could not be written; `why` says why where it can be known.
  // The report has said so too.
  std::function<void(const std::string& why)> tagNotWritten;
  // Whether the saved song is to be opened with the desktop's player, read after the report.
  std::function<bool()> launchWanted;
  // The cancel operation: closes the transfer's handles and shows the command as idle.
  std::function<void()> cancelOperation;
  // The command is over after a transfer: the speed is no longer sampled, the ID3 option
  // may change again, and no progress is shown.
  std::function<void()> ended;
};

// What the command is given at its start.
struct DownloadRequest {
  std::string SiteUrl;      // the Zorla site's root, ending in "/"
  std::string PageAddress;  // the song page address, in the program's code page
  bool WithID3 = true;      // the ID3 option as the song is located
  char DecimalPoint = '.';  // the user's decimal separator
  // A part left behind is continued by running again: this run continues the part it finds
  // (with a validator kept beside it), and the messages that keep one say so.
  bool ContinuesParts = false;
  // With ContinuesParts: a part found is not continued but started anew.
  bool StartsOver = false;
  // How a user continues a part, as the messages say it.
  std::string ContinuedBy = "by running again";
  // A Cancel after bytes arrived, where no file had the song's name, saves what arrived
  // under that name (tagged, reported as incomplete); otherwise the part keeps it.
  bool SavesCutSong = false;
  // How many times a broken download is continued by this run (0: never).
  std::int32_t Retries = kDefaultRetries;
};

// How the command ended.
enum class CommandEnd {
  Saved,         // the song is saved (all of it, or up to a Cancel), tagged and reported
  NotFound,      // no server directory knew the song; the user has been told
  NoFileName,    // the save prompt gave no name; the user has been told
  NoSong,        // no connection, or cancelled before the first byte: no file was touched
  PartKept,      // cancelled while the song went to a part: the part keeps what arrived, the
                 // final name is untouched, nothing was tagged or reported; the user has been
                 // told
  Failed,        // the error path: the user has been told "Error: " and the description
  Closed,        // the window was closed meanwhile: nothing more was shown
  ProgramEnded,  // dirs.dat is missing and the program has been told to end
};

// Runs the command for `request`. `state` is the transfer state the cancel operation and
// the speed sample share with it; the command prepares it. Throws nothing.
CommandEnd RunDownloadCommand(const CommandView& view, TransferState& state,
                              const DownloadRequest& request);

}  // namespace modMain
