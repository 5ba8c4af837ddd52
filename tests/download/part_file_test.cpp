// The song's part: flushed before it takes the final name and its folder flushed after, and
// the final name taken only where nothing the user did not agree to replace has it.
#include <gtest/gtest.h>
#include <linux/fs.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "download/download_error.h"
#include "download/part_file.h"
#include "platform/file_calls.h"
#include "support/temp_cwd.h"

namespace part_file {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The system's calls, recorded by kind, with some of them replaced.
struct RecordedCalls {
  RecordedCalls() : calls(Platform::SystemFileCalls()) {
    const Platform::FileCalls& real = Platform::SystemFileCalls();
    calls.flushData = [this, real](int fd) {
      kinds.push_back("flushData");
      return real.flushData(fd);
    };
    calls.flushFolder = [this, real](int fd) {
      kinds.push_back("flushFolder");
      return real.flushFolder(fd);
    };
    calls.rename = [this, real](int a, const char* from, int b, const char* to, unsigned flags) {
      kinds.push_back(flags == RENAME_NOREPLACE ? "renameNoReplace" : "rename");
      return real.rename(a, from, b, to, flags);
    };
    calls.link = [this, real](int a, const char* from, int b, const char* to) {
      kinds.push_back("link");
      return real.link(a, from, b, to);
    };
  }
  Platform::FileCalls calls;
  std::vector<std::string> kinds;
};

const std::string kSong = "the whole new song";
const std::string kOld = "the old song";

class Part : public ::testing::Test {
 protected:
  std::string Final() const { return folder.Path() + "/song.mp3"; }

  // A whole part, committed with `agreed`; the failure's description, empty when none.
  std::string Commit(const std::optional<struct stat>& agreed, std::function<void()> beforeCommit = {}) {
    modMain::SongPart part = modMain::SongPart::Open(Final());
    part.StartOver("\"v1\"");
    part.Append(kSong.data(), kSong.size());
    if (beforeCommit) beforeCommit();
    const Platform::FileCallsOverride recording(recorded.calls);
    try {
      part.Commit(agreed);
    } catch (const modMain::DownloadError& error) {
      return error.what();
    }
    return {};
  }

