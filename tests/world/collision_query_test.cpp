// The R-tree against a brute-force scan, and every collision query of a random scene of rotated,
// scaled and mirrored instances with precise masks answered through the tree, through the list
// walk and by testing every instance directly: all three must agree, before and after the scene
// moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "collision_fixture.h"
#include "runtime/code/variables.h"
#include "world/collision/rtree.h"

namespace {

using IntTree = RTree<intptr_t, int32_t, float, 6, 2>;

IntTree::Rect RandomRect(std::mt19937& rng, int32_t span, int32_t size) {
    std::uniform_int_distribution<int32_t> pos(-span, span), len(0, size);
    const int32_t x = pos(rng), y = pos(rng);
    return {{x, y}, {x + len(rng), y + len(rng)}};
}

std::set<intptr_t> TreeHits(const IntTree& tree, const IntTree::Rect& q) {
    std::set<intptr_t> out;
    tree.Search(q, [](intptr_t d, void* ctx) { return static_cast<std::set<intptr_t>*>(ctx)->insert(d), true; }, &out);
    return out;
}

TEST(RTree, AgreesWithABruteForceScanThroughInsertsAndRemovals) {
    std::mt19937 rng(7);
    IntTree tree(16);  // small blocks: the pool grows many times
    std::vector<IntTree::Rect> rects;
    for (intptr_t i = 0; i < 1000; ++i) {
        rects.push_back(RandomRect(rng, 1000, 60));
        tree.Insert(rects.back(), i + 1);
    }
    std::vector<bool> present(rects.size(), true);
    const auto check = [&](int rounds) {
        for (int q = 0; q < rounds; ++q) {
            const IntTree::Rect query = RandomRect(rng, 1000, 300);
            std::set<intptr_t> want;
            for (size_t i = 0; i < rects.size(); ++i)
                if (present[i] && IntTree::Overlap(rects[i], query)) want.insert(intptr_t(i + 1));
            ASSERT_EQ(TreeHits(tree, query), want);
        }
    };
    check(300);
    // Touching edges count.
    EXPECT_EQ(TreeHits(tree, {{rects[5].max[0], rects[5].max[1]}, {rects[5].max[0], rects[5].max[1]}}).count(6), 1u);
    for (size_t i = 0; i < rects.size(); i += 2) {
        ASSERT_FALSE(tree.Remove(rects[i], intptr_t(i + 1)));
        present[i] = false;
    }
    EXPECT_TRUE(tree.Remove(rects[0], 1));  // gone already
    // An entry removed by a rectangle that no longer matches its own is not found that way.
    EXPECT_TRUE(tree.Remove({{5000, 5000}, {5001, 5001}}, 2));
    check(300);
    int32_t left = 0;
    tree.ForEach([&](intptr_t, const IntTree::Rect&) { ++left; });
    EXPECT_EQ(left, 500);
    // A search stops when its callback says so.
    int calls = 0;
    const int32_t counted = tree.Search({{-5000, -5000}, {5000, 5000}}, [](intptr_t, void* c) { return ++*static_cast<int*>(c) < 3; }, &calls);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(counted, 3);
    for (size_t i = 1; i < rects.size(); i += 2) ASSERT_FALSE(tree.Remove(rects[i], intptr_t(i + 1)));
    EXPECT_EQ(tree.RootLevel(), 0);
    EXPECT_EQ(TreeHits(tree, {{-5000, -5000}, {5000, 5000}}).size(), 0u);
}

class CollisionQueryTest : public CollisionFixture {
protected:
    // obj_thing (0) is the parent of obj_child (1); obj_other (2) stands apart.
    void SetUp() override {
        CollisionFixture::SetUp();
        LoadObjects({ObjectNamed("obj_thing"), ObjectNamed("obj_child", 0), ObjectNamed("obj_other")});
    }

    // 1000 instances over a 1200 x 1200 field with a random sprite, scale (mirrored sometimes)
    // and angle.
    void BuildScene(std::mt19937& rng) {
        std::uniform_real_distribution<float> pos(-100, 1100), scale(0.5f, 2.5f), angle(0, 360);
        std::uniform_int_distribution<int32_t> pick(0, 2), chance(0, 9);
        const int32_t shapes[3] = {disc, ring, block};
        for (int i = 0; i < 1000; ++i) {
            CInstance* inst = Place(pick(rng), pos(rng), pos(rng), shapes[pick(rng)]);
            inst->SetImageXScale(chance(rng) == 0 ? -scale(rng) : scale(rng));
            inst->SetImageYScale(scale(rng));
            if (chance(rng) < 5) inst->SetImageAngle(angle(rng));
            scene.push_back(inst);
        }
    }

