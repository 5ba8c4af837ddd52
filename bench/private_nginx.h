#pragma once
// Debian's nginx as a second, independent server for the download benchmark: a private
// configuration in a folder of the benchmark's own (no daemon; its pid file, error log and
// temporary paths there), one worker serving a folder with sendfile on a free loopback port.
// Nothing of the system's nginx setup is read or changed. Started as root, the worker runs
// as nobody, so the served folder and its files must be readable by everyone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace Bench {

class PrivateNginx {
 public:
  // `workDir`: an empty folder of the caller's, readable by everyone.
  explicit PrivateNginx(std::string workDir) : dir_(std::move(workDir)) {}
  ~PrivateNginx() { Stop(); }
  PrivateNginx(const PrivateNginx&) = delete;
  PrivateNginx& operator=(const PrivateNginx&) = delete;

  // The nginx program on the PATH or in /usr/sbin; empty when it is not installed.
  static std::string Program() {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin";
    for (std::size_t start = 0; start <= path.size();) {
      std::size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      const std::string candidate = path.substr(start, end - start) + "/nginx";
      if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return {};
  }

  // Starts nginx and waits until it accepts connections. False, with `why` set, otherwise.
  bool Start(std::string& why) {
    const std::string program = Program();
    if (program.empty()) {
      why = "nginx is not installed";
      return false;
    }
    port_ = FreePort();
    std::filesystem::create_directories(Folder());
    const std::string conf = dir_ + "/nginx.conf";
    {
      std::ofstream out(conf);
      out << "daemon off;\n"
             "worker_processes 1;\n"
             "pid " << dir_ << "/nginx.pid;\n"
             "error_log " << dir_ << "/error.log;\n"
             "events { worker_connections 64; }\n"
             "http {\n"
             "  access_log off;\n"
             "  client_body_temp_path " << dir_ << "/body;\n"
             "  proxy_temp_path " << dir_ << "/proxy;\n"
             "  fastcgi_temp_path " << dir_ << "/fastcgi;\n"
             "  uwsgi_temp_path " << dir_ << "/uwsgi;\n"
             "  scgi_temp_path " << dir_ << "/scgi;\n"
             "  sendfile on;\n"
             "  default_type application/octet-stream;\n"
             "  server {\n"
             "    listen 127.0.0.1:" << port_ << ";\n"
             "    root " << Folder() << ";\n"
             "  }\n"
             "}\n";
    }
    std::vector<std::string> args = {program, "-e", dir_ + "/error.log", "-c", conf};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (port_ == 0 || posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      why = "nginx could not be started";
      pid_ = 0;
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Accepts()) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
        why = "nginx did not start serving; see " + dir_ + "/error.log";
        Stop();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  void Stop() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  // The folder nginx serves; files put there must be readable by everyone.
  std::string Folder() const { return dir_ + "/www"; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  static int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
      port = ntohs(addr.sin_port);
    if (fd >= 0) close(fd);
    return port;
  }

  bool Accepts() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0) close(fd);
    return ok;
  }

  std::string dir_;
  int port_ = 0;
  pid_t pid_ = 0;
};

}  // namespace Bench
