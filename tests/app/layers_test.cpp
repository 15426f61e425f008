// layers_test.cpp - layer order by depth, re-depthing and merging, element order, element ids,
// removal and destruction of layers and elements, and the pools.
#include <gtest/gtest.h>

#include "app/layer_fixture.h"

using LayersTest = LayerFixture;

TEST_F(LayersTest, LayersOfOneDepthKeepCreationOrderAndASmallerDepthComesFirst) {
    CLayer* a = Layer_Create(room, 100, "a");
    CLayer* b = Layer_Create(room, 100, "b");
    CLayer* c = Layer_Create(room, 100, "c");
    CLayer* d = Layer_Create(room, 50, "d");
    EXPECT_EQ(LayerIds(), (std::vector<int32_t>{d->id, a->id, b->id, c->id}));
    EXPECT_EQ(Layer_FindByName(room, "B"), b);
    EXPECT_EQ(Layer_FindByDepth(room, 100, false), a);
    EXPECT_EQ(Layer_FindByDepth(room, 100, true), nullptr);
}
