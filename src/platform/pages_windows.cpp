// Pages straight from the system on Windows: VirtualAlloc, released whole
// with VirtualFree. Large pages need a privilege that hosts rarely hold, so
// huge is only a rounding unit here.
#include <windows.h>

#include "platform/platform.h"

namespace kivdict {

void *Platform_MapPages(std::size_t size, bool) {
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void Platform_UnmapPages(void *pages, std::size_t) {
  if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

// Decommitted pages leave the working set and the commit charge; committed
// again at once they stay in the mapping as zero pages that take memory only
// once touched. Should the commit fail, the range stays decommitted (and
// inaccessible): the caller is told not to use it.
bool Platform_DiscardPages(void *pages, std::size_t size) {
  if (size == 0) return true;
  if (!VirtualFree(pages, size, MEM_DECOMMIT)) return false;
  return VirtualAlloc(pages, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

}  // namespace kivdict
