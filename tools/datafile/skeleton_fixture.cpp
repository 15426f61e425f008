// skeleton_fixture.cpp - the hand-made skeleton of the tests, written out as its tool would.
#include "datafile/skeleton_fixture.h"

#include <sstream>

#include "datafile/texture_chunks.h"

namespace datafile {

// Supplies skeletons as JSON text, together with the atlas and page pixels for the first of them.
// SkeletonFixtureRecord joins JSON, atlas and page into one record. These three agree only by
// hand: attachment names in the JSON match the atlas regions, and the atlas rectangles match what
// SkeletonFixturePage fills, so a change to one has to be carried into the others.
// SkeletonChainJson generates a skeleton of a chosen size, and SkeletonConstraintRigJson is a
// fixed text that stands alone.
std::string SkeletonFixtureJson() {
    // The arm mesh is weighted: each vertex gives its bone count, then bone index, x, y and weight
    // for each bone. The vertex "2, 1,60,-10,0.5, 2,10,-10,0.5" names the same point twice, as the
    // hand sits 50 along the arm and 60 - 50 = 10. The array holds 28 numbers against 8 in uvs,
    // and that difference is what marks a mesh as weighted.
    return R"({"skeleton": {"hash": "fx", "spine": "3.8.99", "width": 100, "height": 100},
"bones": [{"name": "root"},
 {"name": "arm", "parent": "root", "length": 50, "x": 10, "y": 20, "rotation": 90},
 {"name": "hand", "parent": "arm", "length": 30, "x": 50}],
"slots": [{"name": "arm", "bone": "arm", "attachment": "arm"},
 {"name": "hand", "bone": "hand", "attachment": "hand"}],
"skins": [{"name": "default", "attachments": {
 "arm": {"arm": {"type": "mesh", "uvs": [0,1, 1,1, 1,0, 0,0], "triangles": [0,1,2, 2,3,0], "hull": 4,
  "vertices": [1, 1,0,-10,1,  2, 1,60,-10,0.5, 2,10,-10,0.5,  2, 1,60,10,0.5, 2,10,10,0.5,  1, 1,0,10,1],
  "width": 60, "height": 20}},
 "hand": {"hand": {"x": 15, "width": 30, "height": 20},
  "hand-box": {"type": "boundingbox", "vertexCount": 4, "vertices": [0,-10, 30,-10, 30,10, 0,10]}}}}],
"events": {"step": {"int": 1}},
"animations": {
 "wave": {"bones": {
   "arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}],
           "translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 20, "y": 0}]},
   "hand": {"rotate": [{"time": 0, "angle": 0, "curve": "stepped"}, {"time": 1, "angle": 60}]}},
  "events": [{"time": 0.5, "name": "step", "int": 7}]},
 "swap": {"slots": {"hand": {"attachment": [{"time": 0, "name": "hand-box"}, {"time": 0.5, "name": "hand"}]}},
  "bones": {"arm": {"rotate": [{"angle": 0, "curve": 0.25, "c3": 0.75}, {"time": 0.5, "angle": -45}]}}}}})";
}

std::string SkeletonFixtureAtlas(bool newSyntax) {
    if (newSyntax)
        return "fixture.png\nsize: 128, 64\nfilter: Linear, Linear\n"
               "arm\nbounds: 2, 2, 60, 20\n"
               "hand\nbounds: 64, 2, 30, 20\nrotate: 90\n";
    // Here xy and size are separate lines, where the newer form packs them into bounds. Both give
    // the hand's size unturned, 30 by 20, and state the rotation separately.
    return "\nfixture.png\nsize: 128,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
           "arm\n  rotate: false\n  xy: 2, 2\n  size: 60, 20\n  orig: 60, 20\n  offset: 0, 0\n  index: -1\n"
           "hand\n  rotate: true\n  xy: 64, 2\n  size: 30, 20\n  orig: 30, 20\n  offset: 0, 0\n  index: -1\n";
}

std::vector<uint32_t> SkeletonFixturePage() {
    std::vector<uint32_t> texels(size_t(SKELETON_FIXTURE_PAGE_W) * SKELETON_FIXTURE_PAGE_H, 0);
    const auto fill = [&](int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t colour) {
        // Texels are stored row by row, so the hand's first one at (64, 2) has index 2 * 128 + 64
        // = 320. Nothing is clipped, so a rectangle has to lie wholly within the page.
        for (int32_t y = y0; y < y0 + h; ++y)
            for (int32_t x = x0; x < x0 + w; ++x) texels[size_t(y) * SKELETON_FIXTURE_PAGE_W + size_t(x)] = colour;
    };
    fill(2, 2, 60, 20, 0xFF0000FFu);   // arm: red
    // Width and height are swapped against the atlas, because a region turned by 90 degrees covers
    // 20 by 30 on the page.
    fill(64, 2, 20, 30, 0xFF00FF00u);  // hand (turned on the page): green
    return texels;
}

