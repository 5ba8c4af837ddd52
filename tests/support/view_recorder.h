#pragma once
// A workflow view that records what a stage told it: every status text in order, every
// message (with the status shown at that moment), every progress display, and how often the
// stage let events run. `onEvents` runs at each of those moments (to press Cancel at a chosen
// block, say); `closed` plays a window the user has closed.
#include <functional>
#include <string>
#include <vector>

#include "net/workflow_view.h"

namespace TestSupport {

struct SeenMessage {
  std::string text;
  Platform::MsgIcon icon = Platform::MsgIcon::Information;
  std::string title;
  std::string statusThen;
};

class ViewRecorder {
 public:
  ViewRecorder() = default;
  ViewRecorder(const ViewRecorder&) = delete;
  ViewRecorder& operator=(const ViewRecorder&) = delete;

  modInternetFile::WorkflowView View() {
    modInternetFile::WorkflowView view;
    view.status = [this](const std::string& text) { statuses.push_back(text); };
    view.message = [this](const std::string& text, Platform::MsgIcon icon, const std::string& title) {
      messages.push_back({text, icon, title, Status()});
    };
    view.events = [this] {
      ++eventRuns;
      if (onEvents) onEvents();
    };
    view.progress = [this](const modInternetFile::TransferDisplay& display) { displays.push_back(display); };
    view.closing = [this] { return closed; };
    if (onEndProgram) view.endProgram = [this] { onEndProgram(); };
    return view;
  }

  // The status texts in order, repeats in a row merged; `skip` drops one text first.
  std::vector<std::string> Seen(const std::string& skip = std::string()) const {
    std::vector<std::string> seen;
    for (const std::string& text : statuses) {
      if (text == skip) continue;
      if (seen.empty() || seen.back() != text) seen.push_back(text);
    }
    return seen;
  }
  std::size_t CountOf(const std::string& text) const {
    std::size_t n = 0;
    for (const std::string& seen : Seen()) n += seen == text ? 1 : 0;
    return n;
  }
  std::string Status() const { return statuses.empty() ? std::string() : statuses.back(); }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : messages) texts.push_back(m.text);
    return texts;
  }

  std::vector<std::string> statuses;
  std::vector<SeenMessage> messages;
  std::vector<modInternetFile::TransferDisplay> displays;
  int eventRuns = 0;
  std::function<void()> onEvents;
  // Bound: what ends the program (dirs.dat gone) runs this instead.
  std::function<void()> onEndProgram;
  bool closed = false;
};

}  // namespace TestSupport
