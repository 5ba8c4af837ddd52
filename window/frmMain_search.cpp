// The window's handlers apart from the download: the search box and its button, the status
// reset after a search, the web-site link and menu item, and the About box.
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <exception>
#include <string>

#include "net/internet_file.h"
#include "platform/pass_over.h"
#include "platform_ui/msgbox.h"
#include "window/frmMain.h"
#include "window/link_label.h"

namespace {

constexpr int kSpace = 32;
constexpr int kSwallowedKey = 1;  // a control character the box does not insert

// The message that answers the search box's whole text, or nullptr.
const char* FixedTextReply(const QString& text) {
  static const struct {
    const char* text;
    const char* reply;
  } kReplies[] = {
      {"15/08/02", "...nunca volverá..."},
      {"flymetothemoon", "Mr. X está al acecho!"},
      {"noise%20doctors%20gravedad", "Me hacias volar con o sin gravedad :D"},
  };
  for (const auto& row : kReplies) {
    if (text == QString::fromUtf8(row.text)) return row.reply;
  }
  return nullptr;
}

// `page` under the program's web site.
std::string UnderWebsite(const std::string& website, const std::string& page) {
  return website.empty() || website.back() == '/' ? website + page : website + "/" + page;
}

// The team's mailbox at the web site's domain.
std::string TeamMailbox(const std::string& website) {
  const std::size_t scheme = website.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  std::string host = website.substr(start, website.find_first_of("/:?#", start) - start);
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  return "team@" + host;
}

std::string AboutText(const std::string& website) {
  const std::string lines[] = {
      "About Zorla Rip v.1.0:",
      "",
      "Zorla Rip is a file ripper for the Zorla music site that saves its songs to your disk as MP3 "
      "files. Thanks to the Zorla Rip team and everyone at its forum (" +
          UnderWebsite(website, "forum/") + ") for their support.",
      "",
      "First version released on: 08/23/2006",
      "Last Update: 11/18/2006",
      "ID3 tagging module: written by the Zorla Rip team (" + UnderWebsite(website, "id3/") + ")",
      "E-mail contact: " + TeamMailbox(website) +
          " (please put the word Zorla in the subject, or your message will be deleted)",
      "Beta testing by: the Zorla Rip team, the members of the Zorla forum",
      "",
      "Thanks to you too ;)",
  };
  std::string text;
  for (const std::string& line : lines) {
    if (&line != &lines[0]) text += "\r\n";
    text += line;
  }
  return text;
}

// Turns the search box's key presses into handler calls. The box is kept apart from the
// form: while the form is taken down its controls still send events through here, and only
// key presses reach the form.
class SearchEvents : public QObject {
 public:
  explicit SearchEvents(frmMain& form) : QObject(&form), form_(form), box_(form.txtBusca) {
    box_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == box_ && event->type() == QEvent::KeyPress) return KeyPress(*static_cast<QKeyEvent*>(event));
    return false;
  }

 private:
  // True when the handler took the key away from the box.
  bool KeyPress(const QKeyEvent& key) {
    const QString typed = key.text();
    if (typed.size() != 1) return false;
    const int code = typed.at(0).unicode();
    int keyAscii = code;
    form_.txtBusca_KeyPress(keyAscii);
    return keyAscii != code;
  }

  frmMain& form_;
  QLineEdit* const box_;
};

}  // namespace

void frmMain::ConnectSearchHandlers() {
  new SearchEvents(*this);
  // A click on the link and its action in a screen reader alike.
  connect(lblWeb, &WindowParts::LinkLabel::clicked, this, &frmMain::lblWeb_Click);
  connect(cmdBusca, &QPushButton::clicked, this, &frmMain::cmdBusca_Click);
  connect(txtBusca, &QLineEdit::textChanged, this, &frmMain::txtBusca_Change);
  connect(tmrBusca, &QTimer::timeout, this, &frmMain::tmrBusca_Timer);
  connect(mnuVisitWeb, &QAction::triggered, this, &frmMain::mnuVisitWeb_Click);
  connect(mnuAbout, &QAction::triggered, this, &frmMain::mnuAbout_Click);
}

void frmMain::cmdBusca_Click() {
  Platform::PassOver([&] { lblStatus->setText(QStringLiteral("Searching at Zorla...")); });
  // A search while the timer runs starts the 5 seconds again, so the status line keeps
  // its text for 5 seconds after the latest search.
  Platform::PassOver([&] { tmrBusca->start(); });
  // The search text is the user's own words and goes to the browser as typed.
  Platform::PassOver([&] { modInternetFile::OpenInBrowser(SiteUrl() + "search.php?q=" + txtBusca->text().toStdString(), View()); });
}

void frmMain::tmrBusca_Timer() {
  Platform::PassOver([&] { lblStatus->setText(QStringLiteral("None")); });
  Platform::PassOver([&] { tmrBusca->stop(); });
}

void frmMain::txtBusca_KeyPress(int& keyAscii) {
  if (keyAscii != kSpace) return;
  // The new text is checked against the fixed texts (txtBusca_Change) before the key is
  // swallowed and the caret moved.
  Platform::PassOver([&] { txtBusca->setText(txtBusca->text() + QStringLiteral("%20")); });
  keyAscii = kSwallowedKey;
  Platform::PassOver([&] { txtBusca->setCursorPosition(static_cast<int>(txtBusca->text().size())); });
}

void frmMain::txtBusca_Change() {
  Platform::PassOver([&] {
    if (const char* reply = FixedTextReply(txtBusca->text()))
      Platform::ShowMessage(this, reply, Platform::MsgIcon::Information, Platform::kAppTitle);
  });
}

void frmMain::lblWeb_Click() {
  Platform::PassOver([&] { modInternetFile::OpenInBrowser(WebsiteUrl(), View()); });
}

void frmMain::mnuVisitWeb_Click() { lblWeb_Click(); }

void frmMain::mnuAbout_Click() {
  Platform::PassOver([&] {
    Platform::ShowMessage(this, AboutText(WebsiteUrl()), Platform::MsgIcon::Information, Platform::kAppTitle);
  });
}
