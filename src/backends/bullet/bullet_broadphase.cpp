#include "backends/bullet/bullet_broadphase.hpp"

#include <new>

namespace runner::bullet {

namespace {

// Bottom-up merging below this many leaves when the still tree is rebuilt: Bullet's default
// (128) compares every pair of a group at each merge, which is most of a large rebuild's time.
constexpr int kBottomUpLeaves = 8;

// A tree node made as btDbvt makes its own, so that the tree may free it.
btDbvtNode* newNode(btDbvtNode* parent, void* data) {
  auto* node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
  node->parent = parent;
  node->data = data;
  node->childs[1] = nullptr;
  return node;
}

// Puts a proxy at the front of one of the broadphase's stage lists, as Bullet does.
void prepend(btDbvtProxy* proxy, btDbvtProxy*& list) {
  proxy->links[0] = nullptr;
  proxy->links[1] = list;
  if (list != nullptr) list->links[0] = proxy;
  list = proxy;
}

// Hands each leaf it meets, paired with one proxy, to the pair cache: what Bullet does when it
// files a new object.
struct MeetNew final : btDbvt::ICollide {
  btDbvtBroadphase& broadphase;
  btDbvtProxy* proxy;
  MeetNew(btDbvtBroadphase& b, btDbvtProxy* p) : broadphase(b), proxy(p) {}
  void Process(const btDbvtNode* leaf) override {
    if (leaf == proxy->leaf) return;
    broadphase.m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(leaf->data), proxy);
    ++broadphase.m_newpairs;
  }
};

bool isScenery(const void* userPtr) {
  return userPtr != nullptr && static_cast<const btCollisionObject*>(userPtr)->isStaticObject();
}

}  // namespace

SceneryBroadphase::~SceneryBroadphase() { fileWaiting(); }

btBroadphaseProxy* SceneryBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                                  void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                                  btDispatcher* dispatcher) {
  if (!isScenery(userPtr) || thisStep_ < kSinglyFiled) {
    // Whatever moves meets the scenery filed before it: that scenery must be in the tree.
    fileWaiting();
    if (isScenery(userPtr)) {
      ++thisStep_;
      ++singlyFiled_;
    }
    return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                         collisionFilterMask, dispatcher);
  }
  // The proxy as Bullet makes it, with its id in creation order; its leaf waits outside the trees.
  auto* proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
      btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
  proxy->m_uniqueId = ++m_gid;
  proxy->stage = STAGECOUNT;
  proxy->leaf = newNode(nullptr, proxy);
  proxy->leaf->volume = btDbvtVolume::FromMM(aabbMin, aabbMax);
  prepend(proxy, m_stageRoots[STAGECOUNT]);
  waiting_.push_back(proxy);
  return proxy;
}

void SceneryBroadphase::fileWaiting() {
  if (waiting_.empty()) return;
  // The waiting leaves and the still tree's, joined pairwise into one tree, which Bullet then
  // rebuilds top-down: linear work and a sorting pass per level, where filing them one by one
  // costs the depth of a tree that a course laid out in order makes as deep as it is long.
  std::vector<btDbvtNode*> level;
  level.reserve(waiting_.size() + 1);
  for (btDbvtProxy* p : waiting_) level.push_back(p->leaf);
  btDbvt& still = m_sets[1];
  if (still.m_root != nullptr) level.push_back(still.m_root);
  while (level.size() > 1) {
    std::size_t out = 0;
    for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
      btDbvtNode* node = newNode(nullptr, nullptr);
      node->childs[0] = level[i];
      node->childs[1] = level[i + 1];
      Merge(level[i]->volume, level[i + 1]->volume, node->volume);
      level[i]->parent = node;
      level[i + 1]->parent = node;
      level[out++] = node;
    }
    if (level.size() % 2 == 1) level[out++] = level.back();
    level.resize(out);
  }
  still.m_root = level.front();
  still.m_root->parent = nullptr;
  still.m_leaves += static_cast<int>(waiting_.size());
  still.optimizeTopDown(kBottomUpLeaves);
  // Each one meets the moving objects that were filed before it (every one was: a moving object
  // files the waiting scenery first). Scenery never pairs with scenery, so the still tree is
  // not searched.
  for (btDbvtProxy* p : waiting_) {
    MeetNew meet(*this, p);
    m_sets[0].collideTV(m_sets[0].m_root, p->leaf->volume, meet);
  }
  waiting_.clear();
}

void SceneryBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  fileWaiting();
  btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void SceneryBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                btDispatcher* dispatcher) {
  fileWaiting();
  btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
}

void SceneryBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                                btBroadphaseRayCallback& rayCallback, const btVector3& aabbMin,
                                const btVector3& aabbMax) {
  fileWaiting();
  btDbvtBroadphase::rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
}

void SceneryBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                                 btBroadphaseAabbCallback& callback) {
  fileWaiting();
  btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
}

void SceneryBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  fileWaiting();
  thisStep_ = 0;
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

void SceneryBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
  // The bounds must cover the waiting scenery too; the broadphase itself is never const.
  const_cast<SceneryBroadphase*>(this)->fileWaiting();
  btDbvtBroadphase::getBroadphaseAabb(aabbMin, aabbMax);
}

void SceneryBroadphase::resetPool(btDispatcher* dispatcher) {
  fileWaiting();
  btDbvtBroadphase::resetPool(dispatcher);
}

}  // namespace runner::bullet
