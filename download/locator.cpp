#include "download/locator.h"

#include <QLabel>

#include "download/server_dirs.h"
#include "net/song_info.h"
#include "platform/ansi.h"
#include "platform/events.h"
#include "platform/msgbox.h"
#include "window/frmMain.h"
#include "window/url_text_box.h"

namespace modMain {

std::string SongIdOf(const std::string& address) {
  const auto equals = address.find('=');
  return equals == std::string::npos ? address : address.substr(equals + 1);
}

std::string LocateSong(frmMain& form) {
  form.lblStatus->setText(QStringLiteral("Getting MP3 ID..."));
  const std::string songId = SongIdOf(Platform::QStringToAnsi(form.txtURL->toPlainText()));
  LoadServerDirs(&form);

  const std::size_t count = ServerDirs.size() - 1;
  if (count == 0) throw DownloadError("'dirs.dat' lists no server directories");

  // A window closed while the events ran ends the search quietly: nothing may be shown or
  // asked for once the user has closed the program.
  const bool wasShown = form.isVisible();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string address = form.SiteUrl() + ServerDirs[i] + "secm" + songId + ".xml";
    const std::string mp3Address = modInternetFile::GetSongInfo(form, address);
    Platform::DoEvents();
    if (wasShown && !form.isVisible()) return std::string();
    if (!mp3Address.empty()) return mp3Address;
    form.lblStatus->setText(QStringLiteral("Trying other server..."));
  }

  Platform::ShowMessage(&form, "Sorry, invalid URL or new server not supported :(",
                        Platform::MsgIcon::Error, Platform::kBoxTitle);
  form.lblStatus->setText(QStringLiteral("None"));
  return std::string();
}

}  // namespace modMain
