#pragma once
// Module CommonDlg: the save prompt. The caller writes the filter, flags, title and start
// folder into the module's record OFN and calls ShowSaveDialog, which shows the standard
// Save As dialog (the toolkit's own, the same on every desktop) centred on the owner window
// or on the screen, and returns the chosen folder and file name. OFN keeps its settings and
// the dialog's outputs between calls.
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace CommonDlg {

// Flags, with their values on the system the program was first written for.
inline constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x00000002;  // ask before replacing a file
inline constexpr std::uint32_t OFN_HIDEREADONLY = 0x00000004;     // no read-only check box
inline constexpr std::uint32_t OFN_NOCHANGEDIR = 0x00000008;      // keep the current folder
inline constexpr std::uint32_t OFN_EXPLORER = 0x00080000;         // the current dialog style
inline constexpr std::uint32_t OFN_LONGNAMES = 0x00200000;        // long file names

// What Flags 0 stands for: the usual dialog, asking before it replaces a file.
inline constexpr std::uint32_t kDefaultSaveFlags =
    OFN_LONGNAMES | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

// The size of the two buffers that receive the chosen path and name, terminator included.
inline constexpr std::int32_t kNameBufferSize = 2048;

// One entry of the dialog's type list: a description ("MPEG 3 Files (*.MP3)") and the
// patterns it shows ("*.mp3", several separated by ";").
struct FileFilter {
  std::string Description;
  std::string Pattern;
};

// The dialog's settings and, after a call, its outputs. Texts are UTF-8; offsets count bytes.
struct OPENFILENAME {
  QPointer<QWidget> hwndOwner;          // set by ShowSaveDialog
  std::vector<FileFilter> lpstrFilter;  // empty: every file
  std::int32_t nFilterIndex = 0;        // 1-based entry shown first (0: the first); after a
                                        // confirmed dialog, the entry that was selected
  std::string lpstrFile;                // path, NUL, then the rest of the buffer as it was
  std::int32_t nMaxFile = 0;
  std::string lpstrFileTitle;           // bare name, NUL, then the rest of the buffer
  std::int32_t nMaxFileTitle = 0;
  std::string lpstrInitialDir;          // empty: the dialog's own default folder
  std::string lpstrTitle;               // empty: the dialog's own title
  std::uint32_t Flags = 0;              // 0: kDefaultSaveFlags, written back at the call
  // The file the caller will write for a chosen path (the path with an extension added, say);
  // unbound, the chosen path itself. With OFN_OVERWRITEPROMPT the dialog asks before that
  // file is replaced, not before the chosen name is.
  std::function<std::string(const std::string& chosenPath)> FileToWrite;
  std::int32_t nFileOffset = 0;         // where the name starts in lpstrFile
  std::int32_t nFileExtension = 0;      // where the extension starts in lpstrFile (after the
                                        // dot; the terminator when there is none; 0 when the
                                        // name ends in a dot)
};

extern OPENFILENAME OFN;

struct SaveDialogResult {
  std::int16_t Count = 0;              // 1 when a file was chosen
  std::vector<std::string> FileNames;  // chosen: {"", bare name}; cancelled: no elements
  std::string Directory;               // the chosen file's folder with its final "/"
  bool Cancelled = true;
};

// Shows the modal Save As dialog over `owner` with the settings in OFN and centres it, at its
// first activation, on `owner` (CenterOnOwner) or on the primary screen. A confirmed dialog
// makes the chosen folder the process's current folder (unless OFN_NOCHANGEDIR), since the
// caller opens the file by its bare name; the name comes back as typed, with no extension
// added. Cancelling, closing the dialog, a path too long for the buffers and a folder that
// cannot be made current all give the cancelled result.
SaveDialogResult ShowSaveDialog(QWidget* owner, bool CenterOnOwner);

}  // namespace CommonDlg
