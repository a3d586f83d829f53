// Transform maths (local and world position, rotation, scale) and the hierarchy operations.

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {
// Builds small trees of named objects and checks world and local values, sibling order, parenting
// rules and path searches on them. Nodes are attached without keeping their world place, so local
// values set afterwards are the whole input of a case. Order is compared as lists of names, taken
// from a parent's children or from the active scene's roots. Vectors are compared within a
// tolerance, because rotations go through inexact float maths.
Transform* Node(const char* name, Transform* parent = nullptr) {
  Transform* t = GameObject::Create(name)->GetTransform();
  if (parent) t->SetParent(parent, false);
  return t;
}

std::vector<std::string> Names(const Transform* t) {
  std::vector<std::string> out;
  for (const Transform* c : t->Children()) out.push_back(c->GetGameObject()->Name());
  return out;
}

// Lists roots of the active scene only, so objects moved to the kept scene do not appear.
std::vector<std::string> RootNames() {
  std::vector<std::string> out;
  for (const GameObject* g : SceneManager::GetActiveScene()->RootGameObjects()) out.push_back(g->Name());
  return out;
}

// Prints both vectors on failure. Tests of angles pass a larger tolerance, since degrees lose more
// precision than positions in the conversion.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_TRUE(Approximately(a, b, eps)) << a << " vs " << b;
}
}  // namespace

class TransformTest : public testing_support::EngineTest {};

TEST_F(TransformTest, EulerAnglesRoundTrip) {
  // Angles must come back in the range from 0 to 360, so 350 may not return as -10. Keep x away
  // from 90 and 270 in new cases: there y and z turn about the same axis and the original triple
  // cannot be recovered.
  for (Vector3 e : {Vector3{0, 0, 90}, Vector3{30, 45, 60}, Vector3{0, 270, 0}, Vector3{350, 10, 200}}) {
    ExpectNear(Quaternion::Euler(e).EulerAngles(), e, 1e-2f);
  }
  // z, then x, then y: a point on x turned 90 about z lands on y, then 90 about y stays on y.
  ExpectNear(Quaternion::Euler(0, 90, 90) * Vector3{1, 0, 0}, {0, 1, 0});
  ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3{1, 0, 0}, {0, 1, 0});
  // A positive turn about y takes x to minus z, which fixes the direction of rotation.
  ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3{1, 0, 0}, {0, 0, -1});
}

TEST_F(TransformTest, WorldFromLocalThroughTheChain) {
  Transform* parent = Node("parent");
  parent->SetLocalPosition({10, 0, 0});
  parent->SetLocalEulerAngles({0, 0, 90});
  parent->SetLocalScale({2, 2, 2});
  Transform* child = Node("child", parent);
  child->SetLocalPosition({1, 0, 0});
  // Scale, then rotation, then translation: (1,0,0) doubles to (2,0,0), turns to (0,2,0), and
  // moves by 10 on x to (10,2,0).
  ExpectNear(child->Position(), {10, 2, 0});
  ExpectNear(child->EulerAngles(), {0, 0, 90}, 1e-3f);
  ExpectNear(child->LossyScale(), {2, 2, 2});
  child->SetPosition({10, 0, 0});
  ExpectNear(child->LocalPosition(), {0, 0, 0});
  child->SetPosition({8, 0, 0});
  // The inverse of the same chain: (8,0,0) less the parent's position is (-2,0,0), turned back by
  // 90 it is (0,2,0), and halved it is (0,1,0).
  ExpectNear(child->LocalPosition(), {0, 1, 0});
  ExpectNear(parent->InverseTransformPoint(parent->TransformPoint({3, -4, 5})), {3, -4, 5});
}

