// skeleton_fixture.h - a small hand-made skeleton for tests, fuzz seeds and benchmarks: three
// bones (root, arm, hand), a weighted mesh on the arm, a region and a bounding box on the hand,
// two animations ("wave" with an event, "swap" with attachment keys) and the atlas of its one page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/sprite_chunk.h"

namespace datafile {

// The JSON description (3.8 shapes).
std::string SkeletonFixtureJson();
// The atlas in the older or the newer property syntax (both describe the same page).
std::string SkeletonFixtureAtlas(bool newSyntax = false);
// The page: 128 x 64 texels (0xAABBGGRR), the arm's region red, the hand's (turned) green, the
// rest transparent.
std::vector<uint32_t> SkeletonFixturePage();
constexpr int32_t SKELETON_FIXTURE_PAGE_W = 128, SKELETON_FIXTURE_PAGE_H = 64;
// A version-2 skeleton body of the fixture with its page as PNG.
SkeletonRecordInfo SkeletonFixtureRecord();
// A skeleton of `bones` bones in a chain with one region slot per bone, two looping animations
// ("walk" and "run") keying every bone, and a bounding box on the root: the benchmark's shape.
std::string SkeletonChainJson(int32_t bones);
// A small 4.x rig with an IK, a transform and a path constraint, their timelines and inherit keys.
std::string SkeletonConstraintRigJson();

}  // namespace datafile
