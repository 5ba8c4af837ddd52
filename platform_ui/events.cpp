/*
 * Runs waiting Qt events once; does nothing without an application object.
 */
#include "platform_ui/events.h"

#include <QCoreApplication>

namespace Platform {

void DoEvents() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

}  // namespace Platform
