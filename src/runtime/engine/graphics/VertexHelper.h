#pragma once

#include "runtime/engine/graphics/UIMesh.h"

#include <vector>

namespace zorvik::engine {

// The mesh of an element while it is being rebuilt. Mesh effects read and rewrite its vertices in place.
// A vertex or triangle index outside the mesh is a programming error and throws std::out_of_range.
class VertexHelper {
public:
    VertexHelper() = default;
    // Throws std::out_of_range when `mesh` names a vertex it does not have or its indices are not whole
    // triangles.
    explicit VertexHelper(const UIMesh& mesh);

    void Clear() { _mesh = {}; }
    [[nodiscard]] int CurrentVertexCount() const { return static_cast<int>(_mesh.vertices.size()); }
    [[nodiscard]] int CurrentIndexCount() const { return static_cast<int>(_mesh.indices.size()); }

    void AddVertex(const UIVertex& vertex) { _mesh.vertices.push_back(vertex); }
    void AddTriangle(int first, int second, int third);

    void ReadVertex(UIVertex& vertex, int index) const { vertex = _mesh.vertices.at(Index(index)); }
    void WriteVertex(const UIVertex& vertex, int index) { _mesh.vertices.at(Index(index)) = vertex; }

    // Replaces the contents of `stream` by the three vertices of every triangle, in triangle order; a vertex
    // shared by several triangles appears once for each.
    void GetTriangleVertexStream(std::vector<UIVertex>& stream) const;

    [[nodiscard]] const UIMesh& Mesh() const { return _mesh; }

private:
    static std::size_t Index(int index);
    UIMesh _mesh;
};

} // namespace zorvik::engine
