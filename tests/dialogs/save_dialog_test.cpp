// The save prompt against the real (widget-based) file dialog, answered by the test helper.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dialogs/centering_hook.h"
#include "dialogs/save_dialog.h"
#include "support/display.h"
#include "support/modal_helper.h"
#include "support/save_dialog_filler.h"

namespace {

using CommonDlg::OFN;
using CommonDlg::SaveDialogResult;
using CommonDlg::ShowSaveDialog;

QString Canonical(const QString& folder) { return QDir(folder).canonicalPath(); }

// Places a shown window so that its frame (the rectangle the centring works on) is `frame`.
void PlaceFrame(QWidget& window, const QRect& frame) {
  const QSize margins = window.frameGeometry().size() - window.geometry().size();
  window.resize(frame.size() - margins);
  window.move(frame.topLeft());
  EXPECT_EQ(window.frameGeometry(), frame);
}

class SaveDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(elsewhere.isValid());
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    // What the download command writes before every prompt.
    OFN = {};
    OFN.lpstrFilter = {{"MPEG 3 Files (*.MP3)", "*.mp3"}, {"All Files (*.*)", "*.*"}};
    OFN.Flags = CommonDlg::OFN_HIDEREADONLY;
    OFN.lpstrTitle = "Show Save";
    OFN.lpstrInitialDir = Folder();
    owner.show();
    PlaceOwner(QRect(100, 50, 640, 480));
  }
  void TearDown() override { QDir::setCurrent(startFolder); }

  // Puts the owner's frame at `frame` and makes it the active window, as the main window is
  // when the download command opens the prompt.
  void PlaceOwner(const QRect& frame) {
    PlaceFrame(owner, frame);
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  }

  std::string Folder() const { return folder.path().toStdString(); }

  // The frame size of the dialog, from a prompt that is cancelled.
  QSize DialogSize() {
    filler.Cancel();
    ShowSaveDialog(&owner, true);
    EXPECT_EQ(filler.Dialogs().size(), 1u);
    return filler.Dialogs().empty() ? QSize() : filler.Dialogs().back().frame.size();
  }

  // The frame of the latest dialog as it was once active (centred).
  QRect Shown() const { return filler.Dialogs().empty() ? QRect() : filler.Dialogs().back().frame; }

  const QString startFolder = QDir::currentPath();
  QTemporaryDir folder;
  QTemporaryDir elsewhere;  // the current folder when a prompt opens
  QWidget owner;
  TestSupport::ModalBoxCloser closer;
  TestSupport::SaveDialogFiller filler{closer};
};

void ExpectCancelled(const SaveDialogResult& result) {
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(result.Count, 0);
  EXPECT_EQ(result.Directory, "");
  EXPECT_TRUE(result.FileNames.empty());
}

TEST_F(SaveDialog, CancelGivesTheEmptyResultAndTheDialogShowsTheRecord) {
  OFN.nFilterIndex = 2;
  filler.Cancel();

  ExpectCancelled(ShowSaveDialog(&owner, true));

  ASSERT_EQ(filler.Dialogs().size(), 1u);
  const TestSupport::SeenSaveDialog& seen = filler.Dialogs()[0];
  EXPECT_EQ(seen.title, "Show Save");
  EXPECT_EQ(seen.directory, Folder());
  EXPECT_EQ(seen.nameFilters, QStringList({"MPEG 3 Files (*.MP3) (*.mp3)", "All Files (*.*) (*.*)"}));
  EXPECT_EQ(seen.selectedNameFilter, "All Files (*.*)");  // as the dialog shows it
  EXPECT_TRUE(seen.saveMode);
  EXPECT_FALSE(seen.native);
  EXPECT_FALSE(seen.confirmsOverwrite);

  EXPECT_EQ(QDir::currentPath(), Canonical(elsewhere.path()));
  EXPECT_EQ(OFN.Flags, CommonDlg::OFN_HIDEREADONLY);
  EXPECT_EQ(OFN.lpstrFile, std::string(2047, ' ') + '\0');
  EXPECT_EQ(OFN.lpstrFileTitle, std::string(2048, ' '));
  EXPECT_EQ(OFN.nMaxFile, 2048);
  EXPECT_EQ(OFN.nMaxFileTitle, 2048);
  EXPECT_EQ(OFN.hwndOwner, &owner);
  EXPECT_EQ(seen.transientParent, owner.windowHandle());  // what a compositor places it over
  EXPECT_EQ(OFN.nFilterIndex, 2);
  // The filter goes at the dialog's activation, which a compositor without a seat never gives.
  if (TestSupport::WindowsActivate()) { EXPECT_FALSE(CommonDlg::CenteringFilterInstalled()); }
  EXPECT_EQ(closer.Count(), 0u);
}

