/*
 * Checks how UIGradient recolours a mesh: a vertex's place along the chosen axis picks its colour,
 * while its alpha follows from its place in the vertex order. The tests set the effect's fields,
 * then either rebuild the image's quad or hand a prepared mesh straight to ModifyMesh, and compare
 * the vertex colours. The colour ramp spans the vertices that triangles use; without a usable span
 * the original colours must survive. The last test covers reading the fields and the flat key
 * lists.
 */
#include "uieffects/UIGradient.h"

#include "runtime/engine/Fields.h"
#include "runtime/engine/graphics/MeshRebuild.h"
#include "runtime/engine/graphics/VertexHelper.h"
#include "runtime/engine/ui/Image.h"
#include "support/World.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using engine::Color32;
using ExtraFoundation::Components::UIGradient;

// Red at 0 to blue at 1, opaque.
engine::Gradient RedToBlue() {
    // Each key here is the value first and its time second; the serialized key lists read in the
    // last test put the time first.
    return engine::Gradient({{{1, 0, 0, 1}, 0}, {{0, 0, 1, 1}, 1}}, {{1, 0}, {1, 1}});
}

// Keeps the vertex order, which matters because the expected alpha values depend on it.
std::vector<Color32> Colors(const engine::UIMesh& mesh) {
    std::vector<Color32> colors;
    for (const auto& vertex : mesh.vertices)
        colors.push_back(vertex.color);
    return colors;
}

// The colour 1, 2, 3, 4 differs in every channel from what the red-to-blue gradient yields, so an
// untouched vertex can be told from a recoloured one.
engine::UIVertex At(float x, float y) {
    return {{x, y, 0}, {1, 2, 3, 4}};
}

class UIGradientTest : public ::testing::Test {
protected:
    testing_support::World world;
    // Initialised in declaration order: world must stay above element, and element above the two
    // components added to it. The image and the effect share one object, so rebuilding the image's
    // mesh also runs the effect.
    engine::GameObject& element = world.Engine().CreateObject("Element");
    engine::Image& image = element.AddComponent<engine::Image>();
    UIGradient& effect = element.AddComponent<UIGradient>();

    // The element's quad spans x 0..50 and y 0..100; vertices bottom-left, top-left, top-right, bottom-right.
    engine::UIMesh Rebuild() { return engine::RebuildMesh(image, {0, 0, 50, 100}); }
};

TEST_F(UIGradientTest, RecoloursAQuadAlongItsAxisWithAnAlphaRampOverTheVertexOrder) {
    image.SetColor({0.3f, 0.3f, 0.3f, 1}); // not used: the gradient replaces every colour
    struct Case {
        std::string name;
        UIGradient::Type type;
        float offset;
        std::vector<Color32> colors;
    };
    const Case cases[] = {
        // Alpha factors 0, 1/3, 2/3, 1: 0, 85, 170, 255.
        {"vertical",
         UIGradient::Type::Vertical,
         0,
         {{255, 0, 0, 0}, {0, 0, 255, 85}, {0, 0, 255, 170}, {255, 0, 0, 255}}},
        // Alpha factors 0, 1/27, 8/27, 1: 0, 9 (9.44), 76 (75.56), 255.
        {"horizontal",
         UIGradient::Type::Horizontal,
         0,
         {{255, 0, 0, 0}, {255, 0, 0, 9}, {0, 0, 255, 76}, {0, 0, 255, 255}}},
        // The top takes the colour at 0.75, (0.25, 0, 0.75); the bottom's -0.25 is clamped to 0.
        {"vertical, offset 0.25",
         UIGradient::Type::Vertical,
         0.25f,
         {{255, 0, 0, 0}, {64, 0, 191, 85}, {64, 0, 191, 170}, {255, 0, 0, 255}}},
    };
    // Each case sets all three inputs, so nothing carries over from the case before. With offset
    // 0.25 the top samples 1 - 0.25 = 0.75, giving red 63.75 -> 64 and blue 191.25 -> 191.
    for (const Case& c : cases) {
        effect.GradientType = c.type;
        effect.Offset = c.offset;
        effect.gradient = RedToBlue();
        EXPECT_EQ(Colors(Rebuild()), c.colors) << c.name;
    }
}

TEST_F(UIGradientTest, TheHorizontalAlphaFactorIsTheCubeRoundedOnce) {
    // 1331 vertices along x, one triangle spanning them all. At vertex 1163, r³ rounded once is 0x1.565656p-1
    // and its alpha byte 170 (170.4999...); a float r·r·r rounds twice to 0x1.565658p-1, which gives 171.
    std::vector<engine::UIVertex> vertices;
    for (int i = 0; i < 1331; ++i)
        vertices.push_back(At(float(i), 0));
    // The single triangle names the first and last vertices, so the extent is the full 0..1330.
    // Vertex 1163 then has r = 1163/1330, about 0.8744, whose cube is about 0.6686.
    engine::VertexHelper helper(engine::UIMesh{vertices, {0, 1330, 1}});
    effect.GradientType = UIGradient::Type::Horizontal;
    effect.gradient = RedToBlue();
    effect.ModifyMesh(helper);
    EXPECT_EQ(helper.Mesh().vertices[1163].color.a, 170);
    EXPECT_EQ(helper.Mesh().vertices[1330].color.a, 255);
}

