// Work that runs on a worker thread reaches the windows only through the user-interface thread:
// calls handed over to it (waited for, or only queued), and an environment whose boxes and
// dialogs always show on it.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/env.h"

namespace duduved {

// Whether the calling thread is the one `context` lives in.
inline bool OnThreadOf(const QObject* context) {
  return QThread::currentThread() == context->thread();
}

// Runs `call` on the thread of `context` and gives its result: at once when that is the calling
// thread, else queued there while the caller waits. That thread must not itself be waiting for
// the caller. When `context` goes away first, the call does not run and a value-initialised
// result comes back.
template <typename Fn>
auto CallOnThreadOf(QObject* context, Fn&& call) -> std::invoke_result_t<Fn> {
  using Result = std::invoke_result_t<Fn>;
  if (OnThreadOf(context)) return call();
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(context, std::forward<Fn>(call), Qt::BlockingQueuedConnection);
  } else {
    Result result{};
    QMetaObject::invokeMethod(context, std::forward<Fn>(call), Qt::BlockingQueuedConnection,
                              &result);
    return result;
  }
}

// Runs `call` on the thread of `context`: at once when that is the calling thread, else queued
// behind the calls handed over before it, without waiting.
inline void PostToThreadOf(QObject* context, std::function<void()> call) {
  if (OnThreadOf(context)) {
    call();
  } else {
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
  }
}

// Passes every call to `target`; the boxes and the server settings dialog, asked for from a
// worker thread, are shown on the application's thread while the worker waits. Before the
// application object exists (and after it is gone) every call goes straight through.
class UiThreadEnv : public EnvWrapper {
 public:
  explicit UiThreadEnv(Env* target) : EnvWrapper(target) {}

  void MessageBox(const std::string& title, const std::string& text) override;
  void ErrorBox(const std::string& title, const std::string& text) override;
  void ServerSettingsDialog(const std::string& caption, const std::string& settings_name) override;

 private:
  void OnUiThread(const std::function<void()>& call);
};

}  // namespace duduved