TEST_F(TransformTest, NonUniformScaleUnderARotationIsExact) {
  Transform* grand = Node("grand");
  // Stretching one axis above a rotated node gives a skew that no single position, rotation and
  // scale can hold, so points must be taken through each level in turn.
  grand->SetLocalScale({2, 1, 1});
  Transform* parent = Node("parent", grand);
  parent->SetLocalEulerAngles({0, 0, 90});
  Transform* child = Node("child", parent);
  child->SetLocalPosition({1, 0, 0});
  // (1,0,0) turned 90 about z is (0,1,0); the grandparent then stretches x only.
  ExpectNear(child->Position(), {0, 1, 0});
  child->SetLocalPosition({0, 1, 0});
  // (0,1,0) turns to (-1,0,0), and the stretch doubles its x to -2.
  ExpectNear(child->Position(), {-2, 0, 0});
  // The setter must undo the levels in reverse: x is halved to give (-2,3,0), then turned back to
  // a local position of (3,2,0).
  child->SetPosition({-4, 3, 0});
  ExpectNear(child->Position(), {-4, 3, 0});
}

TEST_F(TransformTest, SetParentKeepsTheWorldPlaceOrTheLocalOne) {
  Transform* parent = Node("parent");
  parent->SetLocalPosition({5, 5, 0});
  parent->SetLocalScale({2, 2, 1});
  parent->SetLocalEulerAngles({0, 0, 90});
  Transform* a = Node("a");
  a->SetLocalPosition({1, 2, 3});
  a->SetParent(parent);  // world position stays
  ExpectNear(a->Position(), {1, 2, 3});
  // Keeping the world place covers scale and rotation too, so the local values take on the inverse
  // of the parent's.
  ExpectNear(a->LossyScale(), {1, 1, 1});
  ExpectNear(a->EulerAngles(), {0, 0, 0}, 1e-3f);
  Transform* b = Node("b");
  b->SetLocalPosition({1, 0, 0});
  b->SetParent(parent, false);  // local values stay
  ExpectNear(b->LocalPosition(), {1, 0, 0});
  // (1,0,0) doubled and turned is (0,2,0), and the parent's (5,5,0) brings it to (5,7,0).
  ExpectNear(b->Position(), {5, 7, 0});
  b->SetParent(nullptr);  // back to a root, keeping the world place
  ExpectNear(b->LocalPosition(), {5, 7, 0});
  EXPECT_EQ(b->Parent(), nullptr);
  // A node that becomes a root goes to the end of the scene's root list.
  EXPECT_EQ(RootNames().back(), "b");
}

