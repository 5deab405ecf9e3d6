// Three-component vectors in doubles for the tool's geometry. Whole-unit coordinates below 2^20
// make every sum, difference and cross product of them exact.
#pragma once

#include <cmath>

namespace emberglass::tools {

struct Vector {
    double x = 0, y = 0, z = 0;
};

inline Vector operator+(const Vector& a, const Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector operator-(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector operator*(const Vector& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const Vector& a) { return std::sqrt(dot(a, a)); }
inline Vector normalised(const Vector& a)
{
    const double size = length(a);
    return size > 0 ? a * (1.0 / size) : Vector{};
}

}  // namespace emberglass::tools
