// What assistive programs read of the window beyond each control's own caption. A screen
// reader meets the window as a tree of named objects, not as a picture: a caption that only
// sits to the left of a figure, or a picture that only shows how far a transfer has come,
// says nothing to it unless the window ties or names it here.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "window/frmMain.h"
#include "window/url_text_box.h"

void frmMain::NameControls() {
  // The text boxes' captions are the titles of the frames they sit in, which no screen reader
  // ties to them: each box takes its frame's caption as its name ("Search: " gives "Search").
  const auto frameCaption = [](const QGroupBox* frame) {
    QString caption = frame->title().trimmed();
    if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    return caption.trimmed();
  };
  txtBusca->setAccessibleName(frameCaption(Frame1));
  txtURL->setAccessibleName(frameCaption(fr1));

  // Each figure of the information frame is labelled by the caption to its left (the
  // "labelled by" relation), so that "0 Kb." is read as what it is. The captions carry no
  // access key, so the buddies change nothing for the keyboard.
  lblInfo1->setBuddy(lblDescargado);
  lblInfo2->setBuddy(lblTamanyo);
  lblInfo3->setBuddy(lblStatus);

  // A frame without a name of its own takes the title of the frame it sits in, and the
  // progress frame sits in the address frame: it would be read as "Zorla URL" while it
  // shows the progress and covers the address box.
  frBarra->setAccessibleName(frBarra->title());

  imgLogo->setAccessibleName(QStringLiteral("Zorla Rip logo"));
  imgProgress->setAccessibleName(QStringLiteral("Download progress"));
  DescribeProgress("0%");
}

void frmMain::DescribeProgress(const std::string& percent) {
  // Setting the description sends its change event, which a screen reader following the
  // picture reads out; an unchanged share sends nothing.
  const QString text = QString::fromStdString(percent);
  if (imgProgress->accessibleDescription() != text) imgProgress->setAccessibleDescription(text);
}
