#pragma once
// A bare TCP listener on a free loopback port that hands each connection, one at a time, to
// a session function on a thread of its own: for protocols the stand-in site does not
// speak (a small FTP server) and for looking at the first bytes a client sends.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace TestSupport {

// A socket bound to a free loopback port, listening when asked: its descriptor (-1 on
// failure) and the port.
inline int BindLoopback(int& port, bool listen) {
  port = 0;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listen && ::listen(fd, 4) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// A listening socket on a free loopback port: its descriptor (-1 on failure) and the port.
inline int ListenOnLoopback(int& port) { return BindLoopback(port, true); }

// A loopback port bound but never listened on, held for the object's life: a connection to
// it is refused, and neither another server nor a client's own port can take it meanwhile,
// as they can take the port of a server that has stopped.
class RefusingPort {
 public:
  RefusingPort() : fd_(BindLoopback(port_, false)) {}
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  ~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }

  int Port() const { return port_; }  // 0 when no port could be bound
  // "127.0.0.1:<port>", as a failure to reach it names the host.
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  // "http://127.0.0.1:<port>/", the root of a site that is down.
  std::string BaseUrl() const { return "http://" + Host() + "/"; }

 private:
  int port_ = 0;
  int fd_ = -1;
};

class LoopbackListener {
 public:
  using Session = std::function<void(int fd)>;

  explicit LoopbackListener(Session session) : session_(std::move(session)) {
    fd_ = ListenOnLoopback(port_);
    if (fd_ >= 0) thread_ = std::thread([this] { Serve(); });
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }

  int Port() const { return port_; }  // 0 when it could not listen

  // Waits up to `ms` for `fd` to become readable.
  static bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
  }

 private:
  void Serve() {
    while (!stop_) {
      if (!Readable(fd_, 50)) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      session_(client);
      ::close(client);
    }
  }

  Session session_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A server that takes each request and then holds the connection: it sends `answer` (the
// status line and headers, say, or nothing at all) and never another byte, until the client
// goes or the server is destroyed. Plays a server that holds back its answer or its body.
class SilentServer {
 public:
  explicit SilentServer(std::string answer = std::string())
      : answer_(std::move(answer)), listener_([this](int fd) { Hold(fd); }) {}
  ~SilentServer() { stop_ = true; }  // before the listener joins its thread
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(listener_.Port()) + path;
  }
  int RequestsSeen() const { return requests_; }
  // Connections whose client has closed them.
  int ClientsGone() const { return gone_; }

 private:
  void Hold(int fd) {
    char buffer[4096];
    bool answered = false;
    while (!stop_) {
      if (!LoopbackListener::Readable(fd, 20)) continue;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        ++gone_;
        return;
      }
      if (!answered) {
        answered = true;
        if (!answer_.empty()) (void)::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        ++requests_;
      }
    }
  }

  std::string answer_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::atomic<int> gone_{0};
  LoopbackListener listener_;
};

}  // namespace TestSupport
