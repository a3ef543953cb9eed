/*
 * Turns JSON text into object trees for templates and scenes. ParseTemplate and ParseScene both go
 * through ParseDocument, which parses the text, checks the format version and passes the root to a
 * callback that builds the result with ReadObject. The helpers report a bad value by throwing
 * FormatError with the path reached so far; ParseDocument catches it, so the caller gets a failed
 * Result.
 */
#include "runtime/engine/Template.h"

#include "runtime/engine/FieldsJson.h"

#include <fmt/format.h>
#include <simdjson.h>
#include <stdexcept>

namespace zorvik::engine {

namespace {

using simdjson::dom::element;

// Thrown inside the reader only; turned into the Result's error text.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bounds the recursion of ReadObject and so its stack use. A root object has depth 0 and depth 64
// is still read, so a tree may be 65 levels deep.
constexpr std::size_t MaxDepth = 64;

element Member(element object, std::string_view key, std::string_view where) {
    element value;
    // Any lookup error counts as a missing key, including the one from a value that is not an
    // object.
    if (object[key].get(value) != simdjson::SUCCESS)
        throw FormatError(fmt::format("{}: missing \"{}\"", where, key));
    return value;
}

std::string StringValue(element value, std::string_view where) {
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS)
        throw FormatError(fmt::format("{}: expected a string", where));
    return std::string(text);
}

bool IsValidName(std::string_view name) {
    // Reading bytes as unsigned lets UTF-8 bytes from 0x80 up pass; as signed char they would be
    // negative and fail the 0x20 test.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/')
            return false;
    return !name.empty();
}

ObjectDesc ReadObject(element json, const std::string& where, std::size_t depth) {
    if (depth > MaxDepth)
        throw FormatError(fmt::format("{}: nested too deeply", where));
    if (!json.is_object())
        throw FormatError(fmt::format("{}: expected an object", where));
    ObjectDesc desc;
    desc.name = StringValue(Member(json, "name", where), where + ".name");
    if (!IsValidName(desc.name))
        throw FormatError(fmt::format("{}: invalid object name", where));
    // Names joined with slashes locate errors: in a template "Main", the child "Title" of the root
    // "Panel" gets the path "Main/Panel/Title".
    std::string path = where + "/" + desc.name;
    element value;
    // An absent member keeps the default from ObjectDesc, but one that is present with the wrong
    // type, null included, is an error.
    if (json["active"].get(value) == simdjson::SUCCESS &&
        value.get_bool().get(desc.active) != simdjson::SUCCESS)
        throw FormatError(fmt::format("{}.active: expected a boolean", path));
    if (json["position"].get(value) == simdjson::SUCCESS) {
        auto field = FieldValueFromJson(value, path + ".position");
        // A failed conversion and a value of another kind both leave this null. It points into
        // `field`, which must stay alive while the numbers are read.
        auto* numbers = field ? std::get_if<std::vector<double>>(&field.Value()) : nullptr;
        if (!numbers || numbers->size() != 3)
            throw FormatError(fmt::format("{}.position: expected three numbers", path));
        desc.position = {float((*numbers)[0]), float((*numbers)[1]), float((*numbers)[2])};
    }
    if (json["components"].get(value) == simdjson::SUCCESS) {
        simdjson::dom::array list;
        if (value.get_array().get(list) != simdjson::SUCCESS)
            throw FormatError(fmt::format("{}.components: expected an array", path));
        for (element item : list) {
            if (!item.is_object())
                throw FormatError(fmt::format("{}.components: expected objects", path));
            ObjectDesc::ComponentDesc component;
            component.type = StringValue(Member(item, "type", path), path + ".type");
            element fieldsJson;
            if (item["fields"].get(fieldsJson) == simdjson::SUCCESS) {
                auto fields = FieldsFromJson(fieldsJson, path + ".fields");
                if (!fields)
                    throw FormatError(fields.Error());
                component.fields = std::move(fields.Value());
            }
            desc.components.push_back(std::move(component));
        }
    }
    if (json["children"].get(value) == simdjson::SUCCESS) {
        simdjson::dom::array list;
        if (value.get_array().get(list) != simdjson::SUCCESS)
            throw FormatError(fmt::format("{}.children: expected an array", path));
        // The path and depth grow with each level, and an error in any descendant abandons the
        // whole tree.
        for (element child : list)
            desc.children.push_back(ReadObject(child, path, depth + 1));
    }
    return desc;
}

template <typename T, typename Read>
base::Result<T> ParseDocument(std::string_view name, std::string_view json, Read read) {
    // The elements point into memory the parser owns, so `read` must copy out whatever it keeps.
    // The padded copy is needed because simdjson may read past the end of its input.
    simdjson::dom::parser parser;
    simdjson::padded_string padded(json);
    element root;
    if (auto error = parser.parse(padded).get(root))
        return base::Result<T>::Fail(
            fmt::format("{}: not valid JSON ({})", name, simdjson::error_message(error)));
    try {
        if (!root.is_object())
            throw FormatError(fmt::format("{}: expected an object", name));
        int64_t format;
        // Checked before `read` runs, so a layout of another version is never interpreted.
        // `format` is compared only after the conversion has set it.
        if (Member(root, "format", name).get_int64().get(format) != simdjson::SUCCESS ||
            format != TemplateFormatVersion)
            throw FormatError(fmt::format("{}: unknown format version", name));
        return read(root);
    } catch (const FormatError& error) {
        return base::Result<T>::Fail(error.what());
    }
}

} // namespace

base::Result<Template> ParseTemplate(std::string_view name, std::string_view json) {
    return ParseDocument<Template>(name, json, [&](element root) {
        return Template{std::string(name), ReadObject(Member(root, "root", name), std::string(name), 0)};
    });
}

base::Result<SceneDesc> ParseScene(std::string_view name, std::string_view json) {
    return ParseDocument<SceneDesc>(name, json, [&](element root) {
        SceneDesc scene{std::string(name), {}};
        simdjson::dom::array objects;
        if (Member(root, "objects", name).get_array().get(objects) != simdjson::SUCCESS)
            throw FormatError(fmt::format("{}.objects: expected an array", name));
        // Each root object starts again at depth 0 with the scene's name as its path; one bad
        // object fails the whole scene.
        for (element object : objects)
            scene.objects.push_back(ReadObject(object, std::string(name), 0));
        return scene;
    });
}

} // namespace zorvik::engine
