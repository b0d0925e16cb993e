// What a network call that must fail raised, so that a test states the expected socket error in
// one line.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "net/exceptions.h"

namespace duduved::testing {

struct SocketFailure {
  int code = 0;  // 0: no socket error was raised
  std::string text;
};

// Runs `action`, which must raise EIdSocketError; raising nothing is a test failure.
inline SocketFailure SocketFailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EIdSocketError& e) {
    return {e.SocketErrorCode(), e.what()};
  }
  ADD_FAILURE() << "no socket error";
  return {};
}

}  // namespace duduved::testing
