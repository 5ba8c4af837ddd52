#pragma once
// A temporary folder that stands in for the application's folder while it lives.
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "platform/app_path.h"

namespace TestSupport {

class TempAppFolder {
 public:
  TempAppFolder() { Platform::SetAppPathForTesting(Path()); }
  ~TempAppFolder() { Platform::ResetAppPathForTesting(); }
  TempAppFolder(const TempAppFolder&) = delete;
  TempAppFolder& operator=(const TempAppFolder&) = delete;

  std::string Path() const { return dir_.path().toStdString(); }
  std::string DirsDat() const { return Path() + "/dirs.dat"; }

  // Writes dirs.dat with exactly these bytes.
  void WriteDirs(const std::string& bytes) const {
    std::ofstream out(DirsDat(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace TestSupport
