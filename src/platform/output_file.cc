#include "platform/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/env.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/filesystem.h"

namespace duduved {
namespace {

// The names of the temporary files that exist now, for the signal handler. A handler may only
// read plain memory, so the names are copied into fixed slots.
struct Slot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> ready{false};
  char path[PATH_MAX];
};
constexpr int kSlots = 16;
Slot g_slots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::once_flag g_handlers_once;

void RemoveTemporariesAndStop(int signal_number) {
  for (Slot& slot : g_slots) {
    if (slot.ready.load(std::memory_order_acquire)) ::unlink(slot.path);
  }
  // The default action ends the process as the signal would have without this handler.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void InstallSignalHandlers() {
  for (const int signal_number : kSignals) {
    struct sigaction current;
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    // A program that ignores or handles the signal itself keeps doing so.
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);  // cannot fail for these signals
  }
}

// Returns the slot, or -1 when all are taken (the file is then only removed on errors).
int RegisterTemporary(const std::string& path) {
  std::call_once(g_handlers_once, InstallSignalHandlers);
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (g_slots[i].claimed.compare_exchange_strong(expected, true)) {
      std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
      g_slots[i].ready.store(true, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void UnregisterTemporary(int* slot) {
  if (*slot < 0) return;
  g_slots[*slot].ready.store(false, std::memory_order_release);
  g_slots[*slot].claimed.store(false, std::memory_order_release);
  *slot = -1;
}

int ErrorFromErrno() { return WindowsErrorFromErrno(errno); }

// A fresh hidden name beside the target; kept short enough for any file system.
std::string FreshTemporaryName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderPart(target);
  const std::string base = target.substr(folder.size(), 200);
  return folder + "." + base + "." + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1)) + ".tmp";
}

// Gives the unnamed file `fd` the name `name`. Returns 0 or an errno.
int LinkUnnamed(int fd, const std::string& name) {
  // Through /proc any user may link it; the empty path needs a privilege.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

// Gives the file open as `fd` a temporary name: creates it (`fd` < 0) or links the unnamed file.
int NameTemporary(Replacement* replacement, int* fd) {
  const std::string& fixed_name = replacement->options.temporary_name;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        fixed_name.empty() ? FreshTemporaryName(replacement->target) : fixed_name;
    // Registered first: a signal between the two steps must find the name.
    int slot = RegisterTemporary(name);
    int error = 0;
    if (*fd < 0) {
      *fd = CurrentEnv().CreateFile(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                    replacement->options.creation_mode);
      if (*fd < 0) error = errno;
    } else {
      error = LinkUnnamed(*fd, name);
    }
    if (error == 0) {
      replacement->temporary = name;
      replacement->slot = slot;
      return 0;
    }
    UnregisterTemporary(&slot);
    // A fixed name that is taken stays taken.
    if (error != EEXIST || !fixed_name.empty()) return WindowsErrorFromErrno(error);
  }
  return WindowsErrorFromErrno(EEXIST);
}

// An unnamed file is given its name through /proc when it is complete; without /proc it could
// not be, so named files are used from the start.
bool CanLinkUnnamedFiles() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// The errors of a file system (or kernel) that has no unnamed files.
bool UnnamedUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Makes the temporary file beside the target: an unnamed one where the file system has them,
// else a named one.
int MakeTemporary(Replacement* replacement, int* fd) {
  if (CanLinkUnnamedFiles()) {
    // The target is a resolved path, so it names its folder.
    *fd = CurrentEnv().CreateFile(FolderPart(replacement->target), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                                  replacement->options.creation_mode);
    if (*fd >= 0) return 0;
    // Anything but "this file system cannot" is the folder's own fault and ends here.
    if (!UnnamedUnsupported(errno)) return ErrorFromErrno();
  }
  return NameTemporary(replacement, fd);
}

// The permission bits the options ask for, or the old file's owner and bits (in this order: a
// change of owner clears the set-user-ID bit).
int SetAttributes(const Replacement& replacement, int fd) {
  if (replacement.options.mode >= 0) {
    const mode_t mode = static_cast<mode_t>(replacement.options.mode) & 07777;
    return ::fchmod(fd, mode) == 0 ? 0 : ErrorFromErrno();
  }
  struct stat old;
  if (::stat(replacement.target.c_str(), &old) != 0) return 0;  // a new file
  struct stat mine;
  if (::fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid)) {
    // Only a privileged process may give a file away; otherwise the new file is the writer's,
    // as any newly written file is.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) return ErrorFromErrno();
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) return ErrorFromErrno();
  return 0;
}

}  // namespace

int BeginReplacement(const std::string& name, Replacement* replacement, int* fd,
                     const ReplacementOptions& options) {
  *replacement = Replacement{};
  replacement->options = options;
  *fd = -1;
  if (const int error = ResolveOutputPath(name, &replacement->target)) return error;
  const char* target = replacement->target.c_str();
  struct stat st;
  if (::stat(target, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return WindowsErrorFromErrno(EISDIR);
    if (!S_ISREG(st.st_mode)) {
      *fd = ::open(target, O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (*fd < 0) return ErrorFromErrno();
      replacement->in_place = true;
      return 0;
    }
    // As when the file itself is opened for writing: one this process may not write is refused.
    if (::faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) return ErrorFromErrno();
  } else if (errno != ENOENT) {
    return ErrorFromErrno();
  }
  return MakeTemporary(replacement, fd);
}

int CommitReplacement(Replacement* replacement, int fd) {
  if (replacement->in_place) {
    *replacement = Replacement{};
    return ::close(fd) == 0 ? 0 : ErrorFromErrno();
  }
  int error = SetAttributes(*replacement, fd);
  if (error == 0 && replacement->options.sync && ::fsync(fd) != 0) error = ErrorFromErrno();
  if (error == 0 && replacement->temporary.empty()) error = NameTemporary(replacement, &fd);
  if (::close(fd) != 0 && error == 0) error = ErrorFromErrno();
  if (error == 0 && ::rename(replacement->temporary.c_str(), replacement->target.c_str()) != 0) {
    error = ErrorFromErrno();
  }
  if (error != 0 && !replacement->temporary.empty()) ::unlink(replacement->temporary.c_str());
  UnregisterTemporary(&replacement->slot);
  *replacement = Replacement{};
  return error;
}

void DiscardReplacement(Replacement* replacement, int fd) {
  if (fd >= 0) ::close(fd);
  if (!replacement->in_place && !replacement->temporary.empty()) {
    ::unlink(replacement->temporary.c_str());
  }
  UnregisterTemporary(&replacement->slot);
  *replacement = Replacement{};
}

}  // namespace duduved
