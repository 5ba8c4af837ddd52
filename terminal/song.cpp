#include "terminal/song.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "download/download_command.h"
#include "download/download_error.h"
#include "download/progress.h"
#include "id3/id3.h"
#include "platform/inet.h"
#include "terminal/song_file_name.h"

namespace modTerminal {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSpeedInterval = std::chrono::seconds(1);
// How often a pause looks for Ctrl-C.
constexpr auto kPauseSlice = std::chrono::milliseconds(50);

// The report's figures in one line: the path, the length, the bit rate, the frequency and
// the channel mode, in the words of the window's report.
std::string ReportLine(const std::string& path, const mdlID3::MP3Info& info) {
  char length[32];
  std::snprintf(length, sizeof length, "%d:%02d min.", static_cast<int>(info.Length / 60),
                static_cast<int>(info.Length % 60));
  return path + ": " + length + ", " + std::to_string(info.Bitrate) + " Kbit/sec " +
         (info.VBR ? "VBR" : "CBR") + ", " + std::to_string(info.Frequency) + " Hz, " +
         modMain::ChannelModeText(info);
}

// A message of the window as one line. The failed connection's cause follows it after a
// colon, as a terminal command names the cause of an error.
std::string OneLine(std::string text) {
  const std::string connection = "Error Trying Connection!\r\n";
  if (text.rfind(connection, 0) == 0) text.replace(connection.size() - 2, 2, ": ");
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "; ");
  return text;
}

