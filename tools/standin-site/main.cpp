// The stand-in Zorla site as a program, for the demo: serves a small catalogue on loopback
// until interrupted.
//
//   standin-site [--host H] [--port N] [--dirs-file FILE] [--frames N] [--pace BYTES:MS]
//                [--song ID|ARTIST|TITLE|DIR[,DIR...]]... [--hostile all|WAY[,WAY...]]
//
// --port 0 (the default) picks a free port. Without --song, three demo songs are served,
// the k-th under the k-th directory of --dirs-file (one entry per line, or comma-separated;
// default "xml/"). --frames sets the songs' length in MPEG frames (about 418 bytes each);
// --pace sends their MP3s BYTES at a time, MS milliseconds apart, so that a download takes
// a while to watch. --hostile adds songs 6601, 6602, ... that play a hostile or broken site
// (an endless descriptor, an endless head, titles with separators or control characters,
// a short body, redirect loops, ...); the two endless ways are sites of their own, whose
// root is printed. The chosen address and the song pages are printed.
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/standin-site/hostile_songs.h"
#include "tools/standin-site/standin_site.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

std::vector<std::string> ReadDirs(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> dirs;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (std::string field : Split(line, ',')) {
      if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
      if (!field.empty()) dirs.push_back(field);
    }
  }
  return dirs;
}

int Usage() {
  std::cerr << "usage: standin-site [--host H] [--port N] [--dirs-file FILE] "
               "[--frames N] [--pace BYTES:MS] [--song ID|ARTIST|TITLE|DIR[,DIR...]]... "
               "[--hostile all|WAY[,WAY...]]\n";
  std::cerr << "ways:";
  for (const StandinSite::Hostile way : StandinSite::AllHostileWays()) std::cerr << " " << StandinSite::HostileName(way);
  std::cerr << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 0;
  std::vector<std::string> dirs;
  std::vector<StandinSite::Song> songs;
  std::int32_t frames = 1500;
  StandinSite::Fault pace;
  std::vector<StandinSite::Hostile> hostileWays;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--host") {
      host = value;
    } else if (arg == "--port") {
      try {
        port = std::stoi(value);
      } catch (...) {
        return Usage();
      }
      if (port < 0 || port > 65535) return Usage();
    } else if (arg == "--frames") {
      try {
        frames = std::stoi(value);
      } catch (...) {
        return Usage();
      }
      if (frames < 0) return Usage();
    } else if (arg == "--pace") {
      const auto parts = Split(value, ':');
      try {
        if (parts.size() != 2) return Usage();
        pace.slowChunkBytes = std::stoi(parts[0]);
        pace.slowDelayMs = std::stoi(parts[1]);
      } catch (...) {
        return Usage();
      }
      if (pace.slowChunkBytes <= 0 || pace.slowDelayMs <= 0) return Usage();
    } else if (arg == "--hostile") {
      for (const std::string& name : Split(value, ',')) {
        bool known = false;
        for (const StandinSite::Hostile way : StandinSite::AllHostileWays()) {
          if (name != "all" && name != StandinSite::HostileName(way)) continue;
          hostileWays.push_back(way);
          known = true;
        }
        if (!known) return Usage();
      }
    } else if (arg == "--dirs-file") {
      dirs = ReadDirs(value);
    } else if (arg == "--song") {
      const auto parts = Split(value, '|');
      if (parts.size() != 4) return Usage();
      StandinSite::Song song;
      song.id = parts[0];
      song.artist = parts[1];
      song.title = parts[2];
      song.dirs = Split(parts[3], ',');
      songs.push_back(song);
    } else {
      return Usage();
    }
  }
  if (dirs.empty()) dirs = {"xml/"};
  if (songs.empty()) {
    const char* demo[][3] = {{"1001", "The Loopback Trio", "Localhost Blues"},
                             {"1002", "Port Eighty", "Keep-Alive"},
                             {"1003", "Null Route", "Three Way Handshake"}};
    for (std::size_t k = 0; k < 3; ++k) {
      StandinSite::Song song;
      song.id = demo[k][0];
      song.artist = demo[k][1];
      song.title = demo[k][2];
      song.dirs = {dirs[k % dirs.size()]};
      songs.push_back(song);
    }
  }
  for (auto& song : songs) song.frames = frames;

  StandinSite::Server server;
  for (const auto& song : songs) {
    server.AddSong(song);
    if (pace.slowChunkBytes > 0) server.SetFault("/" + (song.mp3Path.empty() ? "mp3/" + song.id + ".mp3" : song.mp3Path), pace);
  }
  if (!server.Start(host, port)) {
    std::cerr << "standin-site: cannot listen on " << host << ":" << port << "\n";
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::cout << "Stand-in Zorla site at " << server.BaseUrl() << "\n";
  for (const auto& song : songs) std::cout << "  " << server.SongPageUrl(song.id) << "  " << song.artist << " - " << song.title << "\n";
  std::vector<StandinSite::HostileSong> hostile;
  for (std::size_t k = 0; k < hostileWays.size(); ++k) {
    const std::string id = std::to_string(6601 + k);
    hostile.push_back(StandinSite::MakeHostile(server, hostileWays[k], id, dirs[0]));
    std::cout << "  " << hostile.back().songPage << "  hostile: " << StandinSite::HostileName(hostileWays[k]);
    if (hostile.back().endless) std::cout << " (a site of its own at " << hostile.back().siteUrl << ")";
    std::cout << "\n";
  }
  std::cout.flush();
  while (!g_stop) usleep(200000);  // polled: a signal between test and wait cannot be lost
  server.Stop();
  return 0;
}