    static bool Matches(const CInstance* inst, int32_t target) {
        if (target == TARGET_ALL) return true;
        if (target >= INSTANCE_ID_FIRST) return inst->id == target;
        return inst->object_index == target || inst->object->IsDescendantOf(target);
    }

    template <typename Test>
    std::set<int32_t> Brute(int32_t target, CInstance* self, bool notme, Test&& test) {
        std::set<int32_t> out;
        for (CInstance* inst : scene)
            if (inst->IsLive() && Matches(inst, target) && !(notme && inst == self) && test(inst)) out.insert(inst->id);
        return out;
    }
    static std::set<int32_t> Ids(const std::vector<CInstance*>& found) {
        std::set<int32_t> out;
        for (CInstance* inst : found) EXPECT_TRUE(out.insert(inst->id).second) << "reported twice: " << inst->id;
        return out;
    }
    // The single form answers one of the instances the list form finds, or none when it finds none.
    static void ExpectSingle(const CInstance* single, const std::set<int32_t>& all) {
        if (all.empty()) {
            EXPECT_EQ(single, nullptr);
        } else {
            ASSERT_NE(single, nullptr);
            EXPECT_TRUE(all.count(single->id));
        }
    }

    void RunQueries(std::mt19937& rng, int rounds) {
        std::uniform_real_distribution<float> pos(-150, 1150), len(-120, 120);
        std::uniform_int_distribution<int32_t> pickTarget(0, 4), pickSelf(0, 999), coin(0, 1);
        for (int round = 0; round < rounds; ++round) {
            CInstance* self = scene[size_t(pickSelf(rng))];
            const int32_t targets[5] = {TARGET_ALL, 0, 1, 2, scene[size_t(pickSelf(rng))]->id};
            const int32_t target = targets[pickTarget(rng)];
            const bool precise = coin(rng), notme = coin(rng);
            const float x1 = pos(rng), y1 = pos(rng), x2 = x1 + len(rng), y2 = y1 + len(rng);
            SCOPED_TRACE(testing::Message() << "round " << round << " target " << target << " precise " << precise);
            for (bool tree : {true, false}) {
                g_World.rtreeCollisions = tree;
                std::vector<CInstance*> found;
                Collision_Rectangle(self, x1, y1, x2, y2, target, precise, notme, &found);
                const auto wantRect = Brute(target, self, notme, [&](CInstance* i) { return i->CollisionRectangle(x1, y1, x2, y2, precise); });
                ASSERT_EQ(Ids(found), wantRect) << "rectangle, tree " << tree;
                hitRounds[0] += !wantRect.empty();
                ExpectSingle(Collision_Rectangle(self, x1, y1, x2, y2, target, precise, notme, nullptr), wantRect);

                found.clear();
                Collision_Line(self, x1, y1, x2, y2, target, precise, notme, &found);
                const auto wantLine = Brute(target, self, notme, [&](CInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise); });
                ASSERT_EQ(Ids(found), wantLine) << "line, tree " << tree;
                hitRounds[1] += !wantLine.empty();
                ExpectSingle(Collision_Line(self, x1, y1, x2, y2, target, precise, notme, nullptr), wantLine);

                found.clear();
                Collision_Ellipse(self, x1, y1, x2, y2, target, precise, notme, &found);
                ASSERT_EQ(Ids(found), Brute(target, self, notme, [&](CInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); }));

                found.clear();
                Collision_Point(self, x1, y1, target, precise, notme, &found);
                ASSERT_EQ(Ids(found), Brute(target, self, notme, [&](CInstance* i) { return i->CollisionPoint(x1, y1, precise); }));

                const int32_t px = int32_t(x1), py = int32_t(y1);
                const auto wantPoint = Brute(target, nullptr, false, [&](CInstance* i) { return i->CollisionPoint(float(px), float(py), true); });
                EXPECT_EQ(Instance_PointCollides(self, nullptr, float(px), float(py), target), !wantPoint.empty());

                // Place: self moved to (x1, y1) for the test, tested against the rest as it stands there.
                const float sx = self->x, sy = self->y;
                const InstanceBox box = self->Box();
                found.clear();
                Instance_Place(self, x1, y1, target, &found);
                EXPECT_EQ(self->x, sx);
                EXPECT_EQ(self->Box().left, box.left);
                std::set<int32_t> wantPlace;
                {
                    self->SetPosition(x1, y1);
                    wantPlace = Brute(target, self, true, [&](CInstance* i) { return self->CollisionInstance(i, true); });
                    self->SetPosition(sx, sy);
                }
                ASSERT_EQ(Ids(found), wantPlace) << "place, tree " << tree;
                hitRounds[2] += !wantPlace.empty();
                ExpectSingle(Instance_Place(self, x1, y1, target, nullptr), wantPlace);
            }
        }
        g_World.rtreeCollisions = true;
    }

    std::vector<CInstance*> scene;
    int hitRounds[3] = {0, 0, 0};  // rectangle, line and place queries that found something
};