TEST_F(TransformTest, SiblingOrder) {
  Transform* p = Node("p");
  Node("a", p);
  Transform* b = Node("b", p);
  Transform* c = Node("c", p);
  EXPECT_EQ(Names(p), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(c->GetSiblingIndex(), 2);
  c->SetAsFirstSibling();
  EXPECT_EQ(Names(p), (std::vector<std::string>{"c", "a", "b"}));
  c->SetAsLastSibling();
  EXPECT_EQ(Names(p), (std::vector<std::string>{"a", "b", "c"}));
  b->SetSiblingIndex(99);  // clamped
  // The index 99 becomes the last place, 2, so a and c close up in front of b.
  EXPECT_EQ(Names(p), (std::vector<std::string>{"a", "c", "b"}));
  b->SetSiblingIndex(-5);
  // A negative index becomes 0.
  EXPECT_EQ(Names(p), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(p->GetChild(0), b);
  // Out-of-range indexes give null at both ends instead of throwing.
  EXPECT_EQ(p->GetChild(3), nullptr);
  EXPECT_EQ(p->GetChild(-1), nullptr);
  EXPECT_EQ(p->ChildCount(), 3);
}

TEST_F(TransformTest, RootsHaveASiblingOrderInTheirScene) {
  Node("r1");
  Transform* r2 = Node("r2");
  Node("r3");
  // Roots are numbered among the roots of their scene in order of creation, so r1 is 0 and r2 is
  // 1.
  EXPECT_EQ(r2->GetSiblingIndex(), 1);
  r2->SetAsLastSibling();
  EXPECT_EQ(RootNames(), (std::vector<std::string>{"r1", "r3", "r2"}));
  r2->SetAsFirstSibling();
  EXPECT_EQ(RootNames(), (std::vector<std::string>{"r2", "r1", "r3"}));
}

TEST_F(TransformTest, ReparentingAppendsAsLastChild) {
  Transform* p = Node("p");
  Transform* q = Node("q");
  Transform* a = Node("a", p);
  Node("b", q);
  a->SetParent(q);
  EXPECT_TRUE(Names(p).empty());
  // The node goes behind q's existing child, whatever place it had under p.
  EXPECT_EQ(Names(q), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(a->Root(), q);
  EXPECT_TRUE(a->IsChildOf(q));
  // A node counts as a child of itself, so callers that mean strict descent must rule that case
  // out.
  EXPECT_TRUE(a->IsChildOf(a));
  EXPECT_FALSE(a->IsChildOf(p));
}

TEST_F(TransformTest, AnObjectCannotBecomeItsOwnAncestor) {
  Transform* p = Node("p");
  Transform* c = Node("c", p);
  // Accepting this would close a loop, and walks up the parents would not end. The call is refused
  // and both existing links stay.
  p->SetParent(c);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "its own ancestor"));
  EXPECT_EQ(p->Parent(), nullptr);
  EXPECT_EQ(c->Parent(), p);
  // Being one's own parent is the shortest such loop.
  p->SetParent(p);
  EXPECT_EQ(p->Parent(), nullptr);
}

TEST_F(TransformTest, FindByPath) {
  Transform* root = Node("root");
  Transform* a = Node("a", root);
  Transform* b = Node("b", a);
  Transform* c = Node("c", b);
  b->GetGameObject()->SetActive(false);  // Find sees inactive children
  EXPECT_EQ(root->Find("a"), a);
  // Each name between slashes goes down one level of direct children.
  EXPECT_EQ(root->Find("a/b/c"), c);
  EXPECT_EQ(root->Find("a/x"), nullptr);
  EXPECT_EQ(root->Find("b"), nullptr);  // children only, not deeper
  EXPECT_EQ(a->Find("b/c"), c);
  // GameObject::Find sees active objects only, by name or by path.
  b->GetGameObject()->SetActive(true);
  EXPECT_EQ(GameObject::Find("c"), c->GetGameObject());
  EXPECT_EQ(GameObject::Find("root/a/b/c"), c->GetGameObject());
  EXPECT_EQ(GameObject::Find("/root/a"), a->GetGameObject());
  EXPECT_EQ(GameObject::Find("/a"), nullptr);  // a leading '/' means a root
  // Without a leading slash the path may begin at a node that is not a root.
  EXPECT_EQ(GameObject::Find("a/b"), b->GetGameObject());
  b->GetGameObject()->SetActive(false);
  // c is active itself, but its inactive parent b hides it from the search.
  EXPECT_EQ(GameObject::Find("c"), nullptr);
  EXPECT_EQ(GameObject::Find("root/a/b/c"), nullptr);
  EXPECT_EQ(GameObject::Find("/root/a/b"), nullptr);
  root->GetGameObject()->SetActive(false);
  EXPECT_EQ(GameObject::Find("/root"), nullptr);
}

TEST_F(TransformTest, FindSkipsObjectsBeingDestroyed) {
  Transform* root = Node("root");
  Transform* first = Node("twin", root);
  Transform* second = Node("twin", root);
  Destroy(first->GetGameObject());
  // No frame has run since Destroy, so the first twin may still hang under root. The search must
  // pass over it to the second of the same name.
  EXPECT_EQ(root->Find("twin"), second);
}

TEST_F(TransformTest, AChildTakesTheSceneOfItsRoot) {
  Transform* kept = Node("kept");
  DontDestroyOnLoad(kept->GetGameObject());
  Transform* a = Node("a");
  Scene* active = SceneManager::GetActiveScene();
  EXPECT_EQ(a->GetGameObject()->GetScene(), active);
  a->SetParent(kept);
  // Changing parent also changes scene, so a whole tree belongs to one scene.
  EXPECT_EQ(a->GetGameObject()->GetScene(), kept->GetGameObject()->GetScene());
  EXPECT_NE(a->GetGameObject()->GetScene(), active);
  a->SetParent(nullptr);  // a root of the scene it was in
  // Leaving the parent does not send the node back to the active scene where it was created.
  EXPECT_EQ(a->GetGameObject()->GetScene(), kept->GetGameObject()->GetScene());
}
