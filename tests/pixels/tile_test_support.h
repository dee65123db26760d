#pragma once

// What the tile-store tests share: one swap file for the whole program (every
// tile uses swap file 1), a fixture that checks each test leaves no lock,
// no cached tile and no swap slot behind, and deterministic plane contents.

#include "pixels/tile_cache.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

struct TileManager;

namespace tile_test {

// The swap file of this test program.
const std::string &swap_file_name ();
// Size of the swap file on disk, -1 when it does not exist.
long long swap_file_size ();

// The byte every pixel (x, y), byte b of a plane with `seed` holds.
inline guchar pattern_byte (int seed, int x, int y, int b)
{
  return guchar (x * 7 + y * 13 + b * 61 + seed * 101 + ((x ^ y) >> 3));
}

// Writes the pattern into every pixel of the plane.
void fill_plane (TileManager *tm, int seed);
// Whether every pixel of the plane holds the pattern; reports the first
// pixel that does not.
::testing::AssertionResult plane_holds (TileManager *tm, int seed);
// One pixel, read through a row copy.
std::vector<guchar> pixel_at (TileManager *tm, int x, int y);

// Keeps every test honest: no lock, no cached tile, no swap slot left.
class TileStoreTest : public ::testing::Test
{
protected:
  void SetUp () override;
  void TearDown () override;
  // Sets the cache bound for this test; the old bound comes back after it.
  void set_cache_size (std::size_t bytes);

private:
  std::size_t saved_cache_size_ = 0;
  int lock_balance_ = 0;
};

} // namespace tile_test
