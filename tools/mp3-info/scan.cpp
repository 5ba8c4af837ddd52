#include "tools/mp3-info/scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "tools/mp3-info/folder_walk.h"

namespace mp3info {

namespace fs = std::filesystem;

// strerror keeps its text in a buffer of its own; the pool's threads take turns.
std::string ErrorText(int error) {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  return std::strerror(error);
}

std::string WhyNotRead(const std::string& path) {
  // O_NONBLOCK: a named pipe must not hold the scan.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ErrorText(errno);
  struct stat status {};
  const bool known = ::fstat(fd, &status) == 0;
  const int statError = errno;
  ::close(fd);
  if (!known) return ErrorText(statError);
  if (S_ISDIR(status.st_mode)) return "is a folder: use -r";
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  return {};
}

bool IsSongName(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view end = name.substr(name.size() - 4);
  return std::equal(end.begin(), end.end(), ".mp3", [](unsigned char c, char lower) { return std::tolower(c) == lower; });
}

FoundSongs FindSongs(const std::vector<std::string>& roots) {
  FoundSongs found;
  for (const std::string& root : roots) {
    std::error_code ec;
    if (fs::is_directory(root, ec))
      WalkFolder(root, found);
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
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(count, 1))));
  if (threads == 1) {
    // One reader: the calling thread reads, and no thread waits for another.
    for (std::size_t i = 0; i < count; ++i) {
      work(i);
      done(i);
      if (idle) idle();
    }
    return;
  }
  // The threads take the work in batches and meet once a batch, not once an item: a
  // hand-off between threads costs more than reading a song's tags from the cache. Several
  // batches a thread keep the threads busy to the end when some items take longer.
  const std::size_t batch = std::clamp<std::size_t>(count / (std::size_t{threads} * 8), 1, 64);
  const std::size_t batches = (count + batch - 1) / batch;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<char> ready(batches, 0);
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t b; (b = next.fetch_add(1)) < batches;) {
        for (std::size_t i = b * batch; i < std::min(count, (b + 1) * batch); ++i) work(i);
        {
          const std::lock_guard lock(mutex);
          ready[b] = 1;
        }
        finished.notify_one();
      }
    });
  }
  for (std::size_t b = 0; b < batches; ++b) {
    {
      std::unique_lock lock(mutex);
      while (!finished.wait_for(lock, std::chrono::milliseconds(idleMs), [&] { return ready[b] != 0; })) {
        if (idle) {
          lock.unlock();
          idle();
          lock.lock();
        }
      }
    }
    for (std::size_t i = b * batch; i < std::min(count, (b + 1) * batch); ++i) {
      done(i);
      if (idle) idle();
    }
  }
}

}  // namespace mp3info
