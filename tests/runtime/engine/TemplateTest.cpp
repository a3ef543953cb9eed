#include "runtime/engine/Template.h"

#include "runtime/engine/Resources.h"

#include <gtest/gtest.h>
#include <string>

namespace zorvik {

namespace {

TEST(ParseTemplate, ReadsTheWholeTree) {
    auto parsed = engine::ParseTemplate("PatchWindow", R"({"format": 1, "root": {
        "name": "PatchWindow", "active": false, "position": [1, 2.5, -3],
        "components": [{"type": "Text", "fields": {"text": "更新", "size": 14, "bold": true, "rgba": [1, 0, 0, 1]}},
                       {"type": "Image"}],
        "children": [{"name": "UIWindow", "children": [{"name": "Slider"}]}, {"name": "Tips"}]}})");
    ASSERT_TRUE(parsed) << parsed.Error();
    const engine::ObjectDesc& root = parsed->root;
    EXPECT_EQ(parsed->name, "PatchWindow");
    EXPECT_EQ(root.name, "PatchWindow");
    // Set explicitly in the JSON, because objects that leave "active" out are shown, as the first
    // child below confirms.
    EXPECT_FALSE(root.active);
    EXPECT_EQ(root.position, (engine::Vector3{1, 2.5f, -3}));
    ASSERT_EQ(root.components.size(), 2u);
    const engine::Fields& fields = root.components[0].fields;
    EXPECT_EQ(root.components[0].type, "Text");
    EXPECT_EQ(fields.Text("text"), "更新");
    EXPECT_EQ(fields.Number("size"), 14);
    EXPECT_TRUE(fields.Bool("bold"));
    EXPECT_EQ(fields.Numbers("rgba"), (std::vector<double>{1, 0, 0, 1}));
    // The field exists but holds text, so Number returns the fallback and neither converts nor
    // fails.
    EXPECT_EQ(fields.Number("text", -1), -1);
    EXPECT_EQ(root.components[1].type, "Image");
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_TRUE(root.children[0].active);
    EXPECT_EQ(root.children[0].children[0].name, "Slider");
    EXPECT_EQ(root.children[1].name, "Tips");
}

TEST(ParseScene, ReadsEveryRootInOrder) {
    auto parsed = engine::ParseScene("Launcher", R"({"format": 1, "objects": [
        {"name": "Boot", "components": [{"type": "Boot", "fields": {"PlayMode": 0}}]}, {"name": "Camera"}]})");
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_EQ(parsed->name, "Launcher");
    ASSERT_EQ(parsed->objects.size(), 2u);
    // The stored value is 0, so the fallback is -1: a missing field could not pass for a real
    // zero.
    EXPECT_EQ(parsed->objects[0].components[0].fields.Number("PlayMode", -1), 0);
    EXPECT_EQ(parsed->objects[1].name, "Camera");
}

struct BadInput {
    const char* what;
    // A string and not a literal pointer, because the deeply nested case is built at run time.
    std::string json;
    // Only a part of the error has to match, so the rest of the wording can change without
    // touching the table.
    const char* errorPart;
};

// Lets GoogleTest name a failing row by its description instead of dumping the struct's bytes.
void PrintTo(const BadInput& c, std::ostream* out) {
    *out << c.what;
}

// Builds a chain of objects that is valid except for its depth. Nested(1) gives a root "n" whose
// only child is "leaf"; each further level wraps one more object around it, so depth 200 means 201
// objects. Every opened level is closed by one "]}", which keeps the JSON well formed and leaves
// depth as the only reason to refuse it.
std::string Nested(int depth) {
    std::string json = R"({"format": 1, "root": )";
    for (int i = 0; i < depth; ++i)
        json += R"({"name": "n", "children": [)";
    json += R"({"name": "leaf"})";
    for (int i = 0; i < depth; ++i)
        json += "]}";
    return json + "}";
}

class ParseTemplateRefuses : public testing::TestWithParam<BadInput> {};

TEST_P(ParseTemplateRefuses, BadInputWithAnErrorThatSaysWhere) {
    const BadInput& input = GetParam();
    auto parsed = engine::ParseTemplate("T", input.json);
    // Stops the test here on success, since there would be no error to read below.
    ASSERT_FALSE(parsed) << input.what;
    EXPECT_NE(parsed.Error().find(input.errorPart), std::string::npos)
        << input.what << ": " << parsed.Error();
}

