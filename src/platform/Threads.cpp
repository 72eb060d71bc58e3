#include "platform/Threads.h"

namespace kv::platform {

Status ThreadFailure(const std::system_error& error) {
  std::string text = "cannot start a thread: " + error.code().message();
  if (error.code() == std::errc::resource_unavailable_try_again) {
    text += "; this user may have as many processes and threads running as the system allows";
  }
  return Status::Failure(text, error.code().value());
}

}  // namespace kv::platform
