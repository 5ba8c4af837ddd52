#pragma once
// What a workflow stage shows while it runs. The stages know nothing of the window: they
// report through these functions, which the window binds to its controls and tests bind to
// recorders. An unbound function does nothing (a stage may run with no one watching).

#include <cstdint>
#include <functional>
#include <string>

#include "id3/id3.h"
#include "platform/message.h"

namespace modInternetFile {

// The transfer's displays after a block, ready to be shown.
struct TransferDisplay {
  std::string Total;       // the total-size label
  std::string Downloaded;  // the downloaded label, with the speed
  std::string Status;      // the status label ("Downloading MP3... (70% completed)")
  std::string Percent;     // the share received as the status label writes it ("70%")
  double Share = 0;        // the share received in percent, as the status writes it; may pass 100
};

// Moments of the transfer at which the window's controls change.
enum class TransferStep {
  Connected,  // the song's address is open: Cancel becomes the way out
  Receiving,  // the first block is in: the speed is sampled, the ID3 option is fixed
  Finished,   // the response is over: the speed is no longer sampled
};

struct WorkflowView {
  std::function<void(const std::string& text)> status;
  std::function<void(const std::string& text, Platform::MsgIcon icon, const std::string& title)> message;
  // Lets waiting window events run (repaint, Cancel, Close, timers).
  std::function<void()> events;
  // The displays after a block, the status text among them.
  std::function<void(const TransferDisplay& display)> progress;
  std::function<void(TransferStep step)> transferStep;
  // True once the user has closed the window: a stage then ends quietly, showing nothing
  // more and asking nothing more.
  std::function<bool()> closing;
  // The completion report of the saved song at `path`, for a view that shows it in its own
  // form; unbound, the report is a message.
  std::function<void(const std::string& path, const mdlID3::MP3Info& info)> report;
  // Ends the program at once, without any window's close processing: dirs.dat, the
  // program's only data, has gone. Unbound, the process ends with a failure status; a view
  // that binds it (a test, a terminal batch) gets the stage's ProgramEnded afterwards.
  std::function<void()> endProgram;
  // Waits `seconds` before a broken download is continued, the events running meanwhile;
  // false when the user cancelled meanwhile. Unbound, the stage goes on at once.
  std::function<bool(std::int32_t seconds)> pause;

  void Status(const std::string& text) const {
    if (status) status(text);
  }
  void Message(const std::string& text, Platform::MsgIcon icon,
               const std::string& title = Platform::kAppTitle) const {
    if (message) message(text, icon, title);
  }
  void Events() const {
    if (events) events();
  }
  void Progress(const TransferDisplay& display) const {
    if (progress) progress(display);
  }
  void Step(TransferStep step) const {
    if (transferStep) transferStep(step);
  }
  bool Closing() const { return closing && closing(); }
  bool Pause(std::int32_t seconds) const { return !pause || pause(seconds); }
};

}  // namespace modInternetFile
