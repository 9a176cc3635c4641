// The process-wide state of the system dictionary; all zero at load time.
#include "api/sys_dict_state.h"

namespace kivdict {

SysDictState sysDictState = {nullptr, 0, nullptr, nullptr};

}  // namespace kivdict
