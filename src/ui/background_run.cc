#include "ui/background_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace duduved {

BackgroundRun::BackgroundRun(QObject* parent) : QObject(parent) {}

BackgroundRun::~BackgroundRun() { WaitForEnd(); }

bool BackgroundRun::Start(std::function<void()> work, std::function<void(std::exception_ptr)> end) {
  if (running_) return false;
  running_ = true;
  error_ = nullptr;
  end_ = std::move(end);
  thread_.reset(QThread::create([this, work = std::move(work)] {
    // Whatever ends the work is carried back to this object's thread.
    try {
      work();
    } catch (...) {
      error_ = std::current_exception();
    }
  }));
  // Emitted on the worker as its last act; queued here behind everything it signalled before.
  connect(thread_.get(), &QThread::finished, this, &BackgroundRun::Finish, Qt::QueuedConnection);
  thread_->start();
  return true;
}

void BackgroundRun::WaitForEnd() {
  // Not a QEventLoop of its own: one that an exit() of the application has ended, or will end at
  // once, must not cut the wait short.
  while (running_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BackgroundRun::Finish() {
  thread_->wait();
  thread_.reset();
  std::exception_ptr error = std::exchange(error_, nullptr);
  std::function<void(std::exception_ptr)> end = std::exchange(end_, nullptr);
  running_ = false;
  if (end) end(error);
  emit Ended();
}

}  // namespace duduved
