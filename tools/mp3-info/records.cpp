#include "tools/mp3-info/records.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "id3/ansi_codec.h"

namespace mp3info {

namespace {

struct Field {
  const char* name;
  std::string text;
  bool number = false;  // written bare in JSON
};

std::vector<Field> FieldsOf(const SongRecord& r) {
  const mdlID3::MP3File& f = r.File;
  const bool v2 = f.HasID3v2;
  const mdlID3::ID3Tag* tag = v2 ? &f.ID3v2 : f.HasID3v1 ? &f.ID3v1 : nullptr;
  const mdlID3::ID3Tag none;
  const mdlID3::ID3Tag& t = tag != nullptr ? *tag : none;
  // The version is the properties' probe of the file's first bytes: unknown for a tag
  // appended at the end, or when the properties could not be worked out.
  std::string kind = f.HasID3v1 ? "ID3v1" : "";
  if (v2) kind = f.Info.ID3v2Version > 0 ? "ID3v2." + std::to_string(f.Info.ID3v2Version) : "ID3v2";
  const bool audio = f.HasAudio;
  const auto number = [audio](std::int32_t n) { return audio ? std::to_string(n) : std::string("0"); };
  return {
      {"path", r.Path},          {"tag", kind},
      {"title", t.Title},        {"artist", t.Artist},
      {"album", t.Album},        {"year", t.Year},
      {"track", t.Track},        {"genre", t.Genre},
      {"comment", t.Comment},    {"version", audio ? f.Info.Version : ""},
      {"bitrate", number(f.Info.Bitrate), true},
      {"frequency", number(f.Info.Frequency), true},
      {"mode", audio ? f.Info.ChannelMode : ""},
      {"length", number(f.Info.Length), true},
      {"error", r.Error},
  };
}

std::string TsvEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = mdlID3::NextUtf8CodePoint(text, pos);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      mdlID3::AppendUtf8(out, c);
    }
  }
  return out + "\"";
}

}  // namespace

std::string TsvLine(const SongRecord& record) {
  std::string line;
  bool first = true;
  for (const Field& field : FieldsOf(record)) {
    if (!first) line += '\t';
    first = false;
    line += TsvEscaped(field.text);
  }
  return line;
}

std::string JsonLine(const SongRecord& record) {
  std::string line = "{";
  for (const Field& field : FieldsOf(record)) {
    if (line.size() > 1) line += ',';
    line += JsonString(field.name);
    line += ':';
    if (field.number)
      line += field.text;
    else if (field.name == std::string_view("error") && field.text.empty())
      line += "null";
    else
      line += JsonString(field.text);
  }
  return line + "}";
}

}  // namespace mp3info
