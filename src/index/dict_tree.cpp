// DictTree: a height-balanced (AVL) tree of opaque item pointers, ordered by
// the creator's compare callback. Create, insert, find and destroy only.
//
// Insertion makes one descent that remembers the critical node s (the deepest
// node on the path whose balance is not 0) and its parent t, then walks down
// again from s to update the balances, and rotates at most once at s. There
// are no parent links and no recursion except in destruction, which recurses
// to the tree's height. A balance is a signed two-bit value in the low two
// bits of its word; every update rewrites only those two bits. The descent
// that finds an equal item stops there: a loader merging records finds and
// inserts in one walk (DictTree_FindOrInsert).
#include <cstdio>

#include "common/allocator.h"
#include "common/prefetch.h"
#include "index/index.h"

namespace kivdict {
namespace {

constexpr std::uint32_t kBalanceMask = KIVDICT_BALANCE_MASK;
constexpr std::uint32_t kEven = KIVDICT_BALANCE_EVEN;
constexpr std::uint32_t kRight = KIVDICT_BALANCE_RIGHT;  // +1
constexpr std::uint32_t kLeft = KIVDICT_BALANCE_LEFT;    // -1
constexpr std::uint32_t kOutOfBalance = 0x2u;            // pattern 10: off by two

std::uint32_t Balance(const DictTreeNode *node) { return node->balance & kBalanceMask; }

void SetBalance(DictTreeNode *node, std::uint32_t balance) {
  node->balance = (node->balance & ~kBalanceMask) | (balance & kBalanceMask);
}

// Adds +1 or -1 to the two-bit balance, modulo 4.
void AddBalance(DictTreeNode *node, std::uint32_t delta) {
  SetBalance(node, Balance(node) + delta);
}

void DestroyNodes(DictTree *tree, DictTreeNode *node) {
  if (node == nullptr) return;
  DestroyNodes(tree, node->left);
  DestroyNodes(tree, node->right);
  tree->freeItem(node->item);
  Mem_Free(node);
}

}  // namespace

DictTree *DictTree_Create(DictTreeCompareFn compare, DictTreeFreeFn freeItem,
                          std::uint32_t maxCount) {
  auto *tree = static_cast<DictTree *>(Mem_Calloc(1, sizeof(DictTree)));
  if (tree == nullptr) return nullptr;
  tree->compare = compare;
  tree->freeItem = freeItem;
  tree->maxCount = maxCount;
  return tree;
}

void *DictTree_Find(const DictTree *tree, const void *key) {
  if (tree == nullptr) return nullptr;
  const DictTreeNode *node = tree->root;
  while (node != nullptr) {
    // Both children are fetched while the item is compared, so that a large
    // tree waits for one cache miss a level rather than two.
    Prefetch(node->left);
    Prefetch(node->right);
    const std::int32_t v = tree->compare(node->item, key);
    if (v == 0) return node->item;
    node = v > 0 ? node->left : node->right;
  }
  return nullptr;
}

namespace {

// The insertion of DictTree_Insert, which also hands back an equal item that
// it meets on the way down. compare(node's item, item) orders as the tree's
// callback does. The descent records at which depths it went left, so that
// the balance update and the re-attachment below it take the same turns
// without comparing again (compare depends on its two arguments alone); a
// path deeper than the record, far beyond the AVL bound of any tree in
// memory, compares again.
template <typename Compare>
void *FindOrInsertWith(DictTree *tree, void *item, bool *inserted, Arena *nodes,
                       const Compare &compare) {
  *inserted = false;
  // Descent: s is the critical node, t its parent, q the node visited last.
  DictTreeNode *s = tree->root;
  DictTreeNode *t = nullptr;
  DictTreeNode *q = nullptr;
  unsigned depth = 0;
  unsigned sDepth = 0;
  std::uint64_t lefts = 0;  // bit d: the path goes left at depth d
  for (DictTreeNode *p = tree->root; p != nullptr; ++depth) {
    const std::int32_t v = compare(p->item, item);
    if (v == 0) return p->item;
    if (Balance(p) != kEven) {
      t = q;
      s = p;
      sDepth = depth;
    }
    q = p;
    if (v > 0 && depth < 64) lefts |= std::uint64_t{1} << depth;
    p = v > 0 ? p->left : p->right;
  }
  const auto goesLeft = [&](const DictTreeNode *p, unsigned at) {
    return at < 64 ? ((lefts >> at) & 1) != 0 : compare(p->item, item) > 0;
  };

  auto *node = static_cast<DictTreeNode *>(nodes != nullptr
                                               ? Arena_Allocate(*nodes, sizeof(DictTreeNode))
                                               : Mem_Calloc(1, sizeof(DictTreeNode)));
  if (node == nullptr) {
    std::printf("%s", "Kein Speicher mehr frei!\n");
    return nullptr;
  }
  node->item = item;
  *inserted = true;

  if (q == nullptr) {
    tree->root = node;
    ++tree->count;
    return item;
  }
  if (goesLeft(q, depth - 1)) {
    q->left = node;
  } else {
    q->right = node;
  }

  // Balance update from s down to the new node's parent.
  unsigned at = sDepth;
  for (DictTreeNode *p = s; p != node; ++at) {
    if (goesLeft(p, at)) {
      AddBalance(p, kLeft);
      p = p->left;
    } else {
      AddBalance(p, kRight);
      p = p->right;
    }
  }

  if (Balance(s) == kOutOfBalance) {
    DictTreeNode *top = nullptr;
    if (goesLeft(s, sDepth)) {
      DictTreeNode *r = s->left;
      if (Balance(r) == kLeft) {
        s->left = r->right;
        r->right = s;
        SetBalance(s, kEven);
        top = r;
      } else {
        DictTreeNode *x = r->right;
        const std::uint32_t xb = Balance(x);
        SetBalance(s, xb == kLeft ? kRight : kEven);
        SetBalance(r, xb == kRight ? kLeft : kEven);
        r->right = x->left;
        x->left = r;
        s->left = x->right;
        x->right = s;
        top = x;
      }
    } else {
      DictTreeNode *r = s->right;
      if (Balance(r) == kRight) {
        s->right = r->left;
        r->left = s;
        SetBalance(s, kEven);
        top = r;
      } else {
        DictTreeNode *x = r->left;
        const std::uint32_t xb = Balance(x);
        SetBalance(s, xb == kRight ? kLeft : kEven);
        SetBalance(r, xb == kLeft ? kRight : kEven);
        r->left = x->right;
        x->right = r;
        s->right = x->left;
        x->left = s;
        top = x;
      }
    }
    SetBalance(top, kEven);

    if (t == nullptr) {
      tree->root = top;
    } else if (goesLeft(t, sDepth - 1)) {
      t->left = top;
    } else {
      t->right = top;
    }
  }

  ++tree->count;
  return item;
}

// The headword order inline, for the trees of headword records.
struct HeadwordOrder {
  std::int32_t operator()(const void *a, const void *b) const {
    return HeadwordRecord_Order(static_cast<const HeadwordRecord *>(a),
                                static_cast<const HeadwordRecord *>(b));
  }
};

struct CallbackOrder {
  DictTreeCompareFn compare;
  std::int32_t operator()(const void *a, const void *b) const { return compare(a, b); }
};

}  // namespace

void *DictTree_FindOrInsert(DictTree *tree, void *item, bool *inserted, Arena *nodes) {
  if (tree->compare == HeadwordRecord_Compare) {
    return FindOrInsertWith(tree, item, inserted, nodes, HeadwordOrder{});
  }
  return FindOrInsertWith(tree, item, inserted, nodes, CallbackOrder{tree->compare});
}

std::int32_t DictTree_Insert(DictTree *tree, void *item) {
  if (tree == nullptr) return 0;
  if (tree->maxCount != 0 && tree->count >= tree->maxCount) return 0;
  bool inserted = false;
  DictTree_FindOrInsert(tree, item, &inserted);
  return inserted ? 1 : 0;
}

std::int32_t DictTree_Destroy(DictTree *tree) {
  if (tree == nullptr) return 0;
  DestroyNodes(tree, tree->root);
  tree->root = nullptr;
  Mem_Free(tree);
  return 1;
}

}  // namespace kivdict
