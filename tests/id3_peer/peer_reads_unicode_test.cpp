// Another tag library reads what this writer wrote: every text of the record, in ID3v2.3
// and ID3v2.4, comes back as it went in. The peer is linked into this suite only.
#include <gtest/gtest.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/urllinkframe.h>

#include <initializer_list>
#include <string>
#include <tuple>

#include "id3/id3.h"
#include "id3/mpeg_fixture.h"
#include "id3/temp_file.h"
#include "id3/unicode_samples.h"

namespace {

using id3v2test::TextSample;
using mdlID3::ID3Tag;

std::string Utf8(const TagLib::String& s) { return s.to8Bit(true); }

// The text of the first of these frames that the tag holds, or "(no frame)".
std::string FrameText(TagLib::ID3v2::Tag& tag, std::initializer_list<const char*> ids) {
  for (const char* id : ids) {
    const TagLib::ID3v2::FrameList& frames = tag.frameListMap()[id];
    if (!frames.isEmpty()) return Utf8(frames.front()->toString());
  }
  return "(no frame)";
}

class PeerReadsEveryRecordText : public ::testing::TestWithParam<std::tuple<std::int32_t, TextSample>> {};

TEST_P(PeerReadsEveryRecordText, AsWritten) {
  const auto& [selector, sample] = GetParam();
  mpegfixture::Bytes audio;
  for (int i = 0; i < 4; ++i) audio = mpegfixture::Cat(audio, mpegfixture::Frame(mpegfixture::Header{}));
  testutil::TempFile f(audio);
  const std::string& text = sample.text;
  const ID3Tag written{text, text, text, text, text, text, text, text, "http://zorlarip.example/", text, text, text};
  ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), written, selector, false, false));

  TagLib::MPEG::File file(f.path().c_str(), false);
  ASSERT_TRUE(file.isValid());
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->header()->majorVersion(), selector == 0 ? 3u : 4u);
  // The peer files a version-2.3 year under the version-2.4 date frame when it reads it.
  const std::pair<const char*, std::string> texts[] = {
      {"Artist", FrameText(*tag, {"TPE1"})},      {"Album", FrameText(*tag, {"TALB"})},
      {"Title", FrameText(*tag, {"TIT2"})},       {"Year", FrameText(*tag, {"TYER", "TDRC"})},
      {"Genre", FrameText(*tag, {"TCON"})},       {"Track", FrameText(*tag, {"TRCK"})},
      {"Encoder", FrameText(*tag, {"TENC"})},     {"Copyright", FrameText(*tag, {"TCOP"})},
      {"Composer", FrameText(*tag, {"TCOM"})},    {"OrigArtist", FrameText(*tag, {"TOPE"})},
  };
  // An empty text of the record makes no frame.
  for (const auto& [field, read] : texts) EXPECT_EQ(read, text.empty() ? "(no frame)" : text) << field;

  const TagLib::ID3v2::FrameList& comments = tag->frameListMap()["COMM"];
  if (text.empty()) {
    EXPECT_TRUE(comments.isEmpty());
    EXPECT_EQ(tag->frameList().size(), 1u) << "the address alone";
    return;
  }
  ASSERT_EQ(comments.size(), 1u);
  const auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(comments.front());
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(Utf8(comment->text()), text);
  EXPECT_EQ(comment->language(), TagLib::ByteVector("eng"));
  EXPECT_TRUE(comment->description().isEmpty());
  EXPECT_EQ(Utf8(tag->comment()), text) << "the comment a player shows";

  // The address is single-byte text in every version, and this one stays as written.
  const TagLib::ID3v2::FrameList& urls = tag->frameListMap()["WXXX"];
  ASSERT_EQ(urls.size(), 1u);
  const auto* url = dynamic_cast<const TagLib::ID3v2::UserUrlLinkFrame*>(urls.front());
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(Utf8(url->url()), "http://zorlarip.example/");
}

INSTANTIATE_TEST_SUITE_P(
    BothVersions, PeerReadsEveryRecordText,
    ::testing::Combine(::testing::Values(0, 1), ::testing::ValuesIn(id3v2test::TextSamples())),
    [](const ::testing::TestParamInfo<PeerReadsEveryRecordText::ParamType>& info) {
      return std::string(std::get<0>(info.param) == 0 ? "V23_" : "V24_") + std::get<1>(info.param).name;
    });

}  // namespace
