#pragma once
// Texts of every kind a tag may hold, for the tests that write them and read them back.
#include <ostream>
#include <string>
#include <vector>

namespace id3v2test {

struct TextSample {
  const char* name;
  std::string text;
  bool singleByte;  // every character is ASCII or U+00A0..U+00FF
};

// Names the sample in a test's failure message.
inline void PrintTo(const TextSample& sample, std::ostream* out) { *out << sample.name; }

inline const std::vector<TextSample>& TextSamples() {
  static const std::vector<TextSample> samples = {
      {"Ascii", "Hello, World 123", true},
      {"Latin1", "Ça va? Über señor, ½ × ¿\u00A0ÿ", true},
      {"Windows1252", "Don’t “quote” – — € 5…", false},
      {"Greek", "Καλημέρα κόσμε", false},
      {"Cjk", "東京の夜", false},
      {"EmojiBeyondTheBmp", "🎵 😀", false},
      {"MixedScripts", "Ωmega – 東京 café 🎸", false},
      {"Empty", "", true},
  };
  return samples;
}

}  // namespace id3v2test
