#include "dialogs/centering_hook.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include "platform_ui/window_placement.h"

namespace CommonDlg {
namespace {

// `twice` halved, a half going to the even neighbour. Working on twice the value keeps the
// halves exact and the result independent of the floating-point rounding mode.
int HalveToEven(long long twice) {
  long long half = twice >= 0 ? twice / 2 : (twice - 1) / 2;  // floor
  if (twice % 2 != 0 && half % 2 != 0) ++half;
  return static_cast<int>(half);
}

// The left (or top) edge that puts a window `size` long on the centre of the span that starts
// at `start` and is `length` long: start + length / 2 - size / 2, exactly, then rounded.
int CentredEdge(int start, int length, int size) {
  return HalveToEven(2LL * start + length - size);
}

// Moves `window` so that its frame is centred on `area`. No clamping: a window larger than
// the area overhangs it on every side, off the screen if need be.
void CenterOn(QWidget* window, const QRect& area) {
  // On Wayland the compositor places the prompt over its parent, the window that opened it;
  // positions there are not the program's to read or set.
  if (!Platform::ClientPlacesWindows()) return;
  const QRect frame = window->frameGeometry();
  window->move(CentredEdge(area.left(), area.width(), frame.width()),
               CentredEdge(area.top(), area.height(), frame.height()));
}

// The screen rectangle of a widget: the frame of a window, the widget's own area otherwise.
QRect ScreenRectOf(const QWidget* widget) {
  if (widget->isWindow()) return widget->frameGeometry();
  return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QPointer<QWidget> hOwner;  // the owner of the current call

void CenterOnScreenHook(QWidget* window) {
  // The screen's size in twips divided by the twips per pixel is its size in logical pixels,
  // which is what the screen's geometry holds. Its origin counts too: a primary screen need
  // not sit at 0, 0 on a desktop of several screens.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) CenterOn(window, screen->geometry());
}

void CenterOnOwnerHook(QWidget* window) {
  if (hOwner.isNull()) {
    CenterOnScreenHook(window);
    return;
  }
  CenterOn(window, ScreenRectOf(hOwner));
}

class CenteringFilter final : public QObject {
 public:
  CenteringFilter(void (*center)(QWidget*), QObject* parent) : QObject(parent), center_(center) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void (*center_)(QWidget*);
};

// The filter installed for the current call; null when none is waiting.
QPointer<CenteringFilter> hHook;

void RemoveCenteringHook() {
  if (hHook.isNull()) return;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(hHook);
  // The filter may be the one running now: it goes when control is back in the event loop.
  hHook->deleteLater();
  hHook = nullptr;
}

bool CenteringFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
    auto* window = static_cast<QWidget*>(watched);
    if (window->isWindow()) {
      center_(window);
      RemoveCenteringHook();
    }
  }
  return false;  // the activation itself goes on as usual
}

}  // namespace

void InstallCenteringHook(QWidget* owner, bool CenterOnOwner) {
  // A filter left from a dialog that never activated would otherwise stay installed for good.
  RemoveCenteringHook();
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  hOwner = owner;
  // Parented to the application, so that a filter still waiting at the end goes with it.
  hHook = new CenteringFilter(CenterOnOwner ? CenterOnOwnerHook : CenterOnScreenHook, app);
  app->installEventFilter(hHook);
}

bool CenteringFilterInstalled() { return !hHook.isNull(); }

}  // namespace CommonDlg
