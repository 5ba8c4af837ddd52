#pragma once
// Times the window's job from the save prompt's answer (the file dialog goes) to the report
// (a message box appears), and the longest time the window goes without running its events
// in between: a zero-interval timer runs at every pass of the event loop, the transfer's
// block pacing, the tag write and the report's preparation included, and each run notes the
// time since the last one. The timer runs only between the two moments, so the modal
// dialogs around them do not spin. Where the longest gap began and ended is told by what
// `where` returned then (the status line, say).
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <QString>
#include <chrono>
#include <functional>

namespace Bench {

class JobClock : public QObject {
 public:
  using Clock = std::chrono::steady_clock;

  explicit JobClock(std::function<QString()> where) : where_(std::move(where)) {
    pass_.setInterval(0);
    QObject::connect(&pass_, &QTimer::timeout, [this] { Note(); });
    qApp->installEventFilter(this);
  }
  ~JobClock() override { qApp->removeEventFilter(this); }

  // Seconds from the answer to the report of the last job (negative when either was missed).
  double Seconds() const { return done_ ? std::chrono::duration<double>(end_ - start_).count() : -1; }
  // The longest gap of the last job, in milliseconds.
  double LongestGapMs() const { return std::chrono::duration<double, std::milli>(longest_).count(); }
  // What `where` said at the start and at the end of the longest gap.
  QString LongestGapFrom() const { return longestFrom_; }
  QString LongestGapTo() const { return longestTo_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && qobject_cast<QFileDialog*>(watched) != nullptr) {
      start_ = last_ = Clock::now();
      lastWhere_ = where_();
      longest_ = {};
      done_ = false;
      pass_.start();
    } else if (event->type() == QEvent::Show && pass_.isActive() && qobject_cast<QMessageBox*>(watched) != nullptr) {
      Note();
      end_ = last_;
      done_ = true;
      pass_.stop();
    }
    return false;
  }

 private:
  void Note() {
    const Clock::time_point now = Clock::now();
    const QString here = where_();
    if (now - last_ > longest_) {
      longest_ = now - last_;
      longestFrom_ = lastWhere_;
      longestTo_ = here;
    }
    last_ = now;
    lastWhere_ = here;
  }

  QTimer pass_;
  Clock::time_point start_, end_, last_;
  Clock::duration longest_{};
  std::function<QString()> where_;
  QString lastWhere_, longestFrom_, longestTo_;
  bool done_ = false;
};

}  // namespace Bench
