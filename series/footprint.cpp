#include "series/footprint.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quorvel {

namespace {

constexpr double kTurn = 360.0, kAntimeridian = 180.0;

double Cross(const Place& o, const Place& a, const Place& b) {
  return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

// The ring (open: its first place not repeated) without the places that lie on the straight line from the
// place before them to the place after them: a geographic image's edges need only its corners.
std::vector<Place> WithoutStraightRuns(const std::vector<Place>& ring) {
  if (ring.size() < 4) return ring;
  std::vector<Place> kept;
  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Place& before = kept.empty() ? ring[n - 1] : kept.back();
    const Place& here = ring[i];
    const Place& after = ring[(i + 1) % n];
    const double a = std::hypot(here.first - before.first, here.second - before.second);
    const double b = std::hypot(after.first - here.first, after.second - here.second);
    const double along = (here.first - before.first) * (after.first - here.first) +
                         (here.second - before.second) * (after.second - here.second);
    if (along > 0 && std::fabs(Cross(before, here, after)) <= 1e-12 * a * b) continue;
    kept.push_back(here);
  }
  return kept;
}

// The part of the ring on one side of the meridian `longitude` (its west side, or its east side), the ring
// cut where it crosses the meridian (Sutherland and Hodgman's clipping against one line).
std::vector<Place> Clipped(const std::vector<Place>& ring, double longitude, bool west) {
  std::vector<Place> out;
  const auto inside = [&](const Place& p) { return west ? p.first <= longitude : p.first >= longitude; };
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Place& here = ring[i];
    const Place& next = ring[(i + 1) % ring.size()];
    if (inside(here)) out.push_back(here);
    if (inside(here) != inside(next) && here.first != longitude && next.first != longitude) {
      const double t = (longitude - here.first) / (next.first - here.first);
      out.emplace_back(longitude, here.second + t * (next.second - here.second));
    }
  }
  return out;
}

// The ring as a GeoJSON polygon's outer ring: places rounded, repeated neighbours dropped, counter-clockwise,
// closed; nothing when fewer than three places are left.
std::optional<std::vector<Place>> Closed(const std::vector<Place>& ring) {
  std::vector<Place> out;
  for (const Place& p : ring) {
    const Place rounded{RoundedDegrees(p.first), RoundedDegrees(p.second)};
    if (out.empty() || out.back() != rounded) out.push_back(rounded);
  }
  while (out.size() > 1 && out.back() == out.front()) out.pop_back();
  if (out.size() < 3) return std::nullopt;
  double twice_area = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Place& a = out[i];
    const Place& b = out[(i + 1) % out.size()];
    twice_area += a.first * b.second - b.first * a.second;
  }
  if (twice_area < 0) std::reverse(out.begin(), out.end());
  out.push_back(out.front());
  return out;
}

Bounds ExtremesOf(const std::vector<Place>& ring) {
  Bounds b{ring.front().first, ring.front().first, ring.front().second, ring.front().second};
  for (const Place& p : ring) {
    b.west = std::min(b.west, p.first);
    b.east = std::max(b.east, p.first);
    b.south = std::min(b.south, p.second);
    b.north = std::max(b.north, p.second);
  }
  return b;
}

// The rectangle of `b`, whose longitudes may lie beyond -180 to 180 (a grid's places up to a turn from
// Greenwich): cut at the antimeridian where it crosses it, -180 to 180 where it goes round the earth.
Footprint Rectangle(Bounds b) {
  if (b.east - b.west >= kTurn) {
    b.west = -kAntimeridian;
    b.east = kAntimeridian;
  } else {
    const double shift = -kTurn * std::floor((b.west + kAntimeridian) / kTurn);
    b.west += shift;
    b.east += shift;
  }
  Footprint f;
  f.follows_edges = false;
  const auto add = [&f](double west, double east, double south, double north) {
    f.polygons.push_back({{RoundedDegrees(west), RoundedDegrees(south)},
                          {RoundedDegrees(east), RoundedDegrees(south)},
                          {RoundedDegrees(east), RoundedDegrees(north)},
                          {RoundedDegrees(west), RoundedDegrees(north)},
                          {RoundedDegrees(west), RoundedDegrees(south)}});
  };
  if (b.east <= kAntimeridian) {
    add(b.west, b.east, b.south, b.north);
  } else {
    add(b.west, kAntimeridian, b.south, b.north);
    b.east -= kTurn;
    add(-kAntimeridian, b.east, b.south, b.north);
  }
  f.bbox = {RoundedDegrees(b.west), RoundedDegrees(b.east), RoundedDegrees(b.south), RoundedDegrees(b.north)};
  return f;
}

// Whether every place of the polygons is a longitude and latitude of GeoJSON's ranges.
bool WithinTheRanges(const Footprint& f) {
  for (const auto& polygon : f.polygons) {
    for (const Place& p : polygon) {
      if (!(std::fabs(p.first) <= kAntimeridian && std::fabs(p.second) <= 90)) return false;
    }
  }
  return true;
}

// Each longitude moved by whole turns so that no step from one place to the next is longer than half a turn.
std::vector<Place> Unwrapped(const std::vector<Place>& ring) {
  std::vector<Place> out{ring.front()};
  for (std::size_t i = 1; i < ring.size(); ++i) {
    const double previous = out.back().first;
    const double longitude = ring[i].first;
    out.emplace_back(longitude + kTurn * std::round((previous - longitude) / kTurn), ring[i].second);
  }
  return out;
}

void Shift(std::vector<Place>& ring, double by) {
  for (Place& p : ring) p.first += by;
}

