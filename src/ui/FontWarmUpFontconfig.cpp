// The toolkit finds fonts through fontconfig: its configuration is read
// beside the start of the application. fontconfig builds its configuration
// once per process and may be called from any thread.
#include <fontconfig/fontconfig.h>

#include "platform/Threads.h"
#include "ui/FontWarmUp.h"

namespace kv::ui {

// Only a head start: without a thread for it, the toolkit reads the
// configuration itself when it first needs it.
FontWarmUp::FontWarmUp() {
  platform::StartThread(&thread_, [] { FcInit(); });
}

FontWarmUp::~FontWarmUp() { Wait(); }

void FontWarmUp::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace kv::ui
