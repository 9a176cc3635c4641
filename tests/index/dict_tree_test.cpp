// DictTree: shapes and balances of small insertion sequences, every invariant
// after each insertion of large key sets, the item limit, duplicates,
// post-order destruction and a failing node allocation; find-or-insert in one
// walk, with nodes from the heap or an arena.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/allocator.h"
#include "common/arena.h"
#include "index/index.h"

namespace kivdict {
namespace {

// Items are integers carried in the pointer value.
void *Item(std::intptr_t v) { return reinterpret_cast<void *>(v); }
// Inverse of Item. Item(0) is the null pointer, so for key 0 a pointer result alone cannot tell
// found from absent; tests that use 0 must go by Value or by another flag.
std::intptr_t Value(const void *item) { return reinterpret_cast<std::intptr_t>(item); }

// Counts across calls; a test that measures one operation sets it to 0 right before that
// operation.
int compareCalls = 0;
// Compares instead of subtracting: a difference of two pointer-sized integers could overflow or
// lose its sign when cut to 32 bits.
std::int32_t KIVDICT_CALL CompareInts(const void *item, const void *key) {
  ++compareCalls;
  const std::intptr_t a = Value(item);
  const std::intptr_t b = Value(key);
  return a > b ? 1 : (a < b ? -1 : 0);
}

// Values in the order in which the tree hands its items to RecordFree. Trees held by TreePtr
// append here too when they go out of scope, hence the clearing in SetUp.
std::vector<std::intptr_t> freed;
void KIVDICT_CALL RecordFree(void *item) { freed.push_back(Value(item)); }

// Lets a failed ASSERT leave a test early and still destroy the tree. unique_ptr does not call its
// deleter for null, so a failed create needs no special case.
struct TreeDeleter {
  void operator()(DictTree *tree) const { DictTree_Destroy(tree); }
};
using TreePtr = std::unique_ptr<DictTree, TreeDeleter>;

// The default maxCount of 0 means no limit, not room for zero items.
TreePtr NewTree(std::uint32_t maxCount = 0) {
  return TreePtr(DictTree_Create(CompareInts, RecordFree, maxCount));
}

// Masks first because only the low two bits hold the balance. The sign follows right height minus
// left height, which is what CheckSubtree computes.
int SignedBalance(const DictTreeNode *node) {
  switch (node->balance & KIVDICT_BALANCE_MASK) {
    case KIVDICT_BALANCE_EVEN: return 0;
    case KIVDICT_BALANCE_RIGHT: return 1;
    case KIVDICT_BALANCE_LEFT: return -1;
    default: return 2;  // the transient pattern 10 must never remain
  }
}

// "(left value balance right)", balance as "+", "-" or nothing.
std::string Shape(const DictTreeNode *node) {
  // An absent child prints nothing, so the side of a lone child shows by its place: "((1)2-)" is 2
  // with a left child only, "(5+(8))" is 5 with a right child only.
  if (node == nullptr) return "";
  const int b = SignedBalance(node);
  return "(" + Shape(node->left) + std::to_string(Value(node->item)) +
         (b > 0 ? "+" : b < 0 ? "-" : b == 0 ? "" : "!") + Shape(node->right) + ")";
}

// Checks order, balance = height difference, and collects the items in order.
// Returns the height of the subtree.
int CheckSubtree(const DictTreeNode *node, std::vector<std::intptr_t> &inOrder, bool &ok) {
  // The push between the two recursive calls makes the walk in-order. ok is only ever cleared, so
  // one bad node anywhere decides the result. For "((1)2-)" the node 2 has hl = 1 and hr = 0, and
  // its balance must read -1.
  if (node == nullptr) return 0;
  const int hl = CheckSubtree(node->left, inOrder, ok);
  inOrder.push_back(Value(node->item));
  const int hr = CheckSubtree(node->right, inOrder, ok);
  if (SignedBalance(node) != hr - hl) ok = false;
  return 1 + std::max(hl, hr);
}

::testing::AssertionResult TreeMatches(const DictTree *tree, const std::set<std::intptr_t> &expected) {
  std::vector<std::intptr_t> inOrder;
  bool balancesOk = true;
  const int height = CheckSubtree(tree->root, inOrder, balancesOk);
  if (!balancesOk) return ::testing::AssertionFailure() << "a balance differs from its heights";
  // A std::set iterates in ascending order without repeats, so equality here proves order,
  // completeness and absence of duplicates at once. The form with four iterators also fails on
  // differing lengths.
  if (!std::equal(inOrder.begin(), inOrder.end(), expected.begin(), expected.end())) {
    return ::testing::AssertionFailure() << "in-order walk differs from the expected set";
  }
  // The count is a field of its own, not derived from the nodes, so a correct walk does not prove
  // it.
  if (tree->count != expected.size()) {
    return ::testing::AssertionFailure() << "count " << tree->count << " for " << expected.size()
                                         << " items";
  }
  // The AVL bound: height < 1.4405 log2(n + 2).
  const double bound = 1.4405 * std::log2(static_cast<double>(expected.size()) + 2.0);
  // The small addend absorbs floating-point rounding. With 7 items the bound is about 4.57, so
  // height 4 passes and 5 fails; an empty tree has height 0 against 1.44.
  if (height > bound + 1e-9) {
    return ::testing::AssertionFailure() << "height " << height << " beyond the AVL bound";
  }
  return ::testing::AssertionSuccess();
}

// The allocation failure is armed globally. Disarming it in TearDown as well as in SetUp keeps a
// test that stops between arming and disarming from failing allocations in whatever runs next.
class DictTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freed.clear();
    compareCalls = 0;
    Mem_FailAt(0);
  }
  void TearDown() override { Mem_FailAt(0); }
};

