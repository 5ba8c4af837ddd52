#pragma once
// A temporary folder that is the current folder while it lives (the saved song is written
// relative to the current folder, as the save prompt leaves it).
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace TestSupport {

class TempCurrentFolder {
 public:
  TempCurrentFolder() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path().toStdString());
  }
  ~TempCurrentFolder() { std::filesystem::current_path(previous_); }
  TempCurrentFolder(const TempCurrentFolder&) = delete;
  TempCurrentFolder& operator=(const TempCurrentFolder&) = delete;

  std::string Path() const { return dir_.path().toStdString(); }
  bool Has(const std::string& name) const { return std::filesystem::exists(Path() + "/" + name); }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  QTemporaryDir dir_;
  std::filesystem::path previous_;
};

}  // namespace TestSupport
