#include "tools/standin-site/hostile_songs.h"

namespace StandinSite {

std::vector<Hostile> AllHostileWays() {
  return {Hostile::EndlessDescriptor,      Hostile::EndlessHeader, Hostile::SeparatorsInTitle, Hostile::DotDotName,
          Hostile::ControlsInTitle,        Hostile::UndefinedCodePageBytes, Hostile::LongTitle, Hostile::ShortBody,
          Hostile::RedirectLoop,           Hostile::RedirectToOtherScheme};
}

std::string HostileName(Hostile way) {
  switch (way) {
    case Hostile::EndlessDescriptor: return "endless-descriptor";
    case Hostile::EndlessHeader: return "endless-header";
    case Hostile::SeparatorsInTitle: return "separators-in-title";
    case Hostile::DotDotName: return "dot-dot-name";
    case Hostile::ControlsInTitle: return "controls-in-title";
    case Hostile::UndefinedCodePageBytes: return "undefined-code-page-bytes";
    case Hostile::LongTitle: return "long-title";
    case Hostile::ShortBody: return "short-body";
    case Hostile::RedirectLoop: return "redirect-loop";
    case Hostile::RedirectToOtherScheme: return "redirect-to-other-scheme";
  }
  // Reached only for a value outside the enumerators, since every case above returns.
  return "unknown";
}

std::string HostileDescription(Hostile way) {
  switch (way) {
    case Hostile::EndlessDescriptor: return "the song's descriptor never ends";
    case Hostile::EndlessHeader: return "the answer's head never ends";
    case Hostile::SeparatorsInTitle: return "artist and title full of \"/\" and \"\\\", \"..\" among them";
    case Hostile::DotDotName: return "no artist or title, and the MP3's own name less \".mp3\" is \"..\"";
    case Hostile::ControlsInTitle: return "control characters and an escape sequence in the title";
    case Hostile::UndefinedCodePageBytes: return "the code page's undefined bytes in artist and title";
    case Hostile::LongTitle: return "a title of 10,000 characters";
    case Hostile::ShortBody: return "the MP3 announces more bytes than it sends, then the connection closes";
    case Hostile::RedirectLoop: return "the MP3's address redirects to itself";
    case Hostile::RedirectToOtherScheme: return "the MP3's address redirects to a file: address";
  }
  return "unknown";
}

HostileSong MakeHostile(Server& site, Hostile way, const std::string& id, const std::string& dir) {
  HostileSong made;
  made.siteUrl = site.BaseUrl();
  if (way == Hostile::EndlessDescriptor || way == Hostile::EndlessHeader) {
    made.endless = std::make_unique<EndlessServer>(way == Hostile::EndlessDescriptor ? Endless::Descriptor
                                                                                      : Endless::Header);
    // When Start fails, the root is left empty, which is how callers learn that the endless server
    // cannot listen.
    made.siteUrl = made.endless->Start() ? made.endless->BaseUrl() : std::string();
    made.songPage = made.siteUrl + "song.php?id=" + id;
    return made;
  }

  // The defaults every remaining way starts from; the switch below changes only what its own way
  // needs.
  Song song;
  song.id = id;
  song.dirs = {dir};
  song.artist = "Artist";
  song.title = "Title";
  song.frames = 40;
  std::string mp3Path = "/mp3/" + id + ".mp3";
  Fault fault;
  switch (way) {
    case Hostile::SeparatorsInTitle:
      song.artist = "../../AC/DC";
      song.title = "..\\..\\etc/passwd";
      break;
    case Hostile::DotDotName:
      // A descriptor's address ends at its first ".mp3"; the name without it is "..".
      song.mp3Path = "mp3/...mp3";
      // mp3Path must follow the song's own path here, since SetFault below keys the fault on it.
      mp3Path = "/" + song.mp3Path;
      // The descriptor is written by hand so that artist and title are empty and the song's
      // address carries the odd name.
      song.descriptorBody = "<song path=\"" + site.BaseUrl() + song.mp3Path + "\" artist=\"\" title=\"\" />";
      break;
    case Hostile::ControlsInTitle:
      song.title = "Line\nEnd\x1b]0;owned\x07\x1b[2J\x7f";
      break;
    case Hostile::UndefinedCodePageBytes:
      song.artist = "\x81\x8d\x8f";
      song.title = "\x90\x9d";
      break;
    case Hostile::LongTitle:
      song.title = std::string(10000, 'x');
      break;
    case Hostile::ShortBody:
      fault.dropAfterBytes = 5000;
      break;
    case Hostile::RedirectLoop:
      // The target is the MP3's own address: the base URL joined to the path without its leading
      // slash, the same join the descriptor path uses above.
      fault.redirectTo = site.BaseUrl() + mp3Path.substr(1);
      break;
    case Hostile::RedirectToOtherScheme:
      fault.redirectTo = "file:///etc/passwd";
      break;
    default:
      break;
  }
  site.AddSong(song);
  // Ways with no fault still set one, left as it was constructed.
  site.SetFault(mp3Path, fault);
  made.songPage = site.SongPageUrl(id);
  return made;
}

}  // namespace StandinSite
