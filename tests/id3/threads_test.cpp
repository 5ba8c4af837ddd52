// Many threads on different files: every operation gives each thread what a lone call gives.
// Run under ThreadSanitizer by the test command, where a shared variable in any of these
// paths is reported even when the answers happen to agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "id3/id3.h"
#include "id3/song_corpus.h"

namespace {

using namespace id3v2test;
using songcorpus::Describe;
using songcorpus::Song;
using mdlID3::ID3Tag;
using testutil::TempFile;

constexpr int kThreads = 8;
constexpr int kFiles = 99;
constexpr int kRounds = 3;

// Every read and write of the library on one file, round after round; what each call
// answered, and the file's bytes at the end.
std::vector<std::string> Exercise(const TempFile& file, int i) {
  std::vector<std::string> answers;
  const auto read = [&] {
    ID3Tag v2, v1;
    mdlID3::MP3Info info;
    const bool hasV2 = mdlID3::ReadID3v2Tag(file.path(), v2);
    const bool hasV1 = mdlID3::ReadID3v1Tag(file.path(), v1);
    std::string mp3;
    try {
      mp3 = mdlID3::GetMP3Info(file.path(), info) ? Describe(info) : "no audio";
    } catch (const mdlID3::ID3Error& e) {
      mp3 = std::string("error: ") + e.what();
    }
    answers.push_back(std::to_string(hasV2) + Describe(v2) + "/" + std::to_string(hasV1) + Describe(v1) + "/" + mp3);
    mdlID3::MP3File all;
    mdlID3::ReadMP3File(file.path(), all);
    answers.push_back(Describe(all.ID3v2) + "/" + Describe(all.ID3v1) + "/" + Describe(all.Info) + all.InfoError);
  };
  for (int round = 0; round < kRounds; ++round) {
    const std::string mark = std::to_string(i) + "." + std::to_string(round);
    read();
    ID3Tag tag;
    tag.Title = "Title " + mark;
    tag.Artist = "Artist \xC3\xA9 " + mark;  // é: a text in the code page
    tag.Genre = round == 1 ? "Rock" : "Trip-Hop";
    tag.Comment = "\xE2\x82\xAC " + mark;     // €: UTF-16 or UTF-8 in the tag
    answers.push_back(std::to_string(mdlID3::WriteID3v2Tag(file.path(), tag, (i + round) % 2, round == 2, false)));
    read();
    answers.push_back(std::to_string(mdlID3::UpdateID3v2Tag(file.path(), {{"TALB", "Album " + mark}, {"COMM", "c " + mark}})));
    read();
    answers.push_back(std::to_string(mdlID3::WriteID3v1Tag(file.path(), tag, false)));
    read();
    if (round == 1) {
      answers.push_back(std::to_string(mdlID3::RemoveID3v2Tag(file.path(), false)));
      read();
    }
  }
  const Bytes bytes = file.Read();
  answers.emplace_back(bytes.begin(), bytes.end());
  return answers;
}

TEST(Threads, EightThreadsOnDifferentFilesEachGetWhatALoneCallGets) {
  std::vector<std::unique_ptr<TempFile>> shared, lone;
  for (int i = 0; i < kFiles; ++i) {
    shared.push_back(std::make_unique<TempFile>(Song(i)));
    lone.push_back(std::make_unique<TempFile>(Song(i)));
  }

  // The threads go first, so that the library's first use of anything it builds once (the
  // genre table) happens in all of them at the same time.
  std::vector<std::vector<std::string>> together(kFiles);
  {
    std::latch start(kThreads);
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        for (int i = t; i < kFiles; i += kThreads) together[static_cast<std::size_t>(i)] = Exercise(*shared[static_cast<std::size_t>(i)], i);
      });
    }
  }

  int differing = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::vector<std::string> alone = Exercise(*lone[static_cast<std::size_t>(i)], i);
    const auto& answers = together[static_cast<std::size_t>(i)];
    ASSERT_EQ(answers.size(), alone.size()) << "file " << i;
    for (std::size_t k = 0; k < alone.size(); ++k) {
      if (answers[k] == alone[k]) continue;
      ++differing;
      ADD_FAILURE() << "file " << i << ", answer " << k << (k + 1 == alone.size() ? " (the file's bytes)" : "")
                    << ": in a thread\n  " << answers[k].substr(0, 300) << "\nalone\n  " << alone[k].substr(0, 300);
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
