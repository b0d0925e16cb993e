// A real FTP server for tests: tests/support/ftp_server.py (Debian's python3-pyftpdlib, run by
// /usr/bin/python3) on 127.0.0.1 (or ::1) with a port the system picks, serving a temporary root
// to a user with a password and to anonymous logins, in plain FTP or with explicit TLS
// (certificates made by tests/support/make_test_certs.sh). The server dies with the test process.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#ifndef DUDUVED_SOURCE_DIR
#error "DUDUVED_SOURCE_DIR must name the source tree (duduved_add_test defines it)"
#endif

#include "support/test_env.h"

extern char** environ;

namespace duduved::testing {

// `size` bytes of every value, in an order that depends on `seed`.
inline std::string PatternBytes(size_t size, uint32_t seed = 1) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

// Runs `argv` and waits for it; an empty text when it exited with 0, else what went wrong.
inline std::string RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    return "cannot start " + args[0];
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return args[0] + " " + args[1] + " failed";
}

// The test certificates in `dir` (see make_test_certs.sh): ca.pem, server.pem (localhost,
// 127.0.0.1, ::1), wronghost.pem (ftp.example.org), selfsigned.pem. An empty text, or the error.
inline std::string MakeTestCertificates(const std::string& dir) {
  return RunProgram(
      {"/bin/sh", std::string(DUDUVED_SOURCE_DIR) + "/tests/support/make_test_certs.sh", dir});
}

// Whether this machine can listen on the IPv6 loopback address ::1.
inline bool HasIPv6Loopback() {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 sa{};
  sa.sin6_family = AF_INET6;
  sa.sin6_addr = in6addr_loopback;
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  return ok;
}

struct FtpServerOptions {
  std::string host = "127.0.0.1";  // or "::1"
  std::string certfile;            // key, certificate and chain: TLS offered; empty: plain only
  std::string commands_file;       // every command line received (password hidden); empty: none
  bool cut_data_tls = false;       // data connections end without close_notify
  bool refuse_prot = false;        // "PROT" answered with 534
};

class FtpTestServer {
 public:
  static constexpr const char* kUser = "tester";
  static constexpr const char* kPassword = "secret";

  FtpTestServer() = default;
  ~FtpTestServer() { Stop(); }
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  // Starts the server on `root`, its command log in `log_file`. Returns an empty text, or what
  // went wrong.
  std::string Start(const std::string& root, const std::string& log_file,
                    const FtpServerOptions& options = {}) {
    int in_pipe[2];
    int out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) return "pipe failed";
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    std::string script = std::string(DUDUVED_SOURCE_DIR) + "/tests/support/ftp_server.py";
    std::vector<std::string> args = {
        "/usr/bin/python3", script,    "--root", root,     "--user",        kUser,
        "--password",       kPassword, "--log",  log_file, "--watch-stdin", "--host",
        options.host};
    if (!options.certfile.empty()) args.insert(args.end(), {"--certfile", options.certfile});
    if (options.cut_data_tls) args.push_back("--cut-data-tls");
    if (options.refuse_prot) args.push_back("--refuse-prot");
    if (!options.commands_file.empty()) {
      args.insert(args.end(), {"--commands", options.commands_file});
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    stdin_fd_ = in_pipe[1];
    if (rc != 0) {
      pid_ = -1;
      ::close(out_pipe[0]);
      return "cannot start /usr/bin/python3";
    }
    std::string line = ReadLine(out_pipe[0], 20000);
    ::close(out_pipe[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
      Stop();
      return "the FTP server did not start (is python3-pyftpdlib installed?)";
    }
    return "";
  }

  void Stop() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);  // the server's watcher ends it
    stdin_fd_ = -1;
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  int Port() const { return port_; }

 private:
  // One line from `fd`, waiting at most `timeout_ms` in all.
  static std::string ReadLine(int fd, int timeout_ms) {
    std::string line;
    for (int waited = 0; waited < timeout_ms; waited += 100) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      while (::read(fd, &c, 1) == 1) {
        if (c == '\n') return line;
        line += c;
      }
      return line;
    }
    return line;
  }

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

// A fixture with a temporary folder holding "root" (what the server serves) and "local" (the
// client's side), and the server running with `server_options_` (a subclass may set them before
// this SetUp runs; TempPath() is there already).
class FtpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.Path().empty());
    std::filesystem::create_directory(temp_.Path() + "/root");
    std::filesystem::create_directory(temp_.Path() + "/local");
    std::string error =
        server_.Start(temp_.Path() + "/root", temp_.Path() + "/server.log", server_options_);
    ASSERT_EQ("", error);
  }

  void TearDown() override {
    server_.Stop();
    std::string log = temp_.Path() + "/server.log";
    if (HasFailure() && std::filesystem::exists(log)) std::cerr << "Server log:\n" << ReadFile(log);
  }

  int ServerPort() const { return server_.Port(); }
  std::string RootPath(const std::string& name) const { return temp_.Path() + "/root/" + name; }
  std::string LocalPath(const std::string& name) const { return temp_.Path() + "/local/" + name; }
  std::string TempPath(const std::string& name) const { return temp_.Path() + "/" + name; }

  FtpServerOptions server_options_;

 private:
  TempDir temp_;
  FtpTestServer server_;
};

}  // namespace duduved::testing
