/*
 * Supplies the POSIX environment that CurrentEnv returns until InstallEnv puts another in place.
 * It takes the local time from localtime_r, reads the registry from a file named by an environment
 * variable or else from the system, uses the system socket calls, writes boxes to standard error,
 * and makes plain readlink, write/pwrite and open calls. The installed pointer is atomic, and
 * InstallEnv returns the one it replaces, or Default() when none was installed, so a caller can
 * put it back.
 */
#include "platform/env.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/environment.h"
#include "platform/registry.h"
#include "platform/socket_api.h"

namespace duduved {
namespace {

class PosixEnv : public Env {
 public:
  std::tm LocalTimeNow() override {
    const std::time_t now = std::time(nullptr);
    std::tm result{};
    localtime_r(&now, &result);
    return result;
  }

  std::shared_ptr<const RegistryView> Registry() override {
    // The file is read anew at each call, so a test can change it between lookups.
    if (std::string file = EnvironmentVariable(kRegistryFileVariable); !file.empty()) {
      return MakeFileRegistryView(file);
    }
    // The system view is built once and shared by every later call; only the file-backed view is
    // rebuilt each time.
    static const std::shared_ptr<const RegistryView> system_view = MakeSystemRegistryView();
    return system_view;
  }

  SocketApi& Sockets() override { return SystemSockets(); }

  void MessageBox(const std::string& title, const std::string& text) override {
    WriteToStderr(title, text);
  }
  void ErrorBox(const std::string& title, const std::string& text) override {
    WriteToStderr(title, text);
  }

  void ServerSettingsDialog(const std::string&, const std::string&) override {}

  std::string ExecutablePath() override {
    std::vector<char> buffer(4096);
    for (;;) {
      const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (n < 0) return {};
      // readlink does not say when it cut the path, so a full buffer is taken as a cut one and the
      // read repeats with twice the room (4096, then 8192). The bytes carry no NUL, so n gives the
      // length.
      if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
      buffer.resize(buffer.size() * 2);
    }
  }

  int64_t Write(int fd, const char* data, size_t size, int64_t offset) override {
    // A negative offset selects write(2), which moves the file position.
    return offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
  }

  int CreateFile(const std::string& path, int flags, unsigned mode) override {
    return ::open(path.c_str(), flags, static_cast<mode_t>(mode));
  }

 private:
  static void WriteToStderr(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  }
};

// Atomic: the file layer's writer threads read it.
std::atomic<Env*> installed{nullptr};

}  // namespace

Env* Env::Default() {
  static Env* const env = new PosixEnv;  // never destroyed: threads may use it until the end
  return env;
}

Env& CurrentEnv() {
  Env* env = installed.load(std::memory_order_acquire);
  return env != nullptr ? *env : *Env::Default();
}

Env* InstallEnv(Env* env) {
  // acq_rel pairs with the acquire load in CurrentEnv, so a thread that sees the new pointer also
  // sees the environment it points to fully built.
  Env* previous = installed.exchange(env, std::memory_order_acq_rel);
  return previous != nullptr ? previous : Env::Default();
}

}  // namespace duduved
