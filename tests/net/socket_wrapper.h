// A socket interface that passes every call to the system's, for tests that change one call. It
// is the environment's socket interface for its life.
#pragma once

#include "platform/env.h"
#include "platform/socket_api.h"
#include "support/test_env.h"

namespace duduved::testing {

class SocketWrapper : public SocketApi {
 public:
  SocketWrapper() = default;
  SocketWrapper(const SocketWrapper&) = delete;
  SocketWrapper& operator=(const SocketWrapper&) = delete;

  int Socket(IpAddress::Family f) override { return sys().Socket(f); }
  int Bind(int s, const IpAddress& a, uint16_t p) override { return sys().Bind(s, a, p); }
  int Listen(int s, int backlog) override { return sys().Listen(s, backlog); }
  int Accept(int s, IpAddress* a, uint16_t* p) override { return sys().Accept(s, a, p); }
  int Connect(int s, const IpAddress& a, uint16_t p, int ms) override {
    return sys().Connect(s, a, p, ms);
  }
  int WaitReadable(int s, int ms) override { return sys().WaitReadable(s, ms); }
  int WaitWritable(int s, int ms) override { return sys().WaitWritable(s, ms); }
  int64_t Recv(int s, char* b, size_t n) override { return sys().Recv(s, b, n); }
  int64_t Send(int s, const char* d, size_t n) override { return sys().Send(s, d, n); }
  int ShutdownSend(int s) override { return sys().ShutdownSend(s); }
  int Close(int s) override { return sys().Close(s); }
  int LocalName(int s, IpAddress* a, uint16_t* p) override { return sys().LocalName(s, a, p); }
  int PeerName(int s, IpAddress* a, uint16_t* p) override { return sys().PeerName(s, a, p); }
  int SetNoDelay(int s) override { return sys().SetNoDelay(s); }
  int Resolve(const std::string& host, std::vector<IpAddress>* a) override {
    return sys().Resolve(host, a);
  }
  int LastError() override { return error_ != 0 ? error_ : sys().LastError(); }

 protected:
  // The socket calls of the environment beneath.
  SocketApi& sys() { return env_.target()->Sockets(); }
  // Makes the wrapper report `error` as the last error, for a call it failed itself.
  int Fail(int error) {
    error_ = error;
    return -1;
  }
  // Calls that pass to the system report the system's error again.
  void ClearError() { error_ = 0; }

 private:
  // The environment in use, with this wrapper as its socket interface.
  class WithSockets : public EnvWrapper {
   public:
    explicit WithSockets(SocketApi* sockets) : EnvWrapper(&CurrentEnv()), sockets_(sockets) {}
    SocketApi& Sockets() override { return *sockets_; }

   private:
    SocketApi* sockets_;
  };

  int error_ = 0;
  WithSockets env_{this};
  ScopedEnv installed_{&env_};
};

}  // namespace duduved::testing
