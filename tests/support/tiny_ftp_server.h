#pragma once
// Just enough of an FTP server for anonymous passive-mode downloads of a few files, on a
// free loopback port; records the commands it receives. Folders are not kept apart: a file
// is found by its last name whatever folder the client changed to.
#include <sys/socket.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_listener.h"

namespace TestSupport {

class TinyFtpServer {
 public:
  // `files`: each file's name and body.
  explicit TinyFtpServer(std::map<std::string, std::string> files)
      : files_(std::move(files)), listener_([this](int fd) { Session(fd); }) {}
  int Port() const { return listener_.Port(); }
  // "ftp://127.0.0.1:<port>" followed by `path` (which starts with "/").
  std::string Url(const std::string& path) const { return "ftp://127.0.0.1:" + std::to_string(Port()) + path; }
  std::vector<std::string> Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  static void Send(int fd, const std::string& text) {
    for (std::size_t sent = 0; sent < text.size();) {
      const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  // The next command line without its line end; false at the end of the connection.
  static bool ReadLine(int fd, std::string& pending, std::string& line) {
    for (;;) {
      if (const std::size_t end = pending.find("\r\n"); end != std::string::npos) {
        line = pending.substr(0, end);
        pending.erase(0, end + 2);
        return true;
      }
      if (!LoopbackListener::Readable(fd, 5000)) return false;
      char buffer[256];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void Session(int fd) {
    Send(fd, "220 ready\r\n");
    std::string pending, line;
    int dataPort = 0;
    int data = -1;  // the passive-mode listening socket
    while (ReadLine(fd, pending, line)) {
      {
        std::lock_guard lock(mutex_);
        commands_.push_back(line);
      }
      const std::size_t space = line.find(' ');
      const std::string command = line.substr(0, space);
      const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
      const auto file = files_.find(argument);
      if (command == "USER") {
        Send(fd, "331 any password will do\r\n");
      } else if (command == "PASS") {
        Send(fd, "230 logged in\r\n");
      } else if (command == "PWD") {
        Send(fd, "257 \"/\"\r\n");
      } else if (command == "TYPE" || command == "CWD") {
        Send(fd, "200 ok\r\n");
      } else if (command == "SIZE") {
        Send(fd, file != files_.end() ? "213 " + std::to_string(file->second.size()) + "\r\n" : "550 no such file\r\n");
      } else if (command == "EPSV" && data < 0 && (data = ListenOnLoopback(dataPort)) >= 0) {
        Send(fd, "229 Entering Extended Passive Mode (|||" + std::to_string(dataPort) + "|)\r\n");
      } else if (command == "RETR" && file != files_.end() && data >= 0 && LoopbackListener::Readable(data, 5000)) {
        Send(fd, "150 sending\r\n");
        const int transfer = ::accept(data, nullptr, nullptr);
        if (transfer >= 0) {
          Send(transfer, file->second);
          ::close(transfer);
        }
        Send(fd, "226 sent\r\n");
      } else if (command == "QUIT") {
        Send(fd, "221 bye\r\n");
        break;
      } else {
        Send(fd, "550 not here\r\n");
      }
    }
    if (data >= 0) ::close(data);
  }

  const std::map<std::string, std::string> files_;
  std::mutex mutex_;
  std::vector<std::string> commands_;
  LoopbackListener listener_;  // last: it calls Session, which uses the members above
};

}  // namespace TestSupport
