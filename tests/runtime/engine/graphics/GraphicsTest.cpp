/*
 * Pins down the numeric edges of the colour and mesh code: tolerant comparison, float colours
 * turned into bytes, gradients, the vertex buffer and the rebuild of an image's mesh. The numeric
 * tests walk tables of inputs with hand-worked results and print the inputs of a row that fails.
 * The mesh tests build small shapes and compare vertices, indices and the order in which effects
 * ran. That order is kept in a static list, which has to be cleared before each rebuild whose
 * calls are compared.
 */
#include "runtime/engine/graphics/Approximately.h"
#include "runtime/engine/graphics/Color32.h"
#include "runtime/engine/graphics/Gradient.h"
#include "runtime/engine/graphics/MeshEffect.h"
#include "runtime/engine/graphics/MeshRebuild.h"
#include "runtime/engine/graphics/VertexHelper.h"
#include "runtime/engine/ui/Image.h"
#include "support/World.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using engine::Color;
using engine::Color32;

// The smallest positive float. Small whole multiples of it are exact, so a case can sit right on
// the absolute floor; this needs subnormal floats not to be flushed to zero.
constexpr float Tiny = std::numeric_limits<float>::denorm_min();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Two floats are equal when their distance is strictly below the larger of two bounds: 8 * Tiny,
// or a millionth of the larger magnitude. Floats near 1e6 lie 0.0625 apart, so 1e6 + 1.0625 is
// exact and is the next value after 1e6 + 1: its distance 1.0625 exceeds the bound of about
// 1.000001, while 1 stays below it.
TEST(Approximately, FloatsAtTheEdgesOfTheTolerance) {
    struct Case {
        float a, b;
        bool equal;
    };
    const Case cases[] = {
        {0, 0, true},
        {0, 7 * Tiny, true},  // inside the absolute floor of 8 smallest floats
        {0, 8 * Tiny, false}, // the floor itself is not below the floor
        {-4 * Tiny, 3 * Tiny, true},
        {1e6f, 1e6f + 1, true}, // relative to the larger: a millionth of 1000001 is just above 1
        {1e6f, 1e6f + 1.0625f, false},
        {-1e6f, -1e6f - 1, true},
        {-1e6f, -1e6f - 1.0625f, false},
        {1, 1 + 1.1920929e-7f, true}, // one step above 1 is far inside a millionth
        {1, 1.000002f, false},
        {0, 1e-7f, false}, // near zero only the tiny floor counts
        {NaN, NaN, false},
        {0.8f, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::Approximately(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        // The swapped call fails if the relative bound is taken from one fixed argument instead of
        // the larger of the two.
        EXPECT_EQ(engine::Approximately(c.b, c.a), c.equal) << "symmetric: " << c.b << " vs " << c.a;
    }
}

// The squared differences of all four channels are summed and compared with 1e-10, which is a
// distance of 1e-5. Two channels that each differ by 0.72e-5 give 2 * 0.5184e-10 = 1.0368e-10 and
// so count as different, though either one alone would pass.
TEST(Approximately, ColoursDifferOnceTheSquaredDistanceReaches1e10) {
    struct Case {
        Color a, b;
        bool equal;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}, true},
        {{1, 1, 1, 1}, {1, 1, 1, 1}, true},
        {{0, 0, 0, 0}, {0.9e-5f, 0, 0, 0}, true},          // 0.81e-10
        {{0, 0, 0, 0}, {1.1e-5f, 0, 0, 0}, false},         // 1.21e-10
        {{0, 0, 0, 0}, {0.7e-5f, 0.7e-5f, 0, 0}, true},    // 0.98e-10 spread over two channels
        {{0, 0, 0, 0}, {0.72e-5f, 0.72e-5f, 0, 0}, false}, // 1.04e-10
        {{0, 0, 0, 0}, {0, 0, 0, 1.1e-5f}, false},         // alpha counts as much as the rest
        {{0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f + 1e-6f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::Approximately(c.a, c.b), c.equal)
            << c.b.r << "," << c.b.g << "," << c.b.b << "," << c.b.a;
}

// A channel is clamped to 0..1, scaled by 255 and rounded to the nearest integer, with ties going
// to the even one: 2.5 gives 2, where rounding halves up would give 3. NaN needs a rule of its
// own, as converting it to an integer is undefined in C++.
TEST(Color32, ClampsScalesAndRoundsHalvesToEven) {
    struct Case {
        float channel;
        int expected;
    };
    const Case cases[] = {
        {0, 0},
        {-0.5f, 0},
        {NaN, 0},
        {0.5f / 255, 0}, // 0.5 -> 0
        {1.5f / 255, 2}, // 1.5 -> 2
        {2.5f / 255, 2}, // 2.5 -> 2
        {0.5f, 128},     // 127.5 -> 128
        {128.5f / 255, 128},
        {0.6f / 255, 1},
        {1, 255},
        {1.5f, 255},
        {std::numeric_limits<float>::infinity(), 255},
    };
    for (const Case& c : cases) {
        const Color32 color = Color32::FromColor({c.channel, c.channel, c.channel, c.channel});
        EXPECT_EQ(color, (Color32{std::uint8_t(c.expected), std::uint8_t(c.expected),
                                  std::uint8_t(c.expected), std::uint8_t(c.expected)}))
            << c.channel;
    }
}

// Allows for rounding in the interpolation. A NaN channel makes its comparison false, so a NaN
// result can't pass.
bool Near(Color a, Color b) {
    return std::fabs(a.r - b.r) < 1e-6f && std::fabs(a.g - b.g) < 1e-6f && std::fabs(a.b - b.b) < 1e-6f &&
           std::fabs(a.a - b.a) < 1e-6f;
}

// Colour and alpha have separate keys and are evaluated independently. Blend at 0.5 hits the green
// key exactly, while alpha is halfway from 1 at 0.25 to 0 at 0.75, hence 0.5. Fixed at 0.5 still
// takes green, but its alpha already comes from the key at 0.75, hence 0. Times outside 0..1 are
// clamped and NaN reads as 0.
TEST(Gradient, EvaluatesBlendAndFixedModesClampedToTheUnitRange) {
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    // Keys given out of order are sorted.
    const std::vector<engine::GradientColorKey> colors{{blue, 1}, {red, 0}, {green, 0.5f}};
    // No alpha key lies at 0 or 1, so the rows at the ends also check that the first and last
    // values hold beyond their keys.
    const std::vector<engine::GradientAlphaKey> alphas{{1, 0.25f}, {0, 0.75f}};
    const engine::Gradient blend(colors, alphas, engine::GradientMode::Blend);
    const engine::Gradient fixed(colors, alphas, engine::GradientMode::Fixed);
    struct Case {
        const engine::Gradient& gradient;
        float time;
        Color expected;
    };
    const Case cases[] = {
        {blend, 0, {1, 0, 0, 1}},
        {blend, 0.25f, {0.5f, 0.5f, 0, 1}},
        {blend, 0.5f, {0, 1, 0, 0.5f}},
        {blend, 0.75f, {0, 0.5f, 0.5f, 0}},
        {blend, 1, {0, 0, 1, 0}},
        {blend, -3, {1, 0, 0, 1}},
        {blend, 7, {0, 0, 1, 0}},
        {blend, NaN, {1, 0, 0, 1}},
        {fixed, 0, {1, 0, 0, 1}},
        {fixed, 0.25f, {0, 1, 0, 1}}, // the later key's value holds up to that key
        {fixed, 0.5f, {0, 1, 0, 0}},
        {fixed, 0.6f, {0, 0, 1, 0}},
        {fixed, 1, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        const Color got = c.gradient.Evaluate(c.time);
        EXPECT_TRUE(Near(got, c.expected))
            << "t=" << c.time << " got " << got.r << "," << got.g << "," << got.b << "," << got.a;
    }
    EXPECT_EQ(engine::Gradient().Evaluate(0.3f), Color::White());
}

engine::UIVertex Vertex(float x, float y, std::uint8_t shade = 0) {
    return {{x, y, 0}, {shade, shade, shade, 255}};
}

TEST(VertexHelper, ReadsWritesAndStreamsTrianglesWithSharedVertices) {
    engine::VertexHelper helper;
    for (auto vertex : {Vertex(0, 0, 1), Vertex(0, 1, 2), Vertex(1, 1, 3), Vertex(1, 0, 4)})
        helper.AddVertex(vertex);
    helper.AddTriangle(0, 1, 2);
    helper.AddTriangle(2, 3, 0);
    EXPECT_EQ(helper.CurrentVertexCount(), 4);
    EXPECT_EQ(helper.CurrentIndexCount(), 6);

    // The leftover vertex checks that the stream is replaced and not appended to: the size below
    // is 6, not 7.
    std::vector<engine::UIVertex> stream{Vertex(9, 9)};
    helper.GetTriangleVertexStream(stream);
    ASSERT_EQ(stream.size(), 6u);
    // The indices 0, 1, 2, 2, 3, 0 are unrolled to one vertex each, so the shared vertex 2 appears
    // twice in a row.
    EXPECT_EQ(stream[2], Vertex(1, 1, 3));
    EXPECT_EQ(stream[3], Vertex(1, 1, 3));
    EXPECT_EQ(stream[5], Vertex(0, 0, 1));

    engine::UIVertex vertex;
    helper.ReadVertex(vertex, 3);
    EXPECT_EQ(vertex, Vertex(1, 0, 4));
    // ReadVertex fills the caller's own vertex, so an edit reaches the helper only through
    // WriteVertex.
    vertex.color = {10, 20, 30, 40};
    helper.WriteVertex(vertex, 3);
    helper.ReadVertex(vertex, 3);
    EXPECT_EQ(vertex.color, (Color32{10, 20, 30, 40}));

    EXPECT_THROW(helper.ReadVertex(vertex, 4), std::out_of_range);
    EXPECT_THROW(helper.WriteVertex(vertex, -1), std::out_of_range);
    EXPECT_THROW(helper.AddTriangle(0, 1, 4), std::out_of_range);
}

TEST(VertexHelper, BuiltFromAMeshItChecksTheMeshIndices) {
    engine::UIMesh quad;
    quad.vertices = {Vertex(0, 0), Vertex(0, 1), Vertex(1, 1)};
    quad.indices = {0, 1, 2};
    EXPECT_EQ(engine::VertexHelper(quad).CurrentIndexCount(), 3);
    // One index past the three vertices, one negative index, and a count that is no multiple of
    // three.
    for (std::vector<int> indices : {std::vector<int>{0, 1, 3}, {0, -1, 2}, {0, 1}}) {
        engine::UIMesh broken = quad;
        broken.indices = indices;
        // The braces matter: with parentheses this statement would declare a new, empty helper
        // named broken, and nothing would throw.
        EXPECT_THROW(engine::VertexHelper{broken}, std::out_of_range) << indices.size();
    }
}

// Appends its tag to every vertex's red channel history, so the order of effects shows in the mesh.
class TaggingEffect : public engine::ComponentOf<TaggingEffect, engine::MeshEffect> {
public:
    explicit TaggingEffect(std::string tag = {}) : _tag(std::move(tag)) {}
    // Records the tag, whether the effect is active and the vertex count it was handed, as in
    // "first4". It leaves the mesh alone, so the effects after it see the same four vertices.
    void ModifyMesh(engine::VertexHelper& helper) override {
        calls.push_back(_tag + (IsActive() ? "" : "(inactive)") +
                        std::to_string(helper.CurrentVertexCount()));
    }
    // Shared by all instances, so that the calls of different effects end up in one sequence.
    static inline std::vector<std::string> calls;

private:
    std::string _tag;
};

TEST(RebuildMesh, MakesAQuadInTheElementColourAndRunsEveryEffectInComponentOrder) {
    testing_support::World world;
    auto& element = world.Engine().CreateObject("Element");
    auto& image = element.AddComponent<engine::Image>();
    image.SetColor({1, 0.5f, 0, 1});
    element.AddComponent<TaggingEffect>("first");
    // A disabled effect is called all the same; skipping the work is up to the effect, through
    // IsActive().
    element.AddComponent<TaggingEffect>("second").enabled = false;
    element.AddComponent<TaggingEffect>("third");
    TaggingEffect::calls.clear();

    const engine::UIMesh mesh = engine::RebuildMesh(image, {10, 20, 30, 40});

    const Color32 color{255, 128, 0, 255};
    // The rectangle is x, y, width, height: the far corner is (10 + 30, 20 + 40) = (40, 60). The
    // corners start at (x, y) and go along y first, and the green channel 0.5 becomes 127.5,
    // rounded to 128.
    const std::vector<engine::UIVertex> expected{
        {{10, 20, 0}, color}, {{10, 60, 0}, color}, {{40, 60, 0}, color}, {{40, 20, 0}, color}};
    EXPECT_EQ(mesh.vertices, expected);
    EXPECT_EQ(mesh.indices, (std::vector<int>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(TaggingEffect::calls, (std::vector<std::string>{"first4", "second(inactive)4", "third4"}));

    TaggingEffect::calls.clear();
    // Deactivating the object makes all three effects inactive, including those still enabled.
    element.SetActive(false);
    (void)engine::RebuildMesh(image, {0, 0, 1, 1});
    EXPECT_EQ(TaggingEffect::calls,
              (std::vector<std::string>{"first(inactive)4", "second(inactive)4", "third(inactive)4"}));
}

} // namespace

} // namespace zorvik