bool Exists(const std::string& path) {
  std::error_code error;
  // A link counts as the file it stands for, a broken one too: it would be written through.
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

class SongRun {
 public:
  SongRun(const std::string& address, const SongSettings& settings, Console& console,
          const InterruptWatch& interrupt)
      : address_(address), settings_(settings), console_(console), interrupt_(interrupt),
        shown_(address) {}

  SongEnd Run() {
    // While a call waits on the network, Ctrl-C and the speed sample are seen all the same.
    const Platform::InternetWaitHookOwner hook([this] { Pump(); });
    // The window hands the command its address in the program's code page; so does this.
    modMain::DownloadRequest request{settings_.SiteUrl, mdlID3::Utf8ToAnsi(address_), settings_.WithID3,
                                     settings_.DecimalPoint};
    request.ContinuesParts = true;
    request.StartsOver = settings_.NoContinue;
    request.Retries = settings_.Retries;
    const modMain::CommandEnd end = modMain::RunDownloadCommand(View(), transfer_, request);
    console_.ClearProgress();
    if (end == modMain::CommandEnd::ProgramEnded) return SongEnd::ProgramEnded;
    if (end == modMain::CommandEnd::Saved) return tagMissing_ ? SongEnd::Failed : SongEnd::Saved;
    if (!stopped_) return SongEnd::Failed;
    // The error path and the part kept have been said; otherwise the song simply did not come.
    if (end != modMain::CommandEnd::Failed && end != modMain::CommandEnd::PartKept) {
      // A part of an earlier run that got no further stays as it was. Whether a new run can
      // continue it depends on the validator it kept, which this run never read: no promise.
      Say(!part_.empty() && Exists(part_) ? "interrupted; '" + part_ + "' stays as it was"
                                          : std::string("interrupted; nothing saved"));
    }
    return SongEnd::Interrupted;
  }

 private:
  // What the window's event loop does while a stage runs: the cancel button, the speed timer
  // and the repaint.
  void Pump() {
    if (interrupt_.Interrupted() && !stopped_) {
      stopped_ = true;
      if (connected_) {
        transfer_.CloseHandles();  // as Cancel: the part keeps what arrived
      } else {
        Platform::InternetCloseAllHandles();  // still locating: nothing to keep
      }
    }
    if (receiving_ && Clock::now() - lastSample_ >= kSpeedInterval) {
      modMain::SampleSpeed(transfer_);
      lastSample_ = Clock::now();
    }
    console_.RedrawIfDue();
  }

  // The pause before a broken download is continued: Ctrl-C ends it at once.
  bool Pause(std::int32_t seconds) {
    // The line that says why the run waits is read for the whole pause.
    console_.DrawNow();
    if (settings_.Pauses) {
      settings_.Pauses(seconds);
      Pump();
      return !stopped_;
    }
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!stopped_ && Clock::now() < end) {
      Pump();
      std::this_thread::sleep_for(kPauseSlice);
    }
    return !stopped_;
  }

  void Say(const std::string& text) { console_.Error("zorlarip-get: " + address_ + ": " + text); }

  modMain::CommandView View() {
    modMain::CommandView command;
    modInternetFile::WorkflowView& view = command.stages;
    view.status = [this](const std::string& text) {
      // The window's idle text: a terminal shows no line between songs.
      if (text != "None") console_.Progress(shown_ + ": " + text);
    };
    view.message = [this](const std::string& text, Platform::MsgIcon icon, const std::string&) {
      if (icon == Platform::MsgIcon::Error) {
        Say(OneLine(text));
      } else {
        console_.Line(OneLine(text));
      }
    };
    view.events = [this] { Pump(); };
    view.pause = [this](std::int32_t seconds) { return Pause(seconds); };
    view.progress = [this](const modInternetFile::TransferDisplay& display) {
      console_.Progress(display.Status + " | " + display.Downloaded + " of " + display.Total + " | " + shown_);
    };
    view.transferStep = [this](modInternetFile::TransferStep step) {
      switch (step) {
        case modInternetFile::TransferStep::Connected:
          connected_ = true;
          break;
        case modInternetFile::TransferStep::Receiving:
          receiving_ = true;
          lastSample_ = Clock::now();
          break;
        case modInternetFile::TransferStep::Finished:
          receiving_ = false;
          break;
      }
    };
    // Should dirs.dat go while the batch runs, the song that finds it missing ends the batch.
    view.endProgram = [] {};
    // Ctrl-C before the song's address is open ends the command as a closed window would.
    view.closing = [this] { return stopped_ && !connected_; };
    view.report = [this](const std::string& path, const mdlID3::MP3Info& info) {
      console_.Line(ReportLine(path, info));
    };
    // The song always goes to its part first: a broken download never costs the file the
    // user had, and a later run continues it.
    command.throughPart = [](const std::string&) { return true; };
    command.tagNotWritten = [this](const std::string& why) {
      tagMissing_ = true;
      Say("warning: the song is saved, but its ID3 tag could not be written: " + why);
    };
    command.songFound = [this](const modInternetFile::SongInfo& found) { found_ = found; };
    command.askFileName = [this](const modInternetFile::SongInfo&) -> std::optional<std::string> {
      return SaveName();
    };
    command.songTags = [this] {
      return modMain::SongTags{settings_.WithID3, found_.Title.value_or(""),
                               found_.Artist.value_or(""), settings_.WebsiteUrl};
    };
    command.cancelOperation = [this] { transfer_.CloseHandles(); };
    return command;
  }

  // Where the window would ask: the song's own name, in the chosen folder.
  std::string SaveName() {
    const std::string name = SongFileName(found_);
    if (name.empty()) {
      throw modMain::DownloadError("no file name can be made for the song at '" + found_.Mp3Address + "'");
    }
    const std::string path = settings_.Folder.empty() ? name : settings_.Folder + "/" + name;
    if (!settings_.Force && Exists(path + ".mp3")) {
      throw modMain::DownloadError("'" + path + ".mp3' exists already; --force replaces it");
    }
    shown_ = name + ".mp3";
    part_ = path + ".mp3.part";
    return path;
  }

  const std::string& address_;
  const SongSettings& settings_;
  Console& console_;
  const InterruptWatch& interrupt_;
  modMain::TransferState transfer_;
  modInternetFile::SongInfo found_;
  std::string shown_;  // the song as the progress line names it: its file's name, once known
  std::string part_;   // the song's part, once its name is known
  bool connected_ = false;
  bool receiving_ = false;
  bool stopped_ = false;     // Ctrl-C has been seen
  bool tagMissing_ = false;  // the song is saved without its tag
  Clock::time_point lastSample_;
};

}  // namespace

SongEnd GetSong(const std::string& address, const SongSettings& settings, Console& console,
                const InterruptWatch& interrupt) {
  return SongRun(address, settings, console, interrupt).Run();
}

}  // namespace modTerminal
