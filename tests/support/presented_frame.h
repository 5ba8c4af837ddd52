#pragma once
// Runs an action on a window once the window system has presented its latest frame.
//
// Qt 6.4's Wayland client takes each frame callback of a window on a thread of its own and
// destroys it there, unsynchronised with the window's own thread, which destroys a
// callback still outstanding when the window is hidden or deleted: a window closed while
// the compositor answers its frame callback has that callback destroyed twice
// (wl_proxy_unref: "proxy->refcount > 0" failed), or is deleted under the thread that holds
// its lock ("QMutex: destroying locked mutex", then a crash). A person closes a box long
// after its frame was shown; a test closes it within milliseconds of its first frame. Qt
// delivers a window's update request only when no frame callback is outstanding, so a test
// that closes a window from inside that delivery closes it when no callback is left to
// race.
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace TestSupport {

class AfterPresentedFrame : public QObject {
 public:
  // `action` runs at the window's next update request, which it asks for now, or at once
  // when the window has gone.
  AfterPresentedFrame(QWindow* window, std::function<void()> action)
      : window_(window), action_(std::move(action)) {
    timer_.start();
    if (window_ == nullptr) {
      Run();
      return;
    }
    window_->installEventFilter(this);
    window_->requestUpdate();
  }
  AfterPresentedFrame(const AfterPresentedFrame&) = delete;
  AfterPresentedFrame& operator=(const AfterPresentedFrame&) = delete;
  ~AfterPresentedFrame() override {
    if (window_ != nullptr) window_->removeEventFilter(this);
  }

  bool Done() const { return done_; }
  // A window system that answers no frame callback (the compositor's repaint stopped) never
  // delivers the request; the action then runs after `limitMs`, so that a test still ends.
  void RunIfOverdue(qint64 limitMs = 5000) {
    if (!done_ && timer_.elapsed() > limitMs) Run();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (done_ || watched != window_ || event->type() != QEvent::UpdateRequest) return false;
    Run();
    return true;  // the window may be gone or hidden: nothing of it is left to paint
  }

 private:
  void Run() {
    done_ = true;
    action_();
  }

  QPointer<QWindow> window_;
  std::function<void()> action_;
  QElapsedTimer timer_;
  bool done_ = false;
};

}  // namespace TestSupport
