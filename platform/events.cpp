/*
 * Lets pending Qt events run, and does nothing before a QCoreApplication exists.
 */
#include "platform/events.h"

#include <QCoreApplication>

namespace Platform {

void DoEvents() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

}  // namespace Platform
