#include "TestUtils.h"

#include "core/system/vqn_Object.h"

#include <vector>

namespace {

// A small family shaped like ours: interfaces beside the object root, a class with two TObject
// roots (so the answer depends on which one a pointer names), and classes the casts refuse.
struct ICastRead {
  virtual ~ICastRead() = default;
  virtual int Read() const = 0;
};
struct ICastWrite {
  virtual ~ICastWrite() = default;
  virtual int Write() const = 0;
};
struct TCastPlain : TObject {
  int Plain{1};
};
struct TCastReader : TObject, ICastRead {
  int Read() const override { return 2; }
};
struct TCastBoth : TCastPlain, ICastWrite, ICastRead {
  int Write() const override { return 3; }
  int Read() const override { return 4; }
};
struct TCastLeft : TObject {
  int Left{5};
};
struct TCastRight : TObject {
  int Right{6};
};
// Two TObject roots at different places: the way to the same base differs by the root named.
struct TCastTwice : TCastLeft, TCastRight, ICastRead {
  int Read() const override { return 7; }
};

class CachedCastTest : public TPemlaTest {};

// Every kind of object and every root it has, asked many times in mixed order, so that the kept
// answers are reused, and pushed out by other classes, in between: the same pointer as a cast.
TEST_F(CachedCastTest, AnswersAsTheCastDoesForEveryClassAndRoot) {
  TCastPlain plain;
  TCastReader reader;
  TCastBoth both;
  TCastTwice twice;
  const std::vector<TObject*> objects{
      &plain, &reader, &both, static_cast<TCastLeft*>(&twice), static_cast<TCastRight*>(&twice),
      nullptr};
  for (int round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < objects.size(); ++i) {
      // Forward and back, so each class follows another one in its turn.
      TObject* object = round == 1 ? objects[objects.size() - 1 - i] : objects[i];
      SCOPED_TRACE(::testing::Message() << "round " << round << ", object " << i);
      EXPECT_EQ(CachedCast<ICastRead>(object), dynamic_cast<ICastRead*>(object));
      EXPECT_EQ(CachedCast<ICastWrite>(object), dynamic_cast<ICastWrite*>(object));
      EXPECT_EQ(CachedCast<TCastPlain>(object), dynamic_cast<TCastPlain*>(object));
      EXPECT_EQ(CachedCast<TCastLeft>(object), dynamic_cast<TCastLeft*>(object));
      EXPECT_EQ(CachedCast<TCastRight>(object), dynamic_cast<TCastRight*>(object));
      const TObject* constant = object;
      EXPECT_EQ(CachedCast<const ICastRead>(constant), dynamic_cast<const ICastRead*>(constant));
    }
  // The pointers found are usable as such.
  EXPECT_EQ(CachedCast<ICastRead>(static_cast<TCastRight*>(&twice))->Read(), 7);
  EXPECT_EQ(CachedCast<ICastWrite>(static_cast<TObject*>(&both))->Write(), 3);
  EXPECT_EQ(CachedCast<TCastRight>(static_cast<TCastRight*>(&twice))->Right, 6);
}

// Another object of a class already asked about is found at its own place, not the first one's.
TEST_F(CachedCastTest, PlaceFollowsTheObjectNotTheFirstOneAsked) {
  std::vector<std::unique_ptr<TCastBoth>> objects;
  for (int i = 0; i < 20; ++i)
    objects.push_back(std::make_unique<TCastBoth>());
  for (const auto& object : objects) {
    TObject* root = object.get();
    EXPECT_EQ(CachedCast<ICastRead>(root), static_cast<ICastRead*>(object.get()));
    EXPECT_EQ(CachedCast<ICastWrite>(root), static_cast<ICastWrite*>(object.get()));
  }
}

} // namespace
