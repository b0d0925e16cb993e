// The base of all network components: the status and work events with their work brackets, and
// the count on the process-wide socket layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/work_mode.h"

namespace duduved {

enum class TIdStatus {
  kResolving = 0,      // "Resolving hostname %s."
  kConnecting = 1,     // "Connecting to %s."
  kConnected = 2,      // "Connected."
  kDisconnecting = 3,  // "Disconnecting from %s."
  kDisconnected = 4,   // "Not connected."
  kText = 5            // "%s"
};

class TIdComponent;

using TNotifyEvent = std::function<void(TIdComponent* Sender)>;
using TIdStatusEvent = std::function<void(TIdComponent* axSender, TIdStatus axStatus,
                                          const std::string& asStatusText)>;
using TWorkBeginEvent =
    std::function<void(TIdComponent* Sender, TWorkMode AWorkMode, int64_t AWorkCountMax)>;
using TWorkEvent =
    std::function<void(TIdComponent* Sender, TWorkMode AWorkMode, int64_t AWorkCount)>;
using TWorkEndEvent = std::function<void(TIdComponent* Sender, TWorkMode AWorkMode)>;

struct WorkState {
  int level = 0;  // open brackets
  int64_t expected_total = 0;
  int64_t position = 0;  // bytes counted since the outermost bracket opened
};

class TIdComponent {
 public:
  TIdComponent();
  virtual ~TIdComponent();
  TIdComponent(const TIdComponent&) = delete;
  TIdComponent& operator=(const TIdComponent&) = delete;

  // Events; one without a handler is skipped.
  TIdStatusEvent OnStatus;
  TWorkBeginEvent OnWorkBegin;
  TWorkEvent OnWork;
  TWorkEndEvent OnWorkEnd;

  const WorkState& GetWorkState(TWorkMode mode) const;

  // Work brackets nest per mode: only the outermost fires OnWorkBegin and OnWorkEnd. Counted
  // bytes fire OnWork with the running total, and only inside a bracket.
  void BeginWork(TWorkMode mode, int64_t expected_total);
  void DoWork(TWorkMode mode, int64_t count);
  void EndWork(TWorkMode mode);

  // Fires OnStatus with the status's text, `argument` filled in.
  void DoStatus(TIdStatus status, const std::string& argument = "");

 private:
  WorkState work_[2];
};

// The status text for a status and its argument.
std::string StatusText(TIdStatus status, const std::string& argument);

}  // namespace duduved
