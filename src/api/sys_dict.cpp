// The resource information as DictDB_GetResInfo hands it out.
#include "api/sys_dict.h"

namespace kivdict {
namespace {

const char kUndefinedName[] = "(undefined)";
const char kEmptyText[] = "";

}  // namespace

// The fallbacks replace null only, so a loaded name or description that is empty is passed on as
// it is. All three out pointers must be non-null, because each is written unconditionally.
void SysDict_GetResInfo(const SystemDictionary &dictionary, std::uint32_t *number,
                        const char **name, const char **description) {
  *number = dictionary.resourceNumber();
  *name = dictionary.resourceName() != nullptr ? dictionary.resourceName() : kUndefinedName;
  *description =
      dictionary.resourceDescription() != nullptr ? dictionary.resourceDescription() : kEmptyText;
}

}  // namespace kivdict
