#include "tools/mp3-info/scan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace mp3info {

namespace fs = std::filesystem;

namespace {

// strerror keeps its text in a buffer of its own; the pool's threads take turns.
std::string ErrorText(int error) {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  return std::strerror(error);
}

void Walk(const fs::path& folder, FoundSongs& found) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) {
    found.Unreadable.push_back({folder.string(), {}, ErrorText(ec.value())});
    return;
  }
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    const fs::directory_entry& entry = *entries;
    std::error_code linkError, typeError;
    const fs::file_type own = entry.symlink_status(linkError).type();
    if (own == fs::file_type::directory) {
      Walk(entry.path(), found);  // a link to a folder is not followed: it may lead back up
      continue;
    }
    if (!IsSongName(entry.path().filename().string())) continue;
    const fs::file_type target = entry.status(typeError).type();
    // A song's name whose file cannot be looked at (a broken link, a loop of links) is read
    // all the same, so that its record says what the system said.
    if (target == fs::file_type::regular || typeError || linkError)
      found.Songs.push_back(entry.path().string());
  }
  if (ec) found.Unreadable.push_back({folder.string(), {}, ErrorText(ec.value())});
}

}  // namespace

bool IsSongName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return end == ".mp3";
}

FoundSongs FindSongs(const std::vector<std::string>& roots) {
  FoundSongs found;
  for (const std::string& root : roots) {
    std::error_code ec;
    if (fs::is_directory(root, ec))
      Walk(root, found);
    else
      found.Songs.push_back(root);  // named by the user: read, or said why not
  }
  std::sort(found.Songs.begin(), found.Songs.end());
  found.Songs.erase(std::unique(found.Songs.begin(), found.Songs.end()), found.Songs.end());
  const auto byPath = [](const SongRecord& a, const SongRecord& b) { return a.Path < b.Path; };
  std::sort(found.Unreadable.begin(), found.Unreadable.end(), byPath);
  return found;
}

SongRecord ReadSong(const std::string& path) {
  SongRecord record;
  record.Path = path;
  if (!mdlID3::ReadMP3File(path, record.File)) {
    record.Error = WhyNotRead(path);
    if (record.Error.empty()) record.Error = "cannot be read";
  }
  else if (!record.File.InfoError.empty())
    record.Error = record.File.InfoError;
  else if (!record.File.HasAudio)
    record.Error = "no MPEG audio frame found";
  return record;
}

void ForEachInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                    const std::function<void(std::size_t)>& done, const std::function<void()>& idle,
                    int idleMs) {
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<char> ready(count, 0);
  std::vector<std::jthread> pool;
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(count, 1))));
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) {
        work(i);
        {
          const std::lock_guard lock(mutex);
          ready[i] = 1;
        }
        finished.notify_one();
      }
    });
  }
  for (std::size_t i = 0; i < count; ++i) {
    {
      std::unique_lock lock(mutex);
      while (!finished.wait_for(lock, std::chrono::milliseconds(idleMs), [&] { return ready[i] != 0; })) {
        if (idle) {
          lock.unlock();
          idle();
          lock.lock();
        }
      }
    }
    done(i);
    if (idle) idle();
  }
}

}  // namespace mp3info