// A ring that goes `turns` (+1 or -1) times round a pole, closed over the pole at `pole_latitude`: cut where
// it crosses the antimeridian, it runs from -180 to 180 (or back), then along the antimeridian to the pole,
// along the pole's parallel and back down.
std::vector<Place> OverThePole(std::vector<Place> u, int turns, double pole_latitude) {
  // The first place between -180 and 180, on the side the ring leaves from.
  double start = u.front().first;
  double shift = 0;
  if (turns > 0) {
    while (start + shift < -kAntimeridian) shift += kTurn;
    while (start + shift >= kAntimeridian) shift -= kTurn;
  } else {
    while (start + shift <= -kAntimeridian) shift += kTurn;
    while (start + shift > kAntimeridian) shift -= kTurn;
  }
  Shift(u, shift);
  const double whole = kTurn * turns, cut = turns > 0 ? kAntimeridian : -kAntimeridian;
  std::vector<Place> v = u;
  v.emplace_back(u.front().first + whole, u.front().second);
  std::size_t k = 0;
  while (k + 1 < v.size() &&
         !(turns > 0 ? v[k].first < cut && v[k + 1].first >= cut : v[k].first > cut && v[k + 1].first <= cut))
    ++k;
  const double t = (cut - v[k].first) / (v[k + 1].first - v[k].first);
  const Place crossing{cut, v[k].second + t * (v[k + 1].second - v[k].second)};
  std::vector<Place> path{crossing};
  for (std::size_t i = k + 1; i < v.size(); ++i) path.push_back(v[i]);
  for (std::size_t i = 1; i <= k; ++i) path.emplace_back(v[i].first + whole, v[i].second);
  path.emplace_back(crossing.first + whole, crossing.second);
  Shift(path, -whole);
  const double end = path.back().first, begin = path.front().first;
  path.emplace_back(end, pole_latitude);
  path.emplace_back(begin, pole_latitude);
  return path;
}

}  // namespace

double RoundedDegrees(double degrees) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, 7);
  double rounded = degrees;
  std::from_chars(buffer, written.ptr, rounded);
  return rounded == 0 ? 0.0 : rounded;  // no "-0.0"
}

std::optional<Footprint> FootprintOf(const ImageOutline& outline) {
  std::vector<Place> ring;
  for (const auto& place : outline.ring) {
    if (!place) return outline.grid_bounds ? std::optional(Rectangle(*outline.grid_bounds)) : std::nullopt;
    ring.push_back(*place);
  }
  if (ring.size() < 3) return std::nullopt;

  std::vector<Place> u = Unwrapped(ring);
  const double closing =
      ring.front().first + kTurn * std::round((u.back().first - ring.front().first) / kTurn);
  const long turns = std::lround((closing - u.front().first) / kTurn);

  Footprint f;
  if (turns == 0) {
    const auto [lowest, highest] = std::minmax_element(
        u.begin(), u.end(), [](const Place& a, const Place& b) { return a.first < b.first; });
    const double low = lowest->first, high = highest->first;
    Shift(u, -kTurn * std::floor((low + kAntimeridian) / kTurn));
    const double span = high - low;
    const double east_end = u[static_cast<std::size_t>(highest - u.begin())].first;
    if (east_end <= kAntimeridian) {
      if (auto polygon = Closed(WithoutStraightRuns(u))) f.polygons.push_back(std::move(*polygon));
    } else {
      std::vector<Place> east = Clipped(u, kAntimeridian, false);
      Shift(east, -kTurn);
      for (const auto& part : {Clipped(u, kAntimeridian, true), east}) {
        if (auto polygon = Closed(WithoutStraightRuns(part))) f.polygons.push_back(std::move(*polygon));
      }
    }
    if (f.polygons.empty()) return std::nullopt;
    f.bbox = ExtremesOf(f.polygons.front());
    for (const auto& polygon : f.polygons) {
      const Bounds b = ExtremesOf(polygon);
      f.bbox.south = std::min(f.bbox.south, b.south);
      f.bbox.north = std::max(f.bbox.north, b.north);
    }
    if (f.polygons.size() == 2) {  // west of the antimeridian, then east of it
      f.bbox.west = ExtremesOf(f.polygons[0]).west;
      f.bbox.east = ExtremesOf(f.polygons[1]).east;
    }
    if (span >= kTurn) f.bbox.west = -kAntimeridian, f.bbox.east = kAntimeridian;
    // A ring of steps longer than half a turn cannot be unwrapped: the rectangle of its latitudes.
    if (!WithinTheRanges(f))
      return Rectangle({-kAntimeridian, kAntimeridian, ExtremesOf(ring).south, ExtremesOf(ring).north});
    return f;
  }

  const Bounds extremes = ExtremesOf(ring);
  const bool north = outline.north_pole_inside, south = outline.south_pole_inside;
  if (std::labs(turns) != 1 || north == south) {
    return Rectangle(
        {-kAntimeridian, kAntimeridian, south ? -90.0 : extremes.south, north ? 90.0 : extremes.north});
  }
  auto polygon = Closed(WithoutStraightRuns(OverThePole(u, static_cast<int>(turns), north ? 90.0 : -90.0)));
  if (!polygon) return std::nullopt;
  f.polygons.push_back(std::move(*polygon));
  f.bbox = ExtremesOf(f.polygons.front());
  if (!WithinTheRanges(f))
    return Rectangle(
        {-kAntimeridian, kAntimeridian, south ? -90.0 : extremes.south, north ? 90.0 : extremes.north});
  return f;
}

}  // namespace quorvel
