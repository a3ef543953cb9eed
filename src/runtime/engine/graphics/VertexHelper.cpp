#include "runtime/engine/graphics/VertexHelper.h"

#include <stdexcept>
#include <string>

namespace zorvik::engine {

std::size_t VertexHelper::Index(int index) {
    // Tested before the cast, which would turn -1 into a huge unsigned number. The upper bound is
    // left to the at() call that uses the result.
    if (index < 0)
        throw std::out_of_range("negative vertex index " + std::to_string(index));
    return static_cast<std::size_t>(index);
}

VertexHelper::VertexHelper(const UIMesh& mesh) {
    if (mesh.indices.size() % 3 != 0)
        throw std::out_of_range(std::to_string(mesh.indices.size()) + " indices are not whole triangles");
    for (int index : mesh.indices)
        if (index < 0 || static_cast<std::size_t>(index) >= mesh.vertices.size())
            throw std::out_of_range("the mesh names vertex " + std::to_string(index) + " of " +
                                    std::to_string(mesh.vertices.size()));
    _mesh = mesh;
}

void VertexHelper::AddTriangle(int first, int second, int third) {
    // All three are checked before anything is inserted, so a throw leaves the mesh as it was.
    for (int index : {first, second, third})
        if (index < 0 || index >= CurrentVertexCount())
            throw std::out_of_range("triangle names vertex " + std::to_string(index) + " of " +
                                    std::to_string(CurrentVertexCount()));
    _mesh.indices.insert(_mesh.indices.end(), {first, second, third});
}

void VertexHelper::GetTriangleVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    stream.reserve(_mesh.indices.size());
    // Needs no bounds check, because indices were checked when they came in and Clear drops
    // vertices and triangles together. A quad with triangles 0-1-2 and 2-3-0 yields six vertices.
    for (int index : _mesh.indices)
        stream.push_back(_mesh.vertices[static_cast<std::size_t>(index)]);
}

} // namespace zorvik::engine
