/*
 * Plain value types passed by copy, whose == compares members exactly with no tolerance; a default
 * Vector3 is all zero and a default Quaternion has only w set, to 1.
 */
#pragma once

namespace zorvik::engine {

struct Vector3 {
    float x = 0, y = 0, z = 0;

    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3 operator*(Vector3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
    friend bool operator==(Vector3, Vector3) = default;
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    friend bool operator==(Quaternion, Quaternion) = default;
};

} // namespace zorvik::engine
