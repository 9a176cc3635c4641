// A progress line for long runs on a terminal: shown on standard error only
// when it is a terminal (and not hidden with -q), and only once a run has
// taken half a second; redrawn in place at most ten times a second, at once
// when a new phase begins, and cleared before anything else is printed there.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace kivdict::tool {

class Progress {
 public:
  // enabled: standard error is a terminal and the user did not ask for quiet.
  Progress(std::ostream &err, bool enabled);
  ~Progress() { Clear(); }
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // The line within a phase ("kivdict: reading x.jsonl: 12 MiB").
  void Show(const std::string &text);
  // The first line of a new phase ("kivdict: encrypting 40 MiB"), drawn
  // without waiting for the next tenth of a second.
  void Phase(const std::string &text);
  // Removes the line, when one is shown.
  void Clear();

  // True when standard error is a terminal.
  static bool ErrorIsTerminal();
  // " 45 %" of done out of total, or "" when total is unknown or 0.
  static std::string Share(std::uint64_t done, std::uint64_t total);
  // How long a run goes before its line appears: half a second, unless
  // changed (tests see every phase of a short run with 0).
  static void SetStartDelay(std::chrono::milliseconds delay);

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(const std::string &text, Clock::time_point now);

  std::ostream &err_;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

}  // namespace kivdict::tool
