#include "tools/mp3-info/records.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "id3/ansi_codec.h"

namespace mp3info {

namespace {

struct Field {
  const char* name;
  std::string_view text;
  bool number = false;  // written bare in JSON
};

// A record's fields, in their order, as views of the record and of the few texts made for
// it: a record is formatted without copying its tags. Neither copied nor moved, since the
// views may point into its own texts.
class RecordFields {
 public:
  explicit RecordFields(const SongRecord& r) {
    const mdlID3::MP3File& f = r.File;
    const bool v2 = f.HasID3v2;
    static const mdlID3::ID3Tag none;
    const mdlID3::ID3Tag* tag = v2 ? &f.ID3v2 : f.HasID3v1 ? &f.ID3v1 : &none;
    // The version is the properties' probe of the file's first bytes: unknown for a tag
    // appended at the end, or when the properties could not be worked out.
    if (v2) kind_ = f.Info.ID3v2Version > 0 ? "ID3v2." + std::to_string(f.Info.ID3v2Version) : "ID3v2";
    else if (f.HasID3v1) kind_ = "ID3v1";
    const bool audio = f.HasAudio;
    const auto number = [audio](std::int32_t n) { return audio ? std::to_string(n) : std::string("0"); };
    bitrate_ = number(f.Info.Bitrate);
    frequency_ = number(f.Info.Frequency);
    length_ = number(f.Info.Length);
    const std::string_view noText;
    list_ = {{
        {"path", r.Path},          {"tag", kind_},
        {"title", tag->Title},     {"artist", tag->Artist},
        {"album", tag->Album},     {"year", tag->Year},
        {"track", tag->Track},     {"genre", tag->Genre},
        {"comment", tag->Comment}, {"version", audio ? std::string_view(f.Info.Version) : noText},
        {"bitrate", bitrate_, true},
        {"frequency", frequency_, true},
        {"mode", audio ? std::string_view(f.Info.ChannelMode) : noText},
        {"length", length_, true},
        {"error", r.Error},
    }};
  }
  RecordFields(const RecordFields&) = delete;
  RecordFields& operator=(const RecordFields&) = delete;

  const std::array<Field, 15>& list() const { return list_; }

 private:
  std::string kind_, bitrate_, frequency_, length_;
  std::array<Field, 15> list_;
};

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

void AppendTsvEscaped(std::string& out, std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += static_cast<char>(byte);
      ++pos;
      continue;
    }
    switch (byte) {
      case '\t': out += "\\t"; ++pos; continue;
      case '\n': out += "\\n"; ++pos; continue;
      case '\r': out += "\\r"; ++pos; continue;
      case '\\': out += "\\\\"; ++pos; continue;
      default: break;
    }
    const std::size_t at = pos;
    const char32_t c = mdlID3::NextUtf8CodePoint(text, pos);
    if (byte < 0x80 || (c == 0xFFFD && text.substr(at, pos - at) != "\xEF\xBF\xBD"))
      AppendEscape(out, "\\x%02x", byte);  // a control byte, or a byte that is no UTF-8
    else if (IsControl(c))
      AppendEscape(out, "\\u%04x", static_cast<unsigned>(c));
    else
      out.append(text, at, pos - at);
  }
}

// The printable ASCII bytes, which JSON takes as they are but for '"' and '\\'.
constexpr std::array<bool, 256> kPlainInJson = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    // Runs of plain bytes, most of a record, go in at once.
    const std::size_t start = pos;
    while (pos < text.size() && kPlainInJson[static_cast<unsigned char>(text[pos])]) ++pos;
    out.append(text, start, pos - start);
    if (pos == text.size()) break;
    const char32_t c = mdlID3::NextUtf8CodePoint(text, pos);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (IsControl(c)) {
      AppendEscape(out, "\\u%04x", static_cast<unsigned>(c));
    } else {
      mdlID3::AppendUtf8(out, c);
    }
  }
  out += '"';
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendTsvEscaped(out, text);
  return out;
}

std::string TsvLine(const SongRecord& record) {
  std::string line;
  line.reserve(256);
  bool first = true;
  const RecordFields fields(record);
  for (const Field& field : fields.list()) {
    if (!first) line += '\t';
    first = false;
    AppendTsvEscaped(line, field.text);
  }
  return line;
}

std::string JsonLine(const SongRecord& record) {
  std::string line;
  line.reserve(512);
  line += '{';
  const RecordFields fields(record);
  for (const Field& field : fields.list()) {
    if (line.size() > 1) line += ',';
    line += '"';
    line += field.name;  // plain ASCII
    line += "\":";
    if (field.number)
      line += field.text;
    else if (field.name == std::string_view("error") && field.text.empty())
      line += "null";
    else
      AppendJsonString(line, field.text);
  }
  line += '}';
  return line;
}

}  // namespace mp3info