SkeletonRecordInfo SkeletonFixtureRecord() {
    SkeletonRecordInfo k;
    k.version = 2;
    k.json = SkeletonFixtureJson();
    // The default argument selects the older atlas syntax.
    k.atlas = SkeletonFixtureAtlas();
    k.textures.push_back({uint32_t(SKELETON_FIXTURE_PAGE_W), uint32_t(SKELETON_FIXTURE_PAGE_H),
                          MakePngImage(SKELETON_FIXTURE_PAGE_W, SKELETON_FIXTURE_PAGE_H, SkeletonFixturePage())});
    return k;
}

// Needs at least one bone, as b0 is written before the loop. Each further bone hangs on the one
// before it, 4 units along and turned by 3 degrees, so in the setup pose b10 is turned by 30.
std::string SkeletonChainJson(int32_t bones) {
    std::ostringstream j;
    j << R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "b0"})";
    // A raw string ends at the first bracket followed by a quote. The letter b before that is the
    // start of the bone's name, the number is streamed after it, and the next literal supplies the
    // closing quote.
    for (int32_t i = 1; i < bones; ++i)
        j << R"(, {"name": "b)" << i << R"(", "parent": "b)" << i - 1 << R"(", "x": 4, "rotation": 3})";
    j << R"(], "slots": [)";
    // Slot i sits on bone i. The attachment chosen here, box for the root and arm for the rest,
    // has to be the one the skin defines for that slot below.
    for (int32_t i = 0; i < bones; ++i)
        j << (i ? ", " : "") << R"({"name": "s)" << i << R"(", "bone": "b)" << i << R"(", "attachment": ")"
          << (i == 0 ? "box" : "arm") << R"("})";
    j << R"(], "skins": [{"name": "default", "attachments": {)";
    for (int32_t i = 0; i < bones; ++i) {
        j << (i ? ", " : "") << R"("s)" << i << R"(": {)";
        if (i == 0)
            j << R"("box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-8,-8, 8,-8, 8,8, -8,8]})";
        else
            j << R"("arm": {"width": 8, "height": 4})";
        j << "}";
    }
    j << R"(}}], "events": {"tick": {}}, "animations": {)";
    const char* names[2] = {"walk", "run"};
    for (int a = 0; a < 2; ++a) {
        j << (a ? ", " : "") << '"' << names[a] << R"(": {"bones": {)";
        // Both animations key the same times and differ only in the swing, 15 degrees for walk and
        // -20 for run. The rotation is back at 0 at time 1 and so meets its own start when looped,
        // while the translation ends at 2, 1.
        for (int32_t i = 0; i < bones; ++i)
            j << (i ? ", " : "") << R"("b)" << i << R"(": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": )"
              << (a ? -20 : 15) << R"(}, {"time": 1, "angle": 0}], "translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 2, "y": 1}]})";
        // The key's name must match the event declared before the animations.
        j << R"(}, "events": [{"time": 0.5, "name": "tick"}]})";
    }
    j << "}}";
    return j.str();
}

std::string SkeletonConstraintRigJson() {
    // The order values rank the constraints, not their place in the text: transform is 0, ik is 1
    // and path is 2, although ik is written first. The target t at 10, 10 is about 14.1 from the
    // root, within the 20 that upper and lower reach together. The path is not weighted, so its 6
    // vertices are 12 plain numbers.
    return R"({"skeleton": {"spine": "4.2.0"}, "bones": [{"name": "root"},
 {"name": "upper", "parent": "root", "length": 10}, {"name": "lower", "parent": "upper", "x": 10, "length": 10},
 {"name": "t", "parent": "root", "x": 10, "y": 10}, {"name": "f", "parent": "root", "inherit": "noScale"},
 {"name": "b1", "parent": "root", "length": 20}, {"name": "b2", "parent": "b1", "x": 20, "length": 20}],
"slots": [{"name": "p", "bone": "root", "attachment": "p"}],
"ik": [{"name": "ik", "order": 1, "bones": ["upper", "lower"], "target": "t", "softness": 2, "stretch": true}],
"transform": [{"name": "tc", "order": 0, "bones": ["f"], "target": "t", "rotation": 10, "mixX": 0.5, "local": true}],
"path": [{"name": "pc", "order": 2, "bones": ["b1", "b2"], "target": "p", "rotateMode": "chainScale", "spacingMode": "percent",
  "spacing": 0.3}],
"skins": [{"name": "default", "attachments": {"p": {"p": {"type": "path", "vertexCount": 6, "lengths": [100],
  "vertices": [0, -10, 0, 0, 30, 33, 30, 66, 0, 100, 0, 110]}}}}],
"animations": {"a": {
  "bones": {"f": {"inherit": [{"time": 0, "inherit": "normal"}, {"time": 0.5, "inherit": "onlyTranslation"}]}},
  "ik": {"ik": [{"time": 0, "mix": 0}, {"time": 1, "mix": 1, "bendPositive": false}]},
  "transform": {"tc": [{"time": 0, "mixRotate": 0}, {"time": 1, "mixRotate": 1, "mixX": 0.25}]},
  "path": {"pc": {"position": [{"time": 0, "value": 0}, {"time": 1, "value": 0.5}],
                  "mix": [{"time": 0, "mixRotate": 0.5}]}}}}})";
}

}  // namespace datafile
