#pragma once
// How the program ends when it cannot start or cannot go on: it says why on
// standard error, and in a box as well when it has a window to show one over,
// and ends with a failure status. It never goes on without its window, and
// never ends by an abort.

#include <string>

#include "platform/MessageBox.h"

namespace kv::app {

// Says why the program cannot start or go on: on standard error, and also in
// a box of boxes when given (a window is shown). The exit status for main().
int CannotGoOn(const std::string& why, platform::MessageBoxService* boxes = nullptr);

// Made before the application object. The window toolkit starts threads of
// its own (the reader of the display connection, D-Bus, the pool that paints
// large areas); when the system refuses one it only warns, and then waits
// for that thread for ever: the program would live on without a window, or
// hang in its first paint. From here on such a thread ends the program at
// once, saying why on standard error: no window can be trusted to show a box
// then.
void EndWhenToolkitThreadsFail();

// Made after the application object. The painting pool keeps the threads it
// has made for the whole run instead of ending them when idle, so that a
// session running near the user's limit of processes and threads does not
// need new ones to paint.
void KeepToolkitThreads();

}  // namespace kv::app
