// The progress line: "\r", the text, and the terminal's erase to the end of
// the line.
#include "tools/progress.h"

#include "tools/os.h"

namespace kivdict::tool {
namespace {

// Shared by all Progress objects and read at each draw, so a change also reaches those already
// constructed.
std::chrono::milliseconds startDelay{500};

}  // namespace

void Progress::SetStartDelay(std::chrono::milliseconds delay) { startDelay = delay; }

Progress::Progress(std::ostream &err, bool enabled) : err_(err), enabled_(enabled) {}

bool Progress::ErrorIsTerminal() { return Os_IsTerminal(2); }

std::string Progress::Share(std::uint64_t done, std::uint64_t total) {
  if (total == 0 || total == UINT64_MAX) return "";
  // Capped at 1, so done past total still gives 100; the cast below cuts fractions off: 2 of 3
  // gives " 66 %".
  const double share = done >= total ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
  return " " + std::to_string(static_cast<int>(share * 100)) + " %";
}

void Progress::Show(const std::string &text) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  // Without a line on screen the limit doesn't apply, so the first Show after Clear may draw at
  // once.
  if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
  Draw(text, now);
}

void Progress::Phase(const std::string &text) {
  if (enabled_) Draw(text, Clock::now());
}

void Progress::Draw(const std::string &text, Clock::time_point now) {
  // Returning before shown_ is set keeps Clear from writing escapes when no line was drawn.
  if (now - start_ < startDelay) return;
  last_ = now;
  shown_ = true;
  err_ << '\r' << text << "\x1b[K" << std::flush;
}

void Progress::Clear() {
  if (!shown_) return;
  shown_ = false;
  err_ << "\r\x1b[K" << std::flush;
}

}  // namespace kivdict::tool