TEST_F(CollisionQueryTest, EveryQueryAgreesWithTestingEveryInstance) {
    std::mt19937 rng(2026);
    BuildScene(rng);
    RunQueries(rng, 120);
    // The scene moves, turns and grows; some instances go away, some are deactivated.
    std::uniform_real_distribution<float> step(-40, 40);
    std::uniform_int_distribution<int32_t> chance(0, 19);
    for (CInstance* inst : scene) {
        inst->SetPosition(inst->x + step(rng), inst->y + step(rng));
        if (chance(rng) == 0) inst->SetImageAngle(inst->ImageAngle() + 33);
        if (chance(rng) == 0) inst->SetImageXScale(inst->ImageXScale() * 1.5f);
        if (chance(rng) == 0) inst->instanceFlags |= INSTANCE_FLAG_DESTROYED;
        else if (chance(rng) == 0) inst->SetDeactivated(true);
    }
    RunQueries(rng, 120);
    // The scene is dense enough that most queries find something: the agreement is not vacuous.
    for (int kind = 0; kind < 3; ++kind) EXPECT_GT(hitRounds[kind], 100) << kind;
    // Every instance the queries reached through the tree is in it once, under its current box.
    int32_t entries = 0;
    for (CInstance* inst : scene) entries += Collision_TreeHolds(inst);
    EXPECT_GT(entries, 900);
}

TEST_F(CollisionQueryTest, TargetsThatFindNothingAndShortListsThatSkipTheTree) {
    CInstance* a = Place(0, 100, 100, block);
    Place(1, 100, 100, block);
    for (int32_t target : {TARGET_SELF, TARGET_OTHER, TARGET_NOONE, 7, -100})
        EXPECT_EQ(Collision_Rectangle(a, 0, 0, 500, 500, target, false, false, nullptr), nullptr) << target;
    // notme with the caller's own id finds nothing.
    EXPECT_EQ(Collision_Rectangle(a, 0, 0, 500, 500, a->id, false, true, nullptr), nullptr);
    EXPECT_EQ(Collision_Rectangle(a, 0, 0, 500, 500, a->id, false, false, nullptr), a);
    CObject* object = nullptr;
    EXPECT_EQ(Collision_PrepareTarget(2, &object), -1);  // no instances
    EXPECT_EQ(Collision_PrepareTarget(a->id, &object), 2);
    // Objects without collision events enter the tree once asked about, with their descendants.
    EXPECT_FALSE(a->instanceFlags & INSTANCE_FLAG_IN_TREE);
    EXPECT_EQ(Collision_PrepareTarget(0, &object), 1);
    EXPECT_TRUE(a->instanceFlags & INSTANCE_FLAG_IN_TREE);
    EXPECT_TRUE(Object_Get(1)->flags & OBJECT_FLAG_COLLISION_TARGET);
    // A box ending just left of 0 meets a rectangle starting at -0.5.
    CInstance* left = Place(0, -10, 300, block);  // box -10..-1
    EXPECT_EQ(Collision_Rectangle(nullptr, -0.5f, 300, 5, 305, 0, false, false, nullptr), left);
    EXPECT_EQ(Collision_Line(nullptr, -0.5f, 302, 5, 302, 0, false, false, nullptr), left);
    // A move queued since the last query is entered before the tree is asked.
    left->SetPosition(700, 700);
    EXPECT_EQ(Collision_Rectangle(nullptr, 705, 705, 706, 706, 0, false, false, nullptr), left);
    EXPECT_EQ(Collision_Rectangle(nullptr, -0.5f, 300, 5, 305, 0, false, false, nullptr), nullptr);
    // With a root three levels up, an object of two instances walks its list instead.
    for (int i = 0; i < 400; ++i) Place(2, float(i * 20 % 1000), float(i * 20 / 1000 * 20), block);
    EXPECT_EQ(Collision_PrepareTarget(TARGET_ALL, &object), 1);
    ASSERT_GE(Collision_TreeRootLevel(), 3);
    EXPECT_EQ(Collision_PrepareTarget(1, &object), 2);
}

