// The ID3v1 genre list with its common extension, and the conversions between genre
// names, indexes and the "(n)" references of ID3v2 "TCON" frames.
#include <algorithm>
#include <string_view>

#include "id3/id3.h"
#include "id3/numeric.h"

namespace mdlID3 {

// The names as this library has always written them, including "Alt. Rock",
// "Psychadelic", "A capella", "Christian Gangsta", "Contemporary C" and "SynthPop".
const char* const GenreList =
    "Blues#Classic Rock#Country#Dance#Disco#Funk#Grunge#Hip-Hop#Jazz#Metal#New Age#Oldies#"
    "Other#Pop#R&B#Rap#Reggae#Rock#Techno#Industrial#Alternative#Ska#Death Metal#Pranks#"
    "Soundtrack#Euro-Techno#Ambient#Trip-Hop#Vocal#Jazz+Funk#Fusion#Trance#Classical#"
    "Instrumental#Acid#House#Game#Sound Clip#Gospel#Noise#Alt. Rock#Bass#Soul#Punk#Space#"
    "Meditative#Instrumental Pop#Instrumental Rock#Ethnic#Gothic#Darkwave#Techno-Industrial#"
    "Electronic#Pop-Folk#Eurodance#Dream#Southern Rock#Comedy#Cult#Gangsta#Top 40#"
    "Christian Rap#Pop/Funk#Jungle#Native American#Cabaret#New Wave#Psychadelic#Rave#"
    "Showtunes#Trailer#Lo-Fi#Tribal#Acid Punk#Acid Jazz#Polka#Retro#Musical#Rock & Roll#"
    "Hard Rock#Folk#Folk-Rock#National Folk#Swing#Fast Fusion#Bebob#Latin#Revival#Celtic#"
    "Bluegrass#Avantgarde#Gothic Rock#Progressive Rock#Psychedelic Rock#Symphonic Rock#"
    "Slow Rock#Big Band#Chorus#Easy Listening#Acoustic#Humour#Speech#Chanson#Opera#"
    "Chamber Music#Sonata#Symphony#Booty Bass#Primus#Porn Groove#Satire#Slow Jam#Club#Tango#"
    "Samba#Folklore#Ballad#Power Ballad#Rhythmic Soul#Freestyle#Duet#Punk Rock#Drum Solo#"
    "A capella#Euro-House#Dance Hall#Goa#Drum & Bass#Club-House#Hardcore#Terror#Indie#"
    "BritPop#Negerpunk#Polsk Punk#Beat#Christian Gangsta#Heavy Metal#Black Metal#Crossover#"
    "Contemporary C#Christian Rock#Merengue#Salsa#Thrash Metal#Anime#JPop#SynthPop";

namespace {

constexpr std::int32_t kLastGenre = 147;
constexpr std::int32_t kNoGenre = 255;

std::vector<std::string> SplitGenreList() {
  std::vector<std::string> names;
  std::string_view rest = GenreList;
  for (;;) {
    const auto hash = rest.find('#');
    names.emplace_back(rest.substr(0, hash));
    if (hash == std::string_view::npos) break;
    rest.remove_prefix(hash + 1);
  }
  return names;
}

}  // namespace

const std::vector<std::string>& Genres() {
  // Built whole before any thread can see it: the initialisation of a local static runs
  // once, and every other caller waits for it.
  static const std::vector<std::string> names = SplitGenreList();
  return names;
}

std::string GenreName(std::int32_t index) {
  if (index < 0 || index > kLastGenre) return {};
  return Genres()[static_cast<std::size_t>(index)];
}

std::int32_t GenreIndex(const std::string& text) {
  const std::vector<std::string>& names = Genres();
  const std::string wanted = LowerAscii(TrimSpaces(text));
  // Compared letter by letter: every write looks its genre up, and a lowered copy of each
  // of the names would cost more than the rest of the look-up.
  const auto sameLowered = [&wanted](const std::string& name) {
    return name.size() == wanted.size() && std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
  };
  for (std::int32_t i = 0; i <= kLastGenre; ++i)
    if (sameLowered(names[static_cast<std::size_t>(i)])) return i;
  return kNoGenre;
}

std::string GenreWithIndex(const std::string& text) {
  const std::int32_t n = GenreIndex(text);
  if (n == kNoGenre) return text;
  // Built piece by piece: the one-expression form trips a false -Wrestrict in GCC 12 -O3.
  std::string out = "(";
  out += std::to_string(n);
  out += ')';
  out += GenreName(n);
  return out;
}

std::string ResolveGenreRef(const std::string& text) {
  const auto open = text.find('(');
  const auto close = text.find(')');
  // A ")" before the first "(" encloses nothing: the text is a plain name.
  if (open == std::string::npos || close == std::string::npos || close < open) return text;
  const std::string part = text.substr(open + 1, close - open - 1);
  std::int64_t number = 0;
  if (ParseWholeNumber(part, number)) {
    if (number < 0 || number > kLastGenre) return {};
    return GenreName(static_cast<std::int32_t>(number));
  }
  if (part == "RX") return "Remix";
  if (part == "CR") return "Cover";
  return text;
}

}  // namespace mdlID3
