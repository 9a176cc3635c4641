// placeholder
#include "index/index.h"
namespace kivdict {
DictTree *DictTree_Create(DictTreeCompareFn, DictTreeFreeFn, std::uint32_t) { return nullptr; }
std::int32_t DictTree_Insert(DictTree *, void *) { return 0; }
void *DictTree_Find(const DictTree *, const void *) { return nullptr; }
std::int32_t DictTree_Destroy(DictTree *) { return 0; }
}