TEST_F(UIGradientTest, LeavesTheMeshUnchangedWhenThereIsNothingToRecolour) {
    const Color32 own{255, 255, 255, 255};
    // The image's colour is not set in this test, so its default opaque white is what an untouched
    // quad shows.
    const std::vector<Color32> unchanged(4, own);
    struct Case {
        std::string name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"effect disabled", [&] { effect.enabled = false; }},
        {"object inactive", [&] { element.SetActive(false); }},
        {"no gradient set", [&] { effect.gradient.reset(); }},
        {"unknown type", [&] { effect.GradientType = static_cast<UIGradient::Type>(2); }},
    };
    // Every setting is restored before arrange breaks one of them. Without this the disabled
    // effect of the first case would hide whatever the later cases do.
    for (const Case& c : cases) {
        effect.enabled = true;
        element.SetActive(true);
        effect.GradientType = UIGradient::Type::Vertical;
        effect.gradient = RedToBlue();
        c.arrange();
        EXPECT_EQ(Colors(Rebuild()), unchanged) << c.name;
    }
}

TEST_F(UIGradientTest, MeshesWithoutARampToLayAreLeftAsTheyAre) {
    constexpr float Inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::string name;
        std::vector<engine::UIVertex> vertices;
        std::vector<int> indices;
    };
    // The type and offset keep their defaults, so the ramp would run along y; the zero-extent case
    // spreads its vertices in x only. The span from -3e38 to 3e38 is 6e38, above the float maximum
    // of about 3.4e38, and so becomes infinite. Dividing 1 by 1e-40 overflows in the same way.
    const Case cases[] = {
        {"no vertices", {}, {}},
        {"vertices but no triangles", {At(0, 0), At(0, 100)}, {}},
        {"a single vertex", {At(0, 5)}, {0, 0, 0}},
        {"zero extent", {At(0, 7), At(10, 7), At(20, 7)}, {0, 1, 2}},
        {"infinite extent", {At(0, 0), At(0, Inf), At(1, 0)}, {0, 1, 2}},
        {"finite coordinates whose span overflows", {At(0, -3e38f), At(0, 3e38f), At(1, 0)}, {0, 1, 2}},
        {"a NaN among the coordinates",
         {At(0, 0), At(0, std::numeric_limits<float>::quiet_NaN()), At(1, 10)},
         {0, 1, 2}},
        {"extent too small to divide by", {At(0, 0), At(0, 1e-40f), At(1, 0)}, {0, 1, 2}},
    };
    effect.gradient = RedToBlue();
    for (const Case& c : cases) {
        engine::VertexHelper helper(engine::UIMesh{c.vertices, c.indices});
        // Called directly because rebuilding the image would supply its ordinary quad instead of
        // these meshes.
        effect.ModifyMesh(helper);
        // Colours only: a NaN position never compares equal, even to itself.
        EXPECT_EQ(Colors(helper.Mesh()), std::vector<Color32>(c.vertices.size(), {1, 2, 3, 4})) << c.name;
    }
}

TEST_F(UIGradientTest, VerticesOutsideTheTrianglesStillGetAFiniteColour) {
    effect.gradient = RedToBlue();
    // Vertex 2 is in no triangle and lies beyond the extent; its colour is clamped to the far end.
    engine::VertexHelper helper(engine::UIMesh{{At(0, 0), At(0, 10), At(0, 50)}, {0, 1, 1}});
    // The triangle has no area but still sets the extent to 0..10. Vertex 2 at y = 50 would sample
    // the gradient at 5, which clamps to 1, blue; being last of three, it has alpha factor 1.
    effect.ModifyMesh(helper);
    EXPECT_EQ(helper.Mesh().vertices[2].color, (Color32{0, 0, 255, 255}));
    EXPECT_EQ(helper.Mesh().vertices[1].color, (Color32{0, 0, 255, 128})); // alpha factor 1/2: 127.5 -> 128
}

TEST_F(UIGradientTest, ReadsItsFieldsAndTheGradientKeys) {
    auto& other = world.Engine().CreateObject("Other").AddComponent<UIGradient>();
    EXPECT_EQ(other.GradientType, UIGradient::Type::Vertical);
    EXPECT_EQ(other.Offset, 0);
    EXPECT_FALSE(other.gradient.has_value());

    // The colour keys are groups of four, time then r, g, b, given here with the later time first:
    // blue at 1, red at 0. The lone alpha key at time 0 applies to the whole range, so both ends
    // evaluate to alpha 0.5.
    other.Deserialize(engine::Fields({{"GradientType", 1.0},
                                      {"Offset", 0.5},
                                      {"gradientMode", std::string("Fixed")},
                                      {"gradientColorKeys", std::vector<double>{1, 0, 0, 1, 0, 1, 0, 0}},
                                      {"gradientAlphaKeys", std::vector<double>{0, 0.5}}}));
    EXPECT_EQ(other.GradientType, UIGradient::Type::Horizontal);
    EXPECT_EQ(other.Offset, 0.5f);
    ASSERT_TRUE(other.gradient.has_value());
    EXPECT_EQ(other.gradient->Mode(), engine::GradientMode::Fixed);
    EXPECT_EQ(other.gradient->Evaluate(0), (engine::Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(other.gradient->Evaluate(1), (engine::Color{0, 0, 1, 0.5f}));

    // Emptied so that the count below covers only what the broken effect logs.
    world.Log().Clear();
    auto& broken = world.Engine().CreateObject("Broken").AddComponent<UIGradient>();
    // Three numbers cannot form a group of four, so the gradient must stay unset and one message
    // must name the object.
    broken.Deserialize(engine::Fields({{"gradientColorKeys", std::vector<double>{0, 1, 0}}}));
    EXPECT_FALSE(broken.gradient.has_value());
    EXPECT_EQ(
        world.Log().Count("UIGradient on \"Broken\": gradient keys must be groups of (time, r, g, b) and "
                          "(time, alpha); the gradient is not set"),
        1u);
}

} // namespace

} // namespace zorvik
