#pragma once
// Reading the system's font configuration is the longest single step before
// the first frame of a window with text (several milliseconds, mostly
// parsing configuration files), and the window system's start does not need
// it. Made first thing in main(), a FontWarmUp reads it on a thread of its
// own while the application object starts; Wait() before the first window is
// built. Where the toolkit reads no such configuration, or no thread can be
// started for it, it does nothing.

#include <thread>

namespace kv::ui {

class FontWarmUp {
 public:
  FontWarmUp();
  // Waits for the thread, if Wait() was not called.
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

  void Wait();

 private:
  std::thread thread_;
};

}  // namespace kv::ui
