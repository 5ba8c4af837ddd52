#pragma once
// Reads and closes the modal message boxes that code under test opens. While a
// ModalBoxCloser lives, a timer on the test's thread looks for the active modal widget; a
// QMessageBox is recorded (text, title, icon) and, once its frame has been presented
// (support/presented_frame.h), closed with its OK button (or its escape button, or done(0)). The timer keeps running inside the box's own event loop, so a
// handler that blocks in QMessageBox::exec() returns.
//
// Other modal widgets (a file dialog, say) are handed to `otherModal` when one is set, and
// left alone otherwise.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/presented_frame.h"

namespace TestSupport {

struct SeenBox {
  std::string text;
  std::string title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::TextFormat format = Qt::AutoText;
  const QWindow* transientParent = nullptr;  // the window the compositor places it over
};

class ModalBoxCloser {
 public:
  explicit ModalBoxCloser(int intervalMs = 5) {
    timer_.setInterval(intervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  ModalBoxCloser(const ModalBoxCloser&) = delete;
  ModalBoxCloser& operator=(const ModalBoxCloser&) = delete;
  ~ModalBoxCloser() { timer_.stop(); }

  const std::vector<SeenBox>& Boxes() const { return boxes_; }
  std::size_t Count() const { return boxes_.size(); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes_) texts.push_back(b.text);
    return texts;
  }

  // Called with every modal widget that is not a QMessageBox.
  std::function<void(QWidget*)> otherModal;
  // The answer to a box that asks (one without OK); NoButton: its escape button.
  QMessageBox::StandardButton questionAnswer = QMessageBox::NoButton;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      if (otherModal) otherModal(modal);
      return;
    }
    if (box == lastClosed_) {  // being answered, or answered and not gone yet
      if (answer_) answer_->RunIfOverdue();
      return;
    }
    boxes_.push_back({box->text().toStdString(), box->windowTitle().toStdString(), box->icon(), box->textFormat(),
                      box->windowHandle() != nullptr ? box->windowHandle()->transientParent() : nullptr});
    lastClosed_ = box;
    answer_ = std::make_unique<AfterPresentedFrame>(box->windowHandle(), [this, box = QPointer<QMessageBox>(box)] {
      if (box != nullptr) Answer(box.data());
    });
  }

  void Answer(QMessageBox* box) {
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else if (QAbstractButton* answer = box->button(questionAnswer); answer != nullptr) {
      answer->click();
    } else if (QAbstractButton* escape = box->escapeButton()) {
      escape->click();
    } else {
      box->done(0);
    }
  }

  QTimer timer_;
  std::vector<SeenBox> boxes_;
  QPointer<QMessageBox> lastClosed_;
  std::unique_ptr<AfterPresentedFrame> answer_;
};

}  // namespace TestSupport
