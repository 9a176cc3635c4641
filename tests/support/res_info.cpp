/*
 * Fetches the resource information into plain strings, so that comparing or printing it later
 * touches no pointer of the library.
 */
#include "support/res_info.h"

#include <gtest/gtest.h>

#include "kivdict/kivdict.h"

namespace kivdict::test {

void PrintTo(const ResInfo &info, std::ostream *os) {
  *os << "{" << info.number << ", \"" << info.name << "\", \"" << info.description << "\"}";
}

ResInfo GetResInfo() {
  std::uint32_t number = 0xDEADBEEF;
  const char *name = nullptr;
  const char *description = nullptr;
  EXPECT_EQ(DictDB_GetResInfo(&number, &name, &description), KIVDICT_OK);
  // EXPECT does not stop the function, so the return below still has to cope with a null pointer.
  EXPECT_NE(name, nullptr);
  EXPECT_NE(description, nullptr);
  return {number, name != nullptr ? name : "<null>",
          description != nullptr ? description : "<null>"};
}

}  // namespace kivdict::test
