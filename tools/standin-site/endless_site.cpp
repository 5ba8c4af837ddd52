/*
 * A loopback HTTP server for tests that never finishes its answer. Start binds a port the kernel
 * picks and runs Serve on a thread of its own, which accepts one connection at a time and hands it
 * to Answer. Answer reads the request to its blank line, sends a head, then repeats a 64 KiB
 * Filler piece through Send until limit_ is reached, the client goes, or Stop sets stopping_.
 * Every wait polls for at most kTurnMs, so Stop's join returns within about one turn.
 */
#include "tools/standin-site/endless_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace StandinSite {
namespace {

constexpr int kTurnMs = 50;  // how often a waiting thread looks whether the server stops
constexpr std::size_t kPiece = 64 * 1024;
constexpr std::size_t kMaxRequestBytes = 64 * 1024;

// Waits until `socket` is ready for `events` or kTurnMs passed; true when ready.
bool Ready(int socket, short events) {
  pollfd p{socket, events, 0};
  return ::poll(&p, 1, kTurnMs) > 0;
}

// Each piece stays at or under kPiece. A descriptor pad line is 32 bytes, so 2048 of them fill
// exactly 64 KiB. A header line is about 1,010 bytes, and the 1,100 margin keeps the last one from
// going past the end.
std::string Filler(Endless what) {
  if (what == Endless::Descriptor) {
    std::string piece;
    while (piece.size() + 32 <= kPiece) piece += "<pad value=\"0123456789abcdef\"/>\n";
    return piece;
  }
  std::string piece;
  for (int line = 0; piece.size() + 1100 <= kPiece; ++line)
    piece += "X-Pad-" + std::to_string(line) + ": " + std::string(1000, 'a') + "\r\n";
  return piece;
}

}  // namespace

EndlessServer::EndlessServer(Endless what, std::int64_t limitBytes) : what_(what), limit_(limitBytes) {}

EndlessServer::~EndlessServer() { Stop(); }

bool EndlessServer::Start() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  // The zeroed port asks the kernel for a free one, and getsockname then reads it back into port_.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    listener_ = -1;
    return false;
  }
  port_ = ntohs(address.sin_port);
  stopping_ = false;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void EndlessServer::Stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

std::string EndlessServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void EndlessServer::Serve() {
  while (!stopping_) {
    if (!Ready(listener_, POLLIN)) continue;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    ++connections_;
    Answer(socket);
    ::close(socket);
  }
}

void EndlessServer::Answer(int socket) {
  // The request is read to its blank line (its content does not matter).
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes) {
    if (stopping_) return;
    if (!Ready(socket, POLLIN)) continue;
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  const std::string head = what_ == Endless::Descriptor
                               ? "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n"
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"2\">\n"
                               : "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
  if (!Send(socket, head)) return;
  const std::string piece = Filler(what_);
  // sent_ counts over every connection, so once limit_ is reached, any later connection gets only
  // the head.
  while (sent_ < limit_ && Send(socket, piece)) {
  }
}

bool EndlessServer::Send(int socket, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (stopping_) return false;
    if (!Ready(socket, POLLOUT)) continue;
    // With MSG_NOSIGNAL, a client that has closed shows up here as an error rather than as
    // SIGPIPE, so the endless loop in Answer ends on false.
    const ssize_t n = ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
    sent_ += n;
  }
  return true;
}

}  // namespace StandinSite
