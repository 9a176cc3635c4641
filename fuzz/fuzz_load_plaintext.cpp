// The file loader on any plaintext: the input, padded with zero bytes to
// whole blocks, is encrypted under the configured key and loaded through the
// real reader, so the decryption path runs as well. Inputs whose length is
// a multiple of three are loaded twice, to merge into a present dictionary.
// Checked: the code is 0 exactly when the header passes, and then a system
// dictionary exists; the index is a valid tree of well-formed records (see
// CheckSystemDictionary); lookups of its headwords keep the count protocol
// and fill records as the reference does; and the index and the resource
// information agree with the strict reader (see CheckAgainstStrictParse).
#include <string>

#include "api/sys_dict.h"
#include "source/dict_source.h"
#include "fuzz_support.h"

KIVDICT_FUZZ_TARGET(load_plaintext) {
  using namespace kivdict;
  using namespace kivdict::fuzz;
  static ScratchFile file;

  std::string plaintext(reinterpret_cast<const char *>(data), size);
  plaintext.append((16 - plaintext.size() % 16) % 16, '\0');
  const std::string ciphertext = DictSource_Encrypt(plaintext);
  const int times = size % 3 == 0 ? 2 : 1;
  const std::int32_t expectedCode = HeaderPasses(plaintext) ? 0 : 7;
  for (int t = 0; t < times; ++t) FUZZ_CHECK(LoadBytes(file, ciphertext) == expectedCode);
  FUZZ_CHECK((SysDict_Instance().handle() != nullptr) == (expectedCode == 0));

  const ModelIndex view = CheckSystemDictionary();
  const ResourceView resources = CurrentResources();
  if (expectedCode == 0) CheckAgainstStrictParse(view, resources, plaintext, times);
  CheckLookupsOfSystemDictionary(view, 8);

  DictDB_CleanUpSysDict();
  return 0;
}
