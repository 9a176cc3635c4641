// A progress line for long runs on a terminal: shown on standard error only
// when it is a terminal and only once a run has taken half a second, redrawn
// in place at most ten times a second, and cleared before anything else is
// printed there.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

namespace kivdict::tool {

class Progress {
 public:
  // enabled: standard error is a terminal.
  Progress(std::ostream &err, bool enabled);
  ~Progress() { Clear(); }
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  void Show(const std::string &text);
  // Removes the line, when one is shown.
  void Clear();

  // True when standard error is a terminal.
  static bool ErrorIsTerminal();

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream &err_;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

}  // namespace kivdict::tool
