#pragma once
// Fetches one song descriptor of the Zorla site and cuts the MP3 address (and, with the ID3
// option ticked, the artist and title) out of it.
#include <string>

class frmMain;

namespace modInternetFile {

// Returns the MP3 address found in the descriptor at `address`, or empty text. With
// form.chkID3 ticked, a successful cut replaces the text of form.txtArtista / txtTitulo.
// Every step stands alone: a failing step is passed over and leaves its target unchanged;
// nothing is thrown. Progress is shown in form.lblStatus.
std::string GetSongInfo(frmMain& form, std::string address);

}  // namespace modInternetFile