TEST_F(DictTreeTest, NewTreeIsEmptyAndFirstItemBecomesRoot) {
  TreePtr tree = NewTree();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->count, 0u);
  EXPECT_EQ(tree->root, nullptr);
  EXPECT_EQ(DictTree_Find(tree.get(), Item(1)), nullptr);
  EXPECT_EQ(DictTree_Insert(tree.get(), Item(1)), 1);
  EXPECT_EQ(tree->count, 1u);
  ASSERT_NE(tree->root, nullptr);
  EXPECT_EQ(Value(tree->root->item), 1);
  EXPECT_EQ(tree->root->balance, 0u);
  EXPECT_EQ(Value(DictTree_Find(tree.get(), Item(1))), 1);
}

// name becomes the suffix of the generated test name, so it must be unique and made of letters,
// digits or underscores. The keys of a case must be distinct, since both tests expect each of them
// to go in.
struct ShapeCase {
  const char *name;
  std::vector<std::intptr_t> keys;
  const char *shape;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShapeCase; without it a failing case would be printed as raw bytes.
void PrintTo(const ShapeCase &c, std::ostream *os) { *os << c.name; }

// Two TEST_P bodies share this class, so each case runs once through DictTree_Insert and once
// through DictTree_FindOrInsert and must give the same shape.
class DictTreeShapeTest : public DictTreeTest,
                          public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(DictTreeShapeTest, InsertionSequenceGivesShape) {
  TreePtr tree = NewTree();
  for (std::intptr_t k : GetParam().keys) ASSERT_EQ(DictTree_Insert(tree.get(), Item(k)), 1);
  EXPECT_EQ(Shape(tree->root), GetParam().shape);
  EXPECT_EQ(tree->count, GetParam().keys.size());
}

// In {5, 2, 8, 1, 4, 3} the 3 lands left of 4 and makes the left side of 5 two levels higher. The
// double rotation lifts 4 to the top; 2 takes over the 3, while 5 gets nothing on its left and
// ends as "5+". With 3 and 4 swapped, the lifted 3 has a right child only, so 5 receives the 4 and
// 2 is left as "2-".
INSTANTIATE_TEST_SUITE_P(
    Sequences, DictTreeShapeTest,
    ::testing::Values(
        ShapeCase{"SingleRotationAtTop", {1, 2, 3}, "((1)2(3))"},
        ShapeCase{"SingleRotationMirror", {3, 2, 1}, "((1)2(3))"},
        ShapeCase{"DoubleRotation", {3, 1, 2}, "((1)2(3))"},
        ShapeCase{"DoubleRotationMirror", {1, 3, 2}, "((1)2(3))"},
        ShapeCase{"AscendingSeven", {1, 2, 3, 4, 5, 6, 7}, "(((1)2(3))4((5)6(7)))"},
        ShapeCase{"NoRotationRightHeavyRoot", {2, 1, 4, 3, 5}, "((1)2+((3)4(5)))"},
        ShapeCase{"LeftHeavyChain", {5, 3, 8, 2, 4, 7, 9, 1}, "((((1)2-)3-(4))5-((7)8(9)))"},
        ShapeCase{"DoubleRotationMiddleLeftHeavy", {5, 2, 8, 1, 4, 3}, "(((1)2(3))4(5+(8)))"},
        ShapeCase{"DoubleRotationMiddleRightHeavy", {5, 2, 8, 1, 3, 4}, "(((1)2-)3((4)5(8)))"}),
    [](const ::testing::TestParamInfo<ShapeCase> &param) { return std::string(param.param.name); });

TEST_F(DictTreeTest, InvariantsHoldAfterEveryInsertion) {
  // A fixed seed repeats the same keys on each run, so a reported key can be reproduced.
  std::mt19937 rng(20261230);
  std::vector<std::vector<std::intptr_t>> sequences;
  std::vector<std::intptr_t> ascending(3000);
  for (std::size_t i = 0; i < ascending.size(); ++i) ascending[i] = static_cast<std::intptr_t>(i);
  sequences.push_back(ascending);
  sequences.emplace_back(ascending.rbegin(), ascending.rend());
  std::vector<std::intptr_t> random(4000);
  std::uniform_int_distribution<std::intptr_t> pick(0, 3000);  // duplicates included
  for (auto &k : random) k = pick(rng);
  sequences.push_back(random);
  // A zig-zag sequence that provokes many double rotations.
  std::vector<std::intptr_t> zigzag;
  // Gives 0, 6000, 1, 5999 and so on, closing in from both ends. Already the third key is a double
  // rotation: 1 goes left of 6000, which is right of 0.
  for (std::intptr_t i = 0; i < 1500; ++i) {
    zigzag.push_back(i);
    zigzag.push_back(6000 - i);
  }
  sequences.push_back(zigzag);

  for (const auto &keys : sequences) {
    TreePtr tree = NewTree();
    std::set<std::intptr_t> expected;
    for (std::intptr_t k : keys) {
      // The set decides whether the key is new. For a duplicate the tree must return 0, and the
      // check below still runs to show that nothing moved.
      const bool fresh = expected.insert(k).second;
      ASSERT_EQ(DictTree_Insert(tree.get(), Item(k)), fresh ? 1 : 0) << "key " << k;
      ASSERT_TRUE(TreeMatches(tree.get(), expected)) << "after key " << k;
    }
    // Starting at -1 in steps of 7 probes absent keys, below the range and in its gaps, as well as
    // present ones. It also steps over 0, whose item is the null pointer and would look like a
    // miss.
    for (std::intptr_t k = -1; k <= 6001; k += 7) {
      const void *found = DictTree_Find(tree.get(), Item(k));
      EXPECT_EQ(found != nullptr, expected.count(k) == 1) << "find " << k;
      if (found != nullptr) {
        EXPECT_EQ(Value(found), k);
      }
    }
  }
}

TEST_F(DictTreeTest, BalanceUpdatesKeepTheUpperBits) {
  // Tag the upper 30 bits of every node with a value derived from its item,
  // then insert a sequence with single and double rotations in both
  // directions: no tag may change.
  std::mt19937 rng(7);
  TreePtr tree = NewTree();
  std::vector<DictTreeNode *> nodes;
  // The unsigned product wraps, and the mask clears the two balance bits: item 1 gets 2654435760.
  // As the tag depends on the item, bits that ended up on another node during a rotation would
  // show too.
  auto tagOf = [](const DictTreeNode *n) {
    return (static_cast<std::uint32_t>(Value(n->item)) * 2654435761u) & ~KIVDICT_BALANCE_MASK;
  };
  std::set<std::intptr_t> expected;
  for (int i = 0; i < 500; ++i) {
    const std::intptr_t k = static_cast<std::intptr_t>(rng() % 1000);
    // Skipping duplicates guarantees that the walk below meets exactly one untagged node, the one
    // holding k.
    if (!expected.insert(k).second) continue;
    ASSERT_EQ(DictTree_Insert(tree.get(), Item(k)), 1);
    // Collect nodes and tag the new one (its upper bits start at zero).
    std::vector<DictTreeNode *> stack{tree->root};
    // Walks the whole tree after each insertion. Older nodes were tagged in earlier rounds, so
    // they are checked after any rotation this insertion caused. Null children are pushed and
    // dropped when popped.
    while (!stack.empty()) {
      DictTreeNode *n = stack.back();
      stack.pop_back();
      if (n == nullptr) continue;
      if (Value(n->item) == k) {
        EXPECT_EQ(n->balance & ~KIVDICT_BALANCE_MASK, 0u) << "a new node starts with zero bits";
        // The OR keeps the balance that the insertion has just set; assigning the tag would wipe
        // it and break later rebalancing.
        n->balance |= tagOf(n);
      } else {
        ASSERT_EQ(n->balance & ~KIVDICT_BALANCE_MASK, tagOf(n)) << "node " << Value(n->item);
      }
      stack.push_back(n->left);
      stack.push_back(n->right);
    }
  }
  // The invariants read only the low two bits.
  EXPECT_TRUE(TreeMatches(tree.get(), expected));
}

// The keys give "(((1)2-)4-(6))", so 2 is an inner node and 1 the deepest leaf. An unchanged
// allocation count shows that the duplicate is noticed before a node is requested.
TEST_F(DictTreeTest, DuplicateIsRefusedWithoutChangeOrAllocation) {
  TreePtr tree = NewTree();
  for (std::intptr_t k : {4, 2, 6, 1}) ASSERT_EQ(DictTree_Insert(tree.get(), Item(k)), 1);
  const std::string before = Shape(tree->root);
  const std::uint64_t allocations = Mem_AllocationCount();
  EXPECT_EQ(DictTree_Insert(tree.get(), Item(2)), 0);
  EXPECT_EQ(DictTree_Insert(tree.get(), Item(1)), 0);
  EXPECT_EQ(Mem_AllocationCount(), allocations);
  EXPECT_EQ(Shape(tree->root), before);
  EXPECT_EQ(tree->count, 4u);
}

TEST_F(DictTreeTest, LimitRefusesBeforeAnyComparison) {
  TreePtr limited = NewTree(2);
  EXPECT_EQ(DictTree_Insert(limited.get(), Item(1)), 1);
  EXPECT_EQ(DictTree_Insert(limited.get(), Item(2)), 1);
  // A refusal returns 0 just as a duplicate does; only the number of comparisons shows that the
  // limit was checked first.
  compareCalls = 0;
  EXPECT_EQ(DictTree_Insert(limited.get(), Item(3)), 0);
  EXPECT_EQ(compareCalls, 0);
  EXPECT_EQ(limited->count, 2u);

  TreePtr unlimited = NewTree(0);
  for (std::intptr_t k = 0; k < 100; ++k) ASSERT_EQ(DictTree_Insert(unlimited.get(), Item(k)), 1);
  EXPECT_EQ(unlimited->count, 100u);
}

TEST_F(DictTreeTest, DestroyFreesEveryItemInPostOrder) {
  // Held as a raw pointer because the test checks the return value of DictTree_Destroy; a TreePtr
  // would destroy the tree a second time.
  DictTree *tree = DictTree_Create(CompareInts, RecordFree, 0);
  for (std::intptr_t k : {1, 2, 3}) ASSERT_EQ(DictTree_Insert(tree, Item(k)), 1);
  EXPECT_EQ(DictTree_Destroy(tree), 1);
  EXPECT_EQ(freed, (std::vector<std::intptr_t>{1, 3, 2}));

  freed.clear();
  tree = DictTree_Create(CompareInts, RecordFree, 0);
  for (std::intptr_t k = 1; k <= 7; ++k) ASSERT_EQ(DictTree_Insert(tree, Item(k)), 1);
  EXPECT_EQ(DictTree_Destroy(tree), 1);
  // Both subtrees come before their parent: 1, 3, 2 on the left, then 5, 7, 6 on the right, then
  // the root 4.
  EXPECT_EQ(freed, (std::vector<std::intptr_t>{1, 3, 2, 5, 7, 6, 4}));
}

TEST_F(DictTreeTest, NullTreeOperations) {
  EXPECT_EQ(DictTree_Insert(nullptr, Item(1)), 0);
  EXPECT_EQ(DictTree_Find(nullptr, Item(1)), nullptr);
  EXPECT_EQ(DictTree_Destroy(nullptr), 0);
}

TEST_F(DictTreeTest, CreateFailureGivesNullSilently) {
  ::testing::internal::CaptureStdout();
  // Arms a failure of the next allocation, here the first one made by DictTree_Create. It is
  // disarmed before the checks so that they can allocate normally.
  Mem_FailAt(1);
  DictTree *tree = DictTree_Create(CompareInts, RecordFree, 0);
  Mem_FailAt(0);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(tree, nullptr);
}

TEST_F(DictTreeTest, FailedNodeAllocationPrintsOnceAndLeavesTreeValid) {
  TreePtr tree = NewTree();
  std::set<std::intptr_t> expected;
  // Gives "(((3)5-)10-(15))". Adding 1 below 3 would leave 5 two levels higher on its left, so an
  // insertion that touched balances before it had its node would show in the shape.
  for (std::intptr_t k : {10, 5, 15, 3}) {
    ASSERT_EQ(DictTree_Insert(tree.get(), Item(k)), 1);
    expected.insert(k);
  }
  const std::string before = Shape(tree->root);

  // 1 would rotate at 5 if it went in.
  ::testing::internal::CaptureStdout();
  Mem_FailAt(1);
  const std::int32_t result = DictTree_Insert(tree.get(), Item(1));
  Mem_FailAt(0);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Kein Speicher mehr frei!\n");
  // The same 0 as for a duplicate or a full tree; the printed message is what sets this case
  // apart.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Shape(tree->root), before);
  EXPECT_TRUE(TreeMatches(tree.get(), expected));
  EXPECT_EQ(DictTree_Find(tree.get(), Item(1)), nullptr);

  // The caller kept the item; the tree takes it on a later try.
  EXPECT_EQ(DictTree_Insert(tree.get(), Item(1)), 1);
  expected.insert(1);
  EXPECT_TRUE(TreeMatches(tree.get(), expected));
}

TEST_P(DictTreeShapeTest, FindOrInsertBuildsTheSameShapeFromArenaNodes) {
  TreePtr tree = NewTree();
  Arena nodes;
  for (std::intptr_t k : GetParam().keys) {
    bool inserted = false;
    EXPECT_EQ(Value(DictTree_FindOrInsert(tree.get(), Item(k), &inserted, &nodes)), k);
    EXPECT_TRUE(inserted);
  }
  EXPECT_EQ(Shape(tree->root), GetParam().shape);
  EXPECT_EQ(tree->count, GetParam().keys.size());
  // Must come after the shape check, which reads the nodes, and before the tree is destroyed.
  // Otherwise TreePtr would have DictTree_Destroy walk nodes that the arena has already released.
  tree->root = nullptr;  // the nodes go with their arena
  Arena_Release(nodes);
}

TEST_F(DictTreeTest, FindOrInsertHandsBackThePresentItemInOneWalk) {
  TreePtr tree = NewTree();
  std::set<std::intptr_t> expected;
  std::mt19937 rng(16);
  for (int i = 0; i < 3000; ++i) {
    const auto k = static_cast<std::intptr_t>(rng() % 1500);
    const bool fresh = expected.insert(k).second;
    const std::uint64_t allocations = Mem_AllocationCount();
    compareCalls = 0;
    // Preset to the wrong answer, so the call has to write the flag both for a new and for a
    // present key.
    bool inserted = !fresh;
    void *item = DictTree_FindOrInsert(tree.get(), Item(k), &inserted);
    // Compared by value rather than against null, since k may be 0.
    ASSERT_EQ(Value(item), k);
    ASSERT_EQ(inserted, fresh);
    // A present item costs no node; each node on the way is compared once,
    // and no more than the AVL height allows.
    ASSERT_EQ(Mem_AllocationCount() - allocations, fresh ? 1u : 0u);
    // expected already contains k, so the bound is that of the tree after the insertion. For 1500
    // items it is about 16.2, which allows 16 comparisons; a second walk from the root would soon
    // exceed it.
    ASSERT_LE(compareCalls, 1.4405 * std::log2(static_cast<double>(expected.size()) + 2.0) + 1);
  }
  EXPECT_TRUE(TreeMatches(tree.get(), expected));

  // No node: the message, null, and the tree as it was.
  const std::string before = Shape(tree->root);
  ::testing::internal::CaptureStdout();
  Mem_FailAt(1);
  bool inserted = true;
  // The keys above are all below 1500, so 5000 is surely absent and needs a node. inserted starts
  // as true to show that the failure path clears it.
  EXPECT_EQ(DictTree_FindOrInsert(tree.get(), Item(5000), &inserted), nullptr);
  Mem_FailAt(0);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Kein Speicher mehr frei!\n");
  EXPECT_FALSE(inserted);
  EXPECT_EQ(Shape(tree->root), before);
}

}  // namespace
}  // namespace kivdict
