// A C++ host: the public headers as C++98, with the standard library and
// exceptions of its own, so that the program needs the C++ runtime (on
// Windows: linked in with -static, which also takes in the threads library
// of Debian's -posix compilers, or shipped as DLLs beside the program).
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kivdict/kivdict.h"
#include "kivdict/kivdict_codepage.h"

static std::string ToUtf8(const char *host) {
  std::vector<char> utf8(KIVDICT_HOST_UTF8_SIZE(std::strlen(host)));
  KivDictHost_ToUtf8(&utf8[0], utf8.size(), host);
  return &utf8[0];
}

static std::string FromUtf8(const std::string &utf8) {
  std::vector<char> host(utf8.size() + 1);
  if (KivDictHost_FromUtf8(&host[0], host.size(), utf8.c_str()) == KIVDICT_HOST_INVALID) {
    throw std::invalid_argument("not UTF-8: " + utf8);
  }
  return &host[0];
}

int main() {
  try {
    uint32_t number = 1;
    const char *name = NULL;
    const char *description = NULL;
    DictDB_GetResInfo(&number, &name, &description);
    std::cout << "resource " << number << " " << ToUtf8(name) << "\n";

    const std::string word = "B\xC5\x93uf";  // "Bœuf"
    DictHandle none;
    std::memset(&none, 0, sizeof none);
    std::vector<StemSourceRecord> records(2);
    uint32_t count = static_cast<uint32_t>(records.size());
    if (SQLDictDB_GetAllDEStemSourceEntries(FromUtf8(word).c_str(), &none, 0, 0, &records[0],
                                            &count) != KIVDICT_OK) {
      throw std::runtime_error("the lookup failed");
    }
    std::cout << "lookup " << word << ": " << count << " record(s)\n";

    const KivDictStatus status = DictDB_InitSysDict("no-such-directory/*.kdd");
    if (status != KIVDICT_E_NO_MATCH) throw std::runtime_error("a pattern matched nothing");
    std::cout << "DictDB_InitSysDict: " << status << " (no file matches)\n";
  } catch (const std::exception &e) {
    std::cerr << "cxx_host: " << e.what() << "\n";
    return 1;
  }
  DictDB_CleanUpSysDict();
  return 0;
}
