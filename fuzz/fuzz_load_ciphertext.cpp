// The file loader on any file bytes, incomplete last blocks included.
// Checked: the code is 0 exactly when the decrypted whole blocks hold a
// header that passes, and then a system dictionary exists; the index is a
// valid tree of well-formed records (see CheckSystemDictionary); lookups of
// its headwords keep the count protocol; and the index and the resource
// information agree with the strict reader on the decrypted whole blocks
// (see CheckAgainstStrictParse).
#include <optional>
#include <string>

#include "api/sys_dict.h"
#include "source/dict_source.h"
#include "fuzz_support.h"

KIVDICT_FUZZ_TARGET(load_ciphertext) {
  using namespace kivdict;
  using namespace kivdict::fuzz;
  static ScratchFile file;

  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const std::int32_t code = LoadBytes(file, bytes);
  const std::optional<std::string> plaintext = DictSource_Decrypt(bytes.substr(0, size - size % 16));
  FUZZ_CHECK(plaintext.has_value());
  FUZZ_CHECK(code == (HeaderPasses(*plaintext) ? 0 : 7));
  FUZZ_CHECK((SysDict_Instance().handle() != nullptr) == (code == 0));

  const ModelIndex view = CheckSystemDictionary();
  const ResourceView resources = CurrentResources();
  // The reader delivers the whole blocks only, so they are what the strict
  // reader is given.
  if (code == 0) CheckAgainstStrictParse(view, resources, *plaintext, 1);
  CheckLookupsOfSystemDictionary(view, 8);

  DictDB_CleanUpSysDict();
  return 0;
}