// The rows go from broken JSON through format, root and name to the optional parts. Values are not
// converted: format "1" and active 1 are both refused. The control character is written as a JSON
// escape, so the text parses and the name check has to catch it. Errors give the path:
// "T/a.active" is a field of object "a" in template "T", and a child with a bad name is reported
// under its parent, as "T/a".
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTemplateRefuses,
    testing::Values(
        BadInput{"empty", "", "not valid JSON"},
        BadInput{"truncated", R"({"format": 1, "root": {"name": )", "not valid JSON"},
        BadInput{"not an object", "[1, 2]", "expected an object"},
        BadInput{"no format", R"({"root": {"name": "a"}})", "missing \"format\""},
        BadInput{"future format", R"({"format": 2, "root": {"name": "a"}})", "unknown format version"},
        BadInput{"format as text", R"({"format": "1", "root": {"name": "a"}})", "unknown format version"},
        BadInput{"no root", R"({"format": 1})", "missing \"root\""},
        BadInput{"root not object", R"({"format": 1, "root": 3})", "expected an object"},
        BadInput{"no name", R"({"format": 1, "root": {}})", "missing \"name\""},
        BadInput{"name not text", R"({"format": 1, "root": {"name": 7}})", "expected a string"},
        BadInput{"empty name", R"({"format": 1, "root": {"name": ""}})", "invalid object name"},
        BadInput{"slash in name", R"({"format": 1, "root": {"name": "a/b"}})", "invalid object name"},
        BadInput{"control char in name", "{\"format\": 1, \"root\": {\"name\": \"a\\u0001\"}}",
                 "invalid object name"},
        BadInput{"active not bool", R"({"format": 1, "root": {"name": "a", "active": 1}})", "T/a.active"},
        BadInput{"position of two", R"({"format": 1, "root": {"name": "a", "position": [1, 2]}})",
                 "three numbers"},
        BadInput{"position not array", R"({"format": 1, "root": {"name": "a", "position": "x"}})",
                 "three numbers"},
        BadInput{"components not array", R"({"format": 1, "root": {"name": "a", "components": {}}})",
                 "expected an array"},
        BadInput{"component not object", R"({"format": 1, "root": {"name": "a", "components": [1]}})",
                 "expected objects"},
        BadInput{"component without type", R"({"format": 1, "root": {"name": "a", "components": [{}]}})",
                 "missing \"type\""},
        BadInput{"fields not object",
                 R"({"format": 1, "root": {"name": "a", "components": [{"type": "X", "fields": []}]}})",
                 "expected an object"},
        BadInput{
            "field of objects",
            R"({"format": 1, "root": {"name": "a", "components": [{"type": "X", "fields": {"f": {}}}]}})",
            "unsupported field value"},
        BadInput{
            "array of text",
            R"({"format": 1, "root": {"name": "a", "components": [{"type": "X", "fields": {"f": ["x"]}}]}})",
            "numbers only"},
        BadInput{"children not array", R"({"format": 1, "root": {"name": "a", "children": 1}})",
                 "expected an array"},
        BadInput{"bad child", R"({"format": 1, "root": {"name": "a", "children": [{"name": "b/c"}]}})",
                 "T/a: invalid object name"},
        BadInput{"nested too deeply", Nested(200), "nested too deeply"}));

TEST(ParseScene, RefusesObjectsThatAreNotAList) {
    // Three ways to fail: no list, an object in place of the list, and a proper list with an
    // object whose name is empty.
    for (const char* json : {R"({"format": 1})", R"({"format": 1, "objects": {}})",
                             R"({"format": 1, "objects": [{"name": ""}]})"}) {
        auto parsed = engine::ParseScene("S", json);
        EXPECT_FALSE(parsed) << json;
    }
}

TEST(Resources, LoadsRegisteredTemplatesByName) {
    // The registry is a shared instance, so this entry stays after the test; its name should not
    // clash with one that another test expects to be missing.
    engine::Resources::Instance().Register("TestWindow", R"({"format": 1, "root": {"name": "TestWindow"}})");
    auto loaded = engine::Resources::Instance().LoadTemplate("TestWindow");
    ASSERT_TRUE(loaded) << loaded.Error();
    EXPECT_EQ(loaded->root.name, "TestWindow");
    // An unknown name is reported as an error that quotes it, not as an empty template.
    auto missing = engine::Resources::Instance().LoadTemplate("NoSuchWindow");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.Error(), "no built-in resource named \"NoSuchWindow\"");
}

} // namespace

} // namespace zorvik
