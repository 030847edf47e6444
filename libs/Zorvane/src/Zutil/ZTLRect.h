// The engine's integer rectangle: left, top, right, bottom, right and bottom exclusive.
#pragma once

#include <cstdint>

// Keeps two corners and edits them in place, with the moves all going through add. Nothing forces
// the edges into order: set stores what it is given, and intersect leaves crossed edges when there
// is no overlap, so width and height can be negative until normalize is called.
struct ZTLRect {
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;

  void set(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    x1 = left;
    y1 = top;
    x2 = right;
    y2 = bottom;
  }
  void assign(const ZTLRect& other) { *this = other; }
  void translate(std::int32_t dx, std::int32_t dy) { add(dx, dy, dx, dy); }
  void add(std::int32_t dx1, std::int32_t dy1, std::int32_t dx2, std::int32_t dy2) {
    x1 += dx1;
    y1 += dy1;
    x2 += dx2;
    y2 += dy2;
  }
  // Keeps the size: (10, 10, 30, 20) moved to (0, 5) shifts by -10 and -5 and becomes (0, 5, 20,
  // 15).
  void moveTo(std::int32_t x, std::int32_t y) { translate(x - x1, y - y1); }
  void setSize(std::int32_t width, std::int32_t height) {
    x2 = x1 + width;
    y2 = y1 + height;
  }
  void normalize() {
    if (x1 > x2) swap(x1, x2);
    if (y1 > y2) swap(y1, y2);
  }
  // Crossed edges count as empty too, which is how intersect detects rectangles that do not meet.
  bool isEmpty() const { return x1 >= x2 || y1 >= y2; }
  // Keeps the overlap; true when it is not empty.
  bool intersect(const ZTLRect& other) {
    if (other.x1 > x1) x1 = other.x1;
    if (other.y1 > y1) y1 = other.y1;
    if (other.x2 < x2) x2 = other.x2;
    if (other.y2 < y2) y2 = other.y2;
    return !isEmpty();
  }
  std::int32_t width() const { return x2 - x1; }
  std::int32_t height() const { return y2 - y1; }
  bool operator==(const ZTLRect&) const = default;

private:
  static void swap(std::int32_t& a, std::int32_t& b) {
    const std::int32_t t = a;
    a = b;
    b = t;
  }
};
