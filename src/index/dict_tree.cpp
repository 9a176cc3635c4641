// DictTree: a height-balanced (AVL) tree of opaque item pointers, ordered by
// the creator's compare callback. Create, insert, find and destroy only.
//
// Insertion makes one descent that remembers the critical node s (the deepest
// node on the path whose balance is not 0) and its parent t, then walks down
// again from s to update the balances, and rotates at most once at s. There
// are no parent links and no recursion except in destruction, which recurses
// to the tree's height. A balance is a signed two-bit value in the low two
// bits of its word; every update rewrites only those two bits.
#include <cstdio>

#include "common/allocator.h"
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

void Prefetch(const DictTreeNode *node) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(node);
#else
  (void)node;
#endif
}

bool GoesLeft(const DictTree *tree, const DictTreeNode *node, const void *item) {
  return tree->compare(node->item, item) > 0;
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

std::int32_t DictTree_Insert(DictTree *tree, void *item) {
  if (tree == nullptr) return 0;
  if (tree->maxCount != 0 && tree->count >= tree->maxCount) return 0;

  // Descent: s is the critical node, t its parent, q the node visited last.
  DictTreeNode *s = tree->root;
  DictTreeNode *t = nullptr;
  DictTreeNode *q = nullptr;
  for (DictTreeNode *p = tree->root; p != nullptr;) {
    const std::int32_t v = tree->compare(p->item, item);
    if (v == 0) return 0;
    if (Balance(p) != kEven) {
      t = q;
      s = p;
    }
    q = p;
    p = v > 0 ? p->left : p->right;
  }

  auto *node = static_cast<DictTreeNode *>(Mem_Calloc(1, sizeof(DictTreeNode)));
  if (node == nullptr) {
    std::printf("%s", "Kein Speicher mehr frei!\n");
    return 0;
  }
  node->item = item;

  if (q == nullptr) {
    tree->root = node;
    ++tree->count;
    return 1;
  }
  if (GoesLeft(tree, q, item)) {
    q->left = node;
  } else {
    q->right = node;
  }

  // Balance update from s down to the new node's parent.
  for (DictTreeNode *p = s; p != node;) {
    if (GoesLeft(tree, p, item)) {
      AddBalance(p, kLeft);
      p = p->left;
    } else {
      AddBalance(p, kRight);
      p = p->right;
    }
  }

  if (Balance(s) == kOutOfBalance) {
    DictTreeNode *top = nullptr;
    if (GoesLeft(tree, s, item)) {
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
    } else if (GoesLeft(tree, t, item)) {
      t->left = top;
    } else {
      t->right = top;
    }
  }

  ++tree->count;
  return 1;
}

std::int32_t DictTree_Destroy(DictTree *tree) {
  if (tree == nullptr) return 0;
  DestroyNodes(tree, tree->root);
  tree->root = nullptr;
  Mem_Free(tree);
  return 1;
}

}  // namespace kivdict
