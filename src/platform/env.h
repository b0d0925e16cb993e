// The environment the program runs in: everything the engines and the frame take from the
// platform that a test may need to replace (the local time, the registry view, the socket calls,
// the boxes shown to the user, the server settings dialog, the program file's path, file writes,
// the files made beside others).
// Env::Default() is the system's; each program's main installs its own over it once, and a test
// installs one that records or fails what it needs. EnvWrapper passes every call on to another
// Env, so a replacement overrides only the calls it changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace duduved {

class RegistryView;
class SocketApi;

class Env {
 public:
  virtual ~Env() = default;

  // The system's environment; it lives until the process ends. Its boxes go to standard error as
  // "title: text", and it has no server settings dialog.
  static Env* Default();

  // The local time now (the time stamps of the log).
  virtual std::tm LocalTimeNow() = 0;

  // The registry view that the machine-identity lookups read (registry.h).
  virtual std::shared_ptr<const RegistryView> Registry() = 0;

  // The socket calls of the network layer (socket_api.h).
  virtual SocketApi& Sockets() = 0;

  // A modal box with a title and one OK button (the "FEIL" boxes).
  virtual void MessageBox(const std::string& title, const std::string& text) = 0;
  // The application's standard error box for an unhandled error, text as given.
  virtual void ErrorBox(const std::string& title, const std::string& text) = 0;

  // Shows the server settings dialog modally for one settings set and returns when it has closed.
  virtual void ServerSettingsDialog(const std::string& caption,
                                    const std::string& settings_name) = 0;

  // The full path of the running program file; empty when it cannot be had.
  virtual std::string ExecutablePath() = 0;

  // One write(2) of up to `size` bytes, at `offset` when it is not negative (pwrite(2), the file
  // position stays), else at the file position. Returns the count written or -1 with errno set.
  virtual int64_t Write(int fd, const char* data, size_t size, int64_t offset) = 0;

  // Makes a file beside another, to replace it or to lock it: open(2) of `path` with `flags`,
  // which hold O_TMPFILE (an unnamed file in the folder `path`) or O_CREAT, and the permission
  // bits `mode`. Returns the descriptor or -1 with errno set.
  virtual int CreateFile(const std::string& path, int flags, unsigned mode) = 0;
};

// Passes every call on to `target`, which must outlive the wrapper.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : target_(target) {}

  Env* target() const { return target_; }

  std::tm LocalTimeNow() override { return target_->LocalTimeNow(); }
  std::shared_ptr<const RegistryView> Registry() override { return target_->Registry(); }
  SocketApi& Sockets() override { return target_->Sockets(); }
  void MessageBox(const std::string& title, const std::string& text) override {
    target_->MessageBox(title, text);
  }
  void ErrorBox(const std::string& title, const std::string& text) override {
    target_->ErrorBox(title, text);
  }
  void ServerSettingsDialog(const std::string& caption, const std::string& settings_name) override {
    target_->ServerSettingsDialog(caption, settings_name);
  }
  std::string ExecutablePath() override { return target_->ExecutablePath(); }
  int64_t Write(int fd, const char* data, size_t size, int64_t offset) override {
    return target_->Write(fd, data, size, offset);
  }
  int CreateFile(const std::string& path, int flags, unsigned mode) override {
    return target_->CreateFile(path, flags, mode);
  }

 private:
  Env* target_;
};

// The environment in use: Env::Default() until another is installed.
Env& CurrentEnv();

// Installs `env` (nullptr: Env::Default() again) and returns the one it replaces. `env` must
// live while it is installed; install before other threads use the environment.
Env* InstallEnv(Env* env);

}  // namespace duduved
