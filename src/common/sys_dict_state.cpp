// The process-wide state of the system dictionary; all zero at load time.
#include "common/sys_dict_state.h"

namespace kivdict {

SysDictState sysDictState = {nullptr, 0, nullptr, nullptr, {}};

}  // namespace kivdict