TEST_F(CollisionQueryTest, NumberNearestAndTheIterator) {
    CInstance* p1 = Place(0, 0, 0);
    CInstance* c1 = Place(1, 10, 0);
    CInstance* c2 = Place(1, -10, 0);
    CInstance* o = Place(2, 50, 50);
    EXPECT_EQ(Instance_Number(0), 3);  // with its child's instances
    EXPECT_EQ(Instance_Number(1), 2);
    EXPECT_EQ(Instance_Number(TARGET_ALL), 4);
    EXPECT_EQ(Instance_Number(o->id), 1);
    EXPECT_EQ(Instance_Number(9), 0);
    // Changed into obj_other this step: counted there before it moves into its lists.
    p1->SetObjectIndex(2);
    EXPECT_EQ(Instance_Number(2), 2);
    CInstanceIterator it;
    it.Init(2, nullptr, nullptr, false);
    std::vector<CInstance*> walked;
    for (CInstance* inst; (inst = it.Current()) != nullptr; it.Next()) walked.push_back(inst);
    EXPECT_EQ(walked, (std::vector<CInstance*>{o, p1}));
    // Equal distances: the first in the list wins; ids give none.
    EXPECT_EQ(Instance_Nearest(0, 0, 1), c1);
    EXPECT_EQ(Instance_Furthest(0, 0, TARGET_ALL), o);
    EXPECT_EQ(Instance_Nearest(0, 0, o->id), nullptr);
    c1->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    EXPECT_EQ(Instance_Nearest(0, 0, 1), c2);
    EXPECT_EQ(Instance_Number(1), 1);
    // Deactivated instances only when asked for.
    c2->SetDeactivated(true);
    active.Remove(c2);
    inactive.Append(c2);
    it.Init(1, nullptr, nullptr, true);
    walked.clear();
    for (CInstance* inst; (inst = it.Current()) != nullptr; it.Next()) walked.push_back(inst);
    EXPECT_EQ(walked.back(), c2);
    it.Init(TARGET_OTHER, p1, o, false);
    EXPECT_EQ(it.Current(), o);
    it.Next();
    EXPECT_EQ(it.Current(), nullptr);
}

TEST_F(CollisionQueryTest, InterpreterSelectionVisitsObjectsWithChildrenAndChangedInstances) {
    const VariableWorldAccess before = Variable_WorldAccess();
    InstanceIteration_Install();
    CInstance* p = Place(0, 0, 0);
    CInstance* c = Place(1, 0, 0);
    CInstance* o = Place(2, 0, 0);
    CInstance* k = Place(2, 0, 0);
    CInstance* a = Place(1, 0, 0);
    o->SetObjectIndex(0);  // changed into obj_thing this step
    k->SetObjectIndex(1);  // changed into obj_child this step
    // An obj_child activated this step: back in the room, not yet in its object's lists.
    a->object->RemoveInstance(a);
    InstanceArray_Append(&g_InstancesActivated, a);
    const auto select = [](int32_t target, VariableSelect how) {
        std::vector<CInstance*> out;
        Variable_WorldAccess().select(target, how, [](CInstance* inst, void* ctx) {
            static_cast<std::vector<CInstance*>*>(ctx)->push_back(inst);
            return true;
        }, &out);
        return out;
    };
    using List = std::vector<CInstance*>;
    // A target takes the waiting instances of the object and of its children; the object forms
    // take the object's own, the changed form only those changed into it.
    EXPECT_EQ(select(0, VARIABLE_SELECT_TARGET), (List{p, c, o, k, a}));
    EXPECT_EQ(select(0, VARIABLE_SELECT_OBJECT), (List{p, c, o}));
    EXPECT_EQ(select(1, VARIABLE_SELECT_OBJECT), (List{c, k, a}));
    EXPECT_EQ(select(1, VARIABLE_SELECT_OBJECT_CHANGED), (List{c, k}));
    EXPECT_EQ(select(TARGET_ALL, VARIABLE_SELECT_TARGET).size(), 5u);
    // An id selects its instance while deactivated; an object and "all" leave it out.
    EXPECT_EQ(select(c->id, VARIABLE_SELECT_TARGET), (List{c}));
    c->SetDeactivated(true);
    for (const VariableSelect how : {VARIABLE_SELECT_TARGET, VARIABLE_SELECT_OBJECT, VARIABLE_SELECT_OBJECT_CHANGED})
        EXPECT_EQ(select(c->id, how), (List{c})) << how;
    EXPECT_EQ(select(1, VARIABLE_SELECT_TARGET), (List{k, a}));
    EXPECT_EQ(select(TARGET_ALL, VARIABLE_SELECT_TARGET).size(), 4u);
    c->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    EXPECT_EQ(select(c->id, VARIABLE_SELECT_TARGET), (List{}));
    k->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    a->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    EXPECT_EQ(select(1, VARIABLE_SELECT_OBJECT), (List{}));
    Variable_SetWorldAccess(&before);
}

}  // namespace
