#pragma once
// RAII temporary files for the tag library's tests: each TempFile is a fresh file in a
// private folder, removed with the folder when the object goes away.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace testutil {

using Bytes = std::vector<std::uint8_t>;

// The bytes of the file at `path` (none when it cannot be read).
inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempFile {
 public:
  explicit TempFile(const Bytes& content = {}, const std::string& name = "song.mp3") {
    dir_ = PrivateFolder();
    path_ = (dir_ / name).string();
    Write(content);
  }
  ~TempFile() {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  const std::filesystem::path& dir() const { return dir_; }

  void Write(const Bytes& content) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path_);
  }
  Bytes Read() const { return ReadFile(path_); }
  std::uintmax_t Size() const { return std::filesystem::file_size(path_); }

 private:
  // A new folder of a name no other has, under the temporary folder (on every system the
  // tests are built for: no mkdtemp on Windows).
  static std::filesystem::path PrivateFolder() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = "zorlarip-test-";
      for (int i = 0; i < 8; ++i) name += kLetters[letter(random)];
      const std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
      std::error_code error;
      if (std::filesystem::create_directory(dir, error)) {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, error);
        return dir;
      }
    }
    throw std::runtime_error("cannot make a temporary folder");
  }

  std::filesystem::path dir_;
  std::string path_;
};

// Bytes of a text, for building fixtures: B("TAG") + Bytes(125, 0).
inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace testutil
