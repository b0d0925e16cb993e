// Records the events of network components as short texts, in the order they fire.
#pragma once

#include <string>
#include <vector>

#include "net/id_component.h"
#include "net/tcp_client.h"

namespace duduved::testing {

class EventLog {
 public:
  // Work events: "begin MODE MAX", "work MODE COUNT", "end MODE".
  void AttachWork(TIdComponent& component) {
    component.OnWorkBegin = [this](TIdComponent* sender, TWorkMode mode, int64_t max) {
      Add(sender, "begin " + Mode(mode) + " " + std::to_string(max));
    };
    component.OnWork = [this](TIdComponent* sender, TWorkMode mode, int64_t count) {
      Add(sender, "work " + Mode(mode) + " " + std::to_string(count));
    };
    component.OnWorkEnd = [this](TIdComponent* sender, TWorkMode mode) {
      Add(sender, "end " + Mode(mode));
    };
  }
  void AttachStatus(TIdComponent& component) {
    component.OnStatus = [this](TIdComponent* sender, TIdStatus status, const std::string& text) {
      Add(sender, "status " + std::to_string(static_cast<int>(status)) + " " + text);
    };
  }
  void AttachConnection(TIdTCPClient& client) {
    client.OnConnected = [this](TIdComponent* sender) { Add(sender, "connected"); };
    client.OnDisconnected = [this](TIdComponent* sender) { Add(sender, "disconnected"); };
  }
  void AttachAll(TIdTCPClient& client) {
    AttachWork(client);
    AttachStatus(client);
    AttachConnection(client);
  }

  // Texts of events whose sender was `sender` are kept as they are; any other sender's texts
  // are kept with "other: " in front.
  void SetOwner(const TIdComponent* owner) { owner_ = owner; }

  const std::vector<std::string>& Events() const { return events_; }
  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& e : events_) n += e == text ? 1 : 0;
    return n;
  }
  // The work events only.
  std::vector<std::string> Work() const {
    std::vector<std::string> work;
    for (const auto& e : events_) {
      if (e.find("begin ") != std::string::npos || e.find("work ") != std::string::npos ||
          e.find("end ") != std::string::npos) {
        work.push_back(e);
      }
    }
    return work;
  }
  void Clear() { events_.clear(); }

 private:
  static std::string Mode(TWorkMode mode) { return std::to_string(static_cast<int>(mode)); }
  void Add(const TIdComponent* sender, const std::string& text) {
    events_.push_back(owner_ == nullptr || sender == owner_ ? text : "other: " + text);
  }

  const TIdComponent* owner_ = nullptr;
  std::vector<std::string> events_;
};

}  // namespace duduved::testing
