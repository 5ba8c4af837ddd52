#pragma once
// A hostile stand-in on loopback: whatever it is asked, it answers with a response that does
// not end, as a broken or hostile site may. It stops by itself after a set number of bytes
// (so a test that goes wrong still ends) or as soon as the client closes the connection.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace StandinSite {

enum class Endless {
  Descriptor,  // a 200 head, then a descriptor body that goes on and on (no length given)
  Header,      // a status line, then header lines that never come to the blank line
};

class EndlessServer {
 public:
  explicit EndlessServer(Endless what, std::int64_t limitBytes = std::int64_t{100} << 20);
  ~EndlessServer();  // stops
  EndlessServer(const EndlessServer&) = delete;
  EndlessServer& operator=(const EndlessServer&) = delete;

  // Listens on a free port of 127.0.0.1 and serves one connection at a time on a thread of
  // its own. False when it cannot listen.
  bool Start();
  void Stop();
  // "http://127.0.0.1:<port>/"
  std::string BaseUrl() const;
  // Bytes written to clients so far, over every connection; connections answered so far.
  std::int64_t BytesSent() const { return sent_; }
  int Connections() const { return connections_; }

 private:
  void Serve();
  void Answer(int socket);
  // Writes all of `bytes` unless the client goes or the server stops; false then.
  bool Send(int socket, const std::string& bytes);

  Endless what_;
  std::int64_t limit_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::int64_t> sent_{0};
  std::atomic<int> connections_{0};
};

}  // namespace StandinSite
