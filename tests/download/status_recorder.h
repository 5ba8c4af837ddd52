#pragma once
// Records what a status label shows each time pending window events run (the moments the
// user can see it), and what it showed whenever a message box came up.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

namespace TestSupport {

class StatusRecorder {
 public:
  explicit StatusRecorder(QLabel* label) : label_(label) {
    Poll();
    timer_.setInterval(0);  // due at every pass of the event loop
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  StatusRecorder(const StatusRecorder&) = delete;
  StatusRecorder& operator=(const StatusRecorder&) = delete;

  // Texts in the order seen, repeats in a row merged. `skip` drops one text first (for
  // progress texts whose number depends on how the body happens to arrive).
  std::vector<std::string> Seen(const std::string& skip = std::string()) const {
    std::vector<std::string> texts;
    for (const std::string& text : seen_) {
      if (text == skip) continue;
      if (texts.empty() || texts.back() != text) texts.push_back(text);
    }
    return texts;
  }
  std::size_t CountOf(const std::string& text) const {
    const auto texts = Seen();
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
  }
  // The label's text at the moment each message box appeared.
  const std::vector<std::string>& AtMessageBoxes() const { return atBoxes_; }

 private:
  void Poll() {
    const std::string now = label_->text().toStdString();
    if (seen_.empty() || seen_.back() != now) seen_.push_back(now);
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box != nullptr && box != lastBox_) {
      lastBox_ = box;
      atBoxes_.push_back(now);
    }
  }

  QLabel* label_;
  QTimer timer_;
  std::vector<std::string> seen_;
  std::vector<std::string> atBoxes_;
  QPointer<QMessageBox> lastBox_;
};

}  // namespace TestSupport
