// One piece of long work (a conversion, a sort, a transfer) on a worker thread, so that the
// window that started it keeps painting and moving. The work itself knows nothing of Qt; what it
// reports on the way reaches the window as queued signals, and its end, with the error that ended
// it, runs back on the window's thread.
#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <memory>

class QThread;

namespace duduved {

class BackgroundRun : public QObject {
  Q_OBJECT

 public:
  explicit BackgroundRun(QObject* parent = nullptr);
  // Waits for a run still going (see WaitForEnd).
  ~BackgroundRun() override;

  // Runs `work` on a new worker thread; one run at a time (false, and nothing starts, while one
  // is going). When it has ended, `end` runs on this object's thread with the exception that
  // ended the work, or null; everything the worker signalled before its end has been delivered
  // by then, and what the work wrote can be read. `end` must not throw.
  bool Start(std::function<void()> work, std::function<void(std::exception_ptr)> end);

  // From Start until `end` is called.
  bool Running() const { return running_; }

  // Runs the event loop until the run in progress, `end` included, is over; returns at once
  // when none is (also from inside `end`). The windows stay live meanwhile.
  void WaitForEnd();

 signals:
  void Ended();

 private:
  void Finish();

  bool running_ = false;
  std::unique_ptr<QThread> thread_;
  std::exception_ptr error_;
  std::function<void(std::exception_ptr)> end_;
};

}  // namespace duduved