  TestSupport::TempCurrentFolder folder;
  RecordedCalls recorded;
};

// Without the flush before the rename a power cut could leave the final name on an empty
// file; without the folder's flush after it, the name could be lost with the old file gone.
TEST_F(Part, IsOnTheDiskBeforeItTakesTheNameAndTheNameAfter) {
  EXPECT_EQ(Commit(std::nullopt), "");
  EXPECT_EQ(recorded.kinds, (std::vector<std::string>{"flushData", "renameNoReplace", "flushFolder"}));
  EXPECT_EQ(Contents(Final()), kSong);
  EXPECT_FALSE(std::filesystem::exists(Final() + ".part"));
}

// Each way the final name can be found at the rename.
TEST_F(Part, TakesTheFinalNameOnlyWhereTheUserAgreed) {
  const std::string part = "'" + Final() + ".part' keeps the whole song";
  const auto plant = [&](const std::string& bytes) {
    std::filesystem::remove(Final());
    std::ofstream(Final(), std::ios::binary) << bytes;
  };
  const auto agreedOld = [&] {
    plant(kOld);
    return modMain::FileAt(Final());
  };
  const struct {
    const char* name;
    std::function<std::optional<struct stat>()> agree;  // before the part is made
    std::function<void()> meanwhile;                    // while it arrives
    std::string finalHolds;
    bool partStays;
    std::string message;
  } rows[] = {
      {"nothing there", [] { return std::nullopt; }, {}, kSong, false, ""},
      {"a file appeared", [] { return std::nullopt; }, [&] { plant("17 bytes planted"); }, "17 bytes planted", true,
       "'" + Final() + "' appeared while the song arrived and stays as it was; " + part},
      {"the agreed file", agreedOld, {}, kSong, false, ""},
      {"the agreed file replaced meanwhile", agreedOld, [&] { plant("another"); }, "another", true,
       "'" + Final() + "' was replaced by another file while the song arrived and stays as it was; " + part},
      {"the agreed file gone meanwhile", agreedOld, [&] { std::filesystem::remove(Final()); }, kSong, false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(Final());
    std::filesystem::remove(Final() + ".part");
    const std::optional<struct stat> agreed = row.agree();
    EXPECT_EQ(Commit(agreed, row.meanwhile), row.message);
    EXPECT_EQ(Contents(Final()), row.finalHolds);
    EXPECT_EQ(std::filesystem::exists(Final() + ".part"), row.partStays);
    if (row.partStays) {
      EXPECT_EQ(Contents(Final() + ".part"), kSong);
    }
  }
}

// A file system that cannot rename without replacing links the part and removes its name;
// one that cannot link either keeps the part and says so.
TEST_F(Part, WithoutRenameNoReplaceTheNameIsLinked) {
  recorded.calls.rename = [this](int, const char*, int, const char*, unsigned) {
    recorded.kinds.push_back("renameNoReplace");
    errno = EINVAL;
    return -1;
  };
  EXPECT_EQ(Commit(std::nullopt), "");
  EXPECT_EQ(recorded.kinds, (std::vector<std::string>{"flushData", "renameNoReplace", "link", "flushFolder"}));
  EXPECT_EQ(Contents(Final()), kSong);
  EXPECT_FALSE(std::filesystem::exists(Final() + ".part"));

  std::filesystem::remove(Final());
  recorded.calls.link = [](int, const char*, int, const char*) {
    errno = EPERM;
    return -1;
  };
  EXPECT_EQ(Commit(std::nullopt), "couldn't give '" + Final() + ".part' the name '" + Final() +
                                      "' (Operation not permitted); '" + Final() + ".part' keeps the whole song");
  EXPECT_FALSE(std::filesystem::exists(Final()));
  EXPECT_EQ(Contents(Final() + ".part"), kSong);
}

// A second opening of the part, in this process or another run, finds it taken.
TEST_F(Part, IsHeldByOneRunAtATime) {
  modMain::SongPart first = modMain::SongPart::Open(Final());
  first.Append("abc", 3);
  try {
    modMain::SongPart::Open(Final());
    ADD_FAILURE() << "opened twice";
  } catch (const modMain::DownloadError& error) {
    EXPECT_EQ(std::string(error.what()), "'" + Final() + "' is being downloaded by another run");
  }
  EXPECT_EQ(Contents(Final() + ".part"), "abc");
}

// A file system that refuses user attributes (tmpfs on older kernels): the validator is kept
// beside the part, read back by the next run, and goes when the part takes its name.
TEST_F(Part, WithoutAttributesTheValidatorIsKeptBesideThePart) {
  recorded.calls.getAttribute = [](int, const char*, void*, std::size_t) -> ssize_t {
    errno = ENOTSUP;
    return -1;
  };
  recorded.calls.setAttribute = [](int, const char*, const void*, std::size_t) {
    errno = ENOTSUP;
    return -1;
  };
  const Platform::FileCallsOverride noAttributes(recorded.calls);
  const std::string sidecar = Final() + ".part.validator";
  {
    modMain::SongPart part = modMain::SongPart::Open(Final());
    part.StartOver("\"v1\"");
    part.Append("abc", 3);
    EXPECT_EQ(Contents(sidecar), "\"v1\"");
  }
  modMain::SongPart again = modMain::SongPart::Open(Final());
  EXPECT_EQ(again.Validator(), "\"v1\"");
  EXPECT_EQ(again.Size(), 3);
  // Held by this run: another finds the validator's file taken too.
  EXPECT_THROW(modMain::SongPart::Open(Final()), modMain::DownloadError);
  again.StartOver("");
  EXPECT_EQ(again.Validator(), "");
  again.Append(kSong.data(), kSong.size());
  again.Commit(std::nullopt);
  EXPECT_EQ(Contents(Final()), kSong);
  EXPECT_FALSE(std::filesystem::exists(sidecar));
}

}  // namespace part_file
