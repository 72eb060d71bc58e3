#pragma once
// Starting a thread without an exception. The system refuses a new thread
// when the user's limit of processes and threads is reached (RLIMIT_NPROC
// counts threads too) or memory runs out; std::thread then throws, and an
// exception thrown where a thread is started from the event loop would end
// the program. Here the caller gets a failure to tell the user about.

#include <system_error>
#include <thread>
#include <utility>

#include "platform/Status.h"

namespace kv::platform {

// Why a thread could not be started, for the user.
Status ThreadFailure(const std::system_error& error);

// Starts body on a new thread held by *thread, which must hold none. On
// failure body is dropped and *thread holds none.
template <typename Body>
Status StartThread(std::thread* thread, Body&& body) {
  try {
    *thread = std::thread(std::forward<Body>(body));
  } catch (const std::system_error& error) {
    return ThreadFailure(error);
  }
  return {};
}

}  // namespace kv::platform
