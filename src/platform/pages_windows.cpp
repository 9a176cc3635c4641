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

}  // namespace kivdict
