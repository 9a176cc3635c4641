// The progress line: "\r", the text, and the terminal's erase to the end of
// the line.
#include "tools/progress.h"

#include <unistd.h>

namespace kivdict::tool {

Progress::Progress(std::ostream &err, bool enabled) : err_(err), enabled_(enabled) {}

bool Progress::ErrorIsTerminal() { return ::isatty(2) == 1; }

void Progress::Show(const std::string &text) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < std::chrono::milliseconds(500)) return;
  if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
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