constexpr std::int32_t kNoExtension = -1;  // nFileExtension is the terminator's offset
constexpr std::int32_t kEndsInDot = -2;    // nFileExtension is 0

struct ChosenCase {
  const char* name;
  std::string typed;              // "@" stands for the start folder
  std::uint32_t flags;
  std::string directory;          // "@" stands for the start folder
  std::string file;
  std::int32_t extensionInName;   // where the extension starts in the name, or one of the above
  bool folderBecomesCurrent;
};

std::string Expand(std::string text, const std::string& folder) {
  if (const auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, folder);
  return text;
}

void PrintTo(const ChosenCase& row, std::ostream* os) { *os << row.name; }

class ChosenFile : public SaveDialog, public ::testing::WithParamInterface<ChosenCase> {};

TEST_P(ChosenFile, GivesTheFolderAndTheNameAsTyped) {
  const ChosenCase& row = GetParam();
  ASSERT_TRUE(QDir(folder.path()).mkpath("sub"));
  OFN.Flags = row.flags;
  filler.Type(Expand(row.typed, Folder()));

  const SaveDialogResult result = ShowSaveDialog(&owner, true);

  const std::string directory = Expand(row.directory, Folder());
  const std::string path = directory + row.file;
  EXPECT_FALSE(result.Cancelled);
  EXPECT_EQ(result.Count, 1);
  EXPECT_EQ(result.Directory, directory);
  EXPECT_EQ(result.FileNames, (std::vector<std::string>{"", row.file}));
  EXPECT_EQ(QDir::currentPath(), Canonical(QString::fromStdString(row.folderBecomesCurrent ? directory : elsewhere.path().toStdString())));

  // What the dialog left in the record: the path and the name at the start of their buffers.
  EXPECT_EQ(OFN.lpstrFile, path + '\0' + std::string(2046 - path.size(), ' ') + '\0');
  EXPECT_EQ(OFN.lpstrFileTitle, row.file + '\0' + std::string(2047 - row.file.size(), ' '));
  EXPECT_EQ(OFN.nFileOffset, static_cast<std::int32_t>(directory.size()));
  const std::int32_t extension = row.extensionInName == kNoExtension ? static_cast<std::int32_t>(path.size())
                                 : row.extensionInName == kEndsInDot ? 0
                                                                      : OFN.nFileOffset + row.extensionInName;
  EXPECT_EQ(OFN.nFileExtension, extension);
  EXPECT_EQ(OFN.Flags, row.flags);
  EXPECT_EQ(OFN.nFilterIndex, 1);
  // The filter goes at the dialog's activation, which a compositor without a seat never gives.
  if (TestSupport::WindowsActivate()) { EXPECT_FALSE(CommonDlg::CenteringFilterInstalled()); }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "the prompt creates no file";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChosenFile,
    ::testing::Values(
        ChosenCase{"BareNameInTheStartFolder", "song", 4, "@/", "song", kNoExtension, true},
        ChosenCase{"FullPathElsewhereNoExtensionAdded", "@/sub/My Song.mp3", 4, "@/sub/", "My Song.mp3", 8, true},
        ChosenCase{"RelativePathIsTidied", "sub/./../sub/tune.", 4, "@/sub/", "tune.", kEndsInDot, true},
        ChosenCase{"NonAsciiNameCountedInBytes", "Canci\xc3\xb3n \xc3\xb1.x", 4, "@/", "Canci\xc3\xb3n \xc3\xb1.x", 12, true},
        ChosenCase{"RootFolderKeepsItsSlash", "/zorlarip-root-test", 4, "/", "zorlarip-root-test", kNoExtension, true},
        ChosenCase{"NoChangeDirKeepsTheCurrentFolder", "song", 4 | 8, "@/", "song", kNoExtension, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct OverwriteCase {
  const char* name;
  std::uint32_t flags;
  bool asks;
  std::uint32_t flagsAfter;
  const char* typed = "song.mp3";
  bool writesWithMp3 = false;  // the caller writes the chosen name with ".mp3" appended
  std::vector<std::string> chosen = {"", "song.mp3"};
};

void PrintTo(const OverwriteCase& row, std::ostream* os) { *os << row.name; }

class ExistingFile : public SaveDialog, public ::testing::WithParamInterface<OverwriteCase> {};

// The question asks about the file the caller will write (the chosen name, or that name with
// ".mp3" after it), in a box of the program's own. The closer answers it with its escape
// button ("No"), which leaves the dialog open; the filler then cancels it.
TEST_P(ExistingFile, IsReplacedWithOrWithoutAskingAsTheFlagsSay) {
  const OverwriteCase& row = GetParam();
  QFile existing(folder.filePath("song.mp3"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  OFN.Flags = row.flags;
  OFN.FileToWrite = nullptr;
  if (row.writesWithMp3) OFN.FileToWrite = [](const std::string& path) { return path + ".mp3"; };
  filler.Type(row.typed);

  const SaveDialogResult result = ShowSaveDialog(&owner, true);
  OFN.FileToWrite = nullptr;

  EXPECT_EQ(OFN.Flags, row.flagsAfter);
  ASSERT_EQ(filler.Dialogs().size(), 1u);
  if (row.asks) {
    ASSERT_EQ(closer.Count(), 1u);
    EXPECT_EQ(closer.Texts()[0], "song.mp3 already exists.\nDo you want to replace it?");
    EXPECT_EQ(closer.Boxes()[0].title, "ZorlaRip");
    EXPECT_EQ(closer.Boxes()[0].icon, QMessageBox::Question);
    EXPECT_EQ(closer.Boxes()[0].format, Qt::PlainText);
    ExpectCancelled(result);
    EXPECT_EQ(QDir::currentPath(), Canonical(elsewhere.path()));
  } else {
    EXPECT_EQ(closer.Count(), 0u);
    EXPECT_FALSE(result.Cancelled);
    EXPECT_EQ(result.FileNames, row.chosen);
    EXPECT_EQ(QDir::currentPath(), Canonical(folder.path()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExistingFile,
    ::testing::Values(OverwriteCase{"FlagsZeroAskDefaultsKept", 0, true, 2621446},
                      OverwriteCase{"HideReadOnlyAloneDoesNotAsk", 4, false, 4},
                      OverwriteCase{"TheNameWithMp3AfterItExists", 6, true, 6, "song", true},
                      OverwriteCase{"OnlyTheChosenNameExists", 6, false, 6, "song.mp3", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveDialog, PathInAMissingFolderIsRefusedAndTheDialogStaysOpen) {
  filler.Type(Folder() + "/missing/song");

  ExpectCancelled(ShowSaveDialog(&owner, true));

  ASSERT_EQ(closer.Count(), 1u);
  EXPECT_EQ(closer.Texts()[0], Folder() + "/missing\nPath does not exist.\nCheck the path and try again.");
  EXPECT_EQ(filler.Dialogs().size(), 1u);
  EXPECT_EQ(QDir::currentPath(), Canonical(elsewhere.path()));
}

TEST_F(SaveDialog, PathTooLongForTheBufferGivesTheCancelledResult) {
  // Eleven folders of 200 characters: a path of more than 2047 bytes.
  QString deep = folder.path();
  for (int i = 0; i < 11; ++i) deep += QLatin1Char('/') + QString(200, QLatin1Char('a' + i));
  ASSERT_TRUE(QDir().mkpath(deep));
  filler.Type(deep.toStdString() + "/song");

  ExpectCancelled(ShowSaveDialog(&owner, true));

  EXPECT_EQ(closer.Count(), 0u);
  EXPECT_EQ(QDir::currentPath(), Canonical(elsewhere.path()));
}

// Where the rule puts a window of `size` on `area`: the exact centre, each edge rounded to the
// nearest pixel, a half to the even one (nearbyint's default rounding).
QPoint Centred(const QRect& area, const QSize& size) {
  return QPoint(static_cast<int>(std::nearbyint(area.left() + area.width() / 2.0 - size.width() / 2.0)),
                static_cast<int>(std::nearbyint(area.top() + area.height() / 2.0 - size.height() / 2.0)));
}

// Centring, with the owner's frame placed relative to the dialog's size.
//
// A dialog's size is not the same from one dialog to the next: its "Look in" box is two
// pixels taller once it shows the folder's icon, which the file system model fetches on a
// worker thread, so a dialog laid out before the icon is in is two pixels shorter (seen
// under load in the sanitizer build: 628 x 410, then 628 x 412). The centring works on the
// size the dialog has when it is activated, so each check takes the size the dialog had
// then, not the size of an earlier prompt.
struct OwnerCase {
  const char* name;
  int left, top, extraWidth, extraHeight;  // owner size = dialog size + extra
  QPoint expected;
  bool pastTheScreen;  // the dialog reaches past the screen's right and bottom edges
};

void PrintTo(const OwnerCase& row, std::ostream* os) { *os << row.name; }

class CentredOnOwner : public SaveDialog, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(CentredOnOwner, ByTheExactCentreRoundedHalfToEven) {
  if (TestSupport::OnWayland()) GTEST_SKIP() << TestSupport::kPositionsAreTheCompositors;
  const OwnerCase& row = GetParam();
  const QSize dialog = DialogSize();
  ASSERT_TRUE(dialog.width() > 250 && dialog.height() > 250) << "the rows need a larger dialog";
  const QRect ownerFrame(row.left, row.top, dialog.width() + row.extraWidth, dialog.height() + row.extraHeight);
  EXPECT_EQ(Centred(ownerFrame, dialog), row.expected);  // the row's figures are the rule's
  PlaceOwner(ownerFrame);

  ShowSaveDialog(&owner, true);

  ASSERT_EQ(filler.Dialogs().size(), 2u);
  const QRect shown = Shown();
  EXPECT_EQ(shown.topLeft(), Centred(ownerFrame, shown.size()));
  // A dialog of another size still makes the row's case: the spare room is odd where the row
  // has halves, even where it has none.
  EXPECT_EQ(std::abs(ownerFrame.width() - shown.width()) % 2, std::abs(row.extraWidth) % 2);
  EXPECT_EQ(std::abs(ownerFrame.height() - shown.height()) % 2, std::abs(row.extraHeight) % 2);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(shown.right() > screen.right() && shown.bottom() > screen.bottom(), row.pastTheScreen);
  EXPECT_FALSE(CommonDlg::CenteringFilterInstalled());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CentredOnOwner,
    ::testing::Values(
        OwnerCase{"WholePixels", 100, 50, 200, 100, QPoint(200, 100), false},
        // 100 + 301 / 2 = 250.5 and 50 + 303 / 2 = 201.5
        OwnerCase{"HalfPixelsGoToTheEvenNeighbour", 100, 50, 301, 303, QPoint(250, 202), false},
        // 700 - 201 / 2 = 599.5 and 500 - 203 / 2 = 398.5: over the owner's edges and past the
        // screen's right and bottom edges. (Past the left or top edge cannot be shown here: the
        // offscreen platform nudges such a window back by its frame width.)
        OwnerCase{"LargerThanTheOwnerNotClamped", 700, 500, -201, -203, QPoint(600, 398), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveDialog, CentredOnTheScreenWhenAskedOrWithoutOwner) {
  if (TestSupport::OnWayland()) GTEST_SKIP() << TestSupport::kPositionsAreTheCompositors;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  PlaceOwner(QRect(0, 0, 300, 200));  // far from the screen's centre

  ShowSaveDialog(&owner, false);
  EXPECT_EQ(Shown().topLeft(), Centred(screen, Shown().size()));
  EXPECT_FALSE(CommonDlg::CenteringFilterInstalled());

  ShowSaveDialog(nullptr, true);
  EXPECT_EQ(Shown().topLeft(), Centred(screen, Shown().size()));
  EXPECT_FALSE(CommonDlg::CenteringFilterInstalled());
  EXPECT_EQ(filler.Dialogs().size(), 2u);
}

// A top-level window shown at `frame`, active.
std::unique_ptr<QWidget> ActiveWindowAt(const QRect& frame) {
  auto window = std::make_unique<QWidget>();
  window->show();
  PlaceFrame(*window, frame);
  EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
  return window;
}

TEST_F(SaveDialog, TwoCallsInARowEachCentreOnceAndLeaveNoFilter) {
  if (TestSupport::OnWayland()) GTEST_SKIP() << TestSupport::kPositionsAreTheCompositors;
  const QSize dialog = DialogSize();
  const QRect ownerFrame(100, 50, dialog.width() + 200, dialog.height() + 100);
  PlaceOwner(ownerFrame);

  for (int call = 0; call < 2; ++call) {
    filler.Type(call == 0 ? "first" : "second");
    const SaveDialogResult result = ShowSaveDialog(&owner, true);
    EXPECT_EQ(result.FileNames.at(1), call == 0 ? "first" : "second");
    EXPECT_EQ(Shown().topLeft(), Centred(ownerFrame, Shown().size()));
    EXPECT_FALSE(CommonDlg::CenteringFilterInstalled());
  }

  // A window activated afterwards stays where it was put.
  const auto later = ActiveWindowAt(QRect(5, 5, 120, 90));
  EXPECT_EQ(later->frameGeometry().topLeft(), QPoint(5, 5));
}

// A dialog that never activates leaves the filter waiting; the next window activated is
// centred instead, once. A filter left waiting is replaced by the next prompt's own.
TEST_F(SaveDialog, FilterLeftWaitingCentresTheNextWindowOnceOrIsReplaced) {
  if (!TestSupport::WindowsActivate()) GTEST_SKIP() << TestSupport::kNoSeat;
  if (TestSupport::OnWayland()) GTEST_SKIP() << TestSupport::kPositionsAreTheCompositors;
  CommonDlg::InstallCenteringHook(&owner, true);
  ASSERT_TRUE(CommonDlg::CenteringFilterInstalled());
  // Owner 640 x 480 at 100, 50: its centre is 420, 290.
  const auto next = ActiveWindowAt(QRect(0, 0, 101, 61));
  EXPECT_EQ(next->frameGeometry().topLeft(), QPoint(370, 260));  // 369.5 and 259.5
  EXPECT_FALSE(CommonDlg::CenteringFilterInstalled());
  const auto after = ActiveWindowAt(QRect(5, 5, 120, 90));
  EXPECT_EQ(after->frameGeometry().topLeft(), QPoint(5, 5));

  const QSize dialog = DialogSize();
  const QRect ownerFrame(100, 50, dialog.width() + 200, dialog.height() + 100);
  PlaceOwner(ownerFrame);
  CommonDlg::InstallCenteringHook(&owner, false);  // would centre on the screen
  ShowSaveDialog(&owner, true);
  EXPECT_EQ(Shown().topLeft(), Centred(ownerFrame, Shown().size()));
  EXPECT_FALSE(CommonDlg::CenteringFilterInstalled());
}

}  // namespace
