#include "tools/mp3-info/scan.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "tools/mp3-info/folder_walk.h"

namespace mp3info {

namespace fs = std::filesystem;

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
  const auto handBack = [&](std::size_t i) {
    done(i);
    if (idle) idle();
  };
  if (threads == 1) {
    // One reader: the calling thread reads, and no thread waits for another.
    for (std::size_t i = 0; i < count; ++i) {
      work(i);
      handBack(i);
    }
    return;
  }
  // The threads take the work in batches and meet once a batch, not once an item: a
  // hand-off between threads costs more than reading a song's tags from the cache. Several
  // batches a thread keep the threads busy to the end when some items take longer. The
  // calling thread reads too, between handing back the batches that are done. No batch is
  // taken more than kBatchesAhead a thread past the one to hand back next, so that what
  // waits to be handed back stays small however many items there are; a thread that the
  // machine holds back for a while (its other programs) still leaves the others room to go
  // on, which four batches a thread did not, measurably.
  const std::size_t batch = std::clamp<std::size_t>(count / (std::size_t{threads} * 8), 1, kMostBatch);
  const std::size_t batches = (count + batch - 1) / batch;
  const std::size_t ahead = kBatchesAhead * threads;
  const auto forEachOf = [&](std::size_t b, const auto& f) {
    for (std::size_t i = b * batch; i < std::min(count, (b + 1) * batch); ++i) f(i);
  };
  std::mutex mutex;
  std::condition_variable finished, room;
  std::vector<char> ready(batches, 0);
  std::size_t next = 0, handed = 0;  // the next batch to take and to hand back; under mutex
  std::exception_ptr thrown;          // what a helper's work threw first; under mutex
  const auto mayTake = [&] { return next < batches && next < handed + ahead; };
  std::vector<std::jthread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    helpers.emplace_back([&] {
      std::unique_lock lock(mutex);
      for (;;) {
        room.wait(lock, [&] { return next >= batches || mayTake(); });
        if (next >= batches) return;
        const std::size_t b = next++;
        lock.unlock();
        try {
          forEachOf(b, work);
        } catch (...) {
          // Carried to the calling thread, which throws it there; an exception leaving a
          // thread would end the process.
          lock.lock();
          if (!thrown) thrown = std::current_exception();
          finished.notify_one();
          return;
        }
        lock.lock();
        ready[b] = 1;
        finished.notify_one();
      }
    });
  }
  std::unique_lock lock(mutex);
  try {
    while (handed < batches) {
      if (thrown) std::rethrow_exception(thrown);
      if (ready[handed] != 0) {
        const std::size_t b = handed;
        lock.unlock();
        forEachOf(b, handBack);
        lock.lock();
        ++handed;
        room.notify_all();
      } else if (mayTake()) {
        const std::size_t b = next++;
        lock.unlock();
        forEachOf(b, work);
        lock.lock();
        ready[b] = 1;
      } else if (!finished.wait_for(lock, std::chrono::milliseconds(idleMs),
                                    [&] { return ready[handed] != 0 || thrown; }) &&
                 idle) {
        lock.unlock();
        idle();
        lock.lock();
      }
    }
  } catch (...) {
    // The helpers take nothing more and end with the batch in hand.
    if (!lock.owns_lock()) lock.lock();
    next = batches;
    room.notify_all();
    throw;
  }
}

}  // namespace mp3info
