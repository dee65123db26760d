// Neighbourhood blocks: read in place inside a tile, copied across tiles
// and past the plane's edges.

#include "pixels/pixel_neighbourhood.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "tile_test_support.h"

#include <gtest/gtest.h>

using tile_test::pattern_byte;
using tile_test::TileStoreTest;

namespace {

class PixelNeighbourhoodTest : public TileStoreTest
{
};

TEST_F (PixelNeighbourhoodTest, BlocksInsideAndAcrossTilesAndOutside)
{
  const guchar bg[4] = { 1, 2, 3, 4 };
  struct Case
  {
    int w, h, bw, bh, x, y;
    bool in_place;
  };
  const Case cases[] = {
    { 100, 100, 2, 2, 10, 10, true },    // inside one tile
    { 100, 100, 2, 2, 62, 62, true },    // touching the tile's far corner
    { 100, 100, 2, 2, 63, 10, false },   // across a column of tiles
    { 100, 100, 2, 2, 10, 63, false },   // across a row
    { 100, 100, 3, 3, -1, -1, false },   // past the top left
    { 100, 100, 4, 3, 98, 97, false },   // past the bottom right
    { 100, 100, 2, 2, 98, 98, true },    // inside the short last tile
    { 130, 70, 70, 5, -3, 30, false },   // wider than a tile
    { 10, 10, 3, 3, 20, 20, false },     // wholly outside
  };
  for (int bpp : { 1, 3, 4 })
    for (const Case &c : cases)
      {
        SCOPED_TRACE (::testing::Message () << "bpp " << bpp << " block " << c.bw << "x"
                      << c.bh << " at " << c.x << "," << c.y);
        TileManager *tm = tile_manager_new (c.w, c.h, bpp);
        tile_test::fill_plane (tm, bpp);
        PixelNeighbourhood pn;
        pixel_neighbourhood_init (&pn, tm, c.bw, c.bh, bg);
        const guchar *p = pixel_neighbourhood_lock (&pn, c.x, c.y);
        const int stride = pixel_neighbourhood_rowstride (&pn);
        // In place the stride is the tile's: the last column of tiles is
        // narrower.
        const int tile_width = c.x >= 64 ? c.w - 64 : 64;
        EXPECT_EQ (stride, c.in_place ? tile_width * bpp : c.bw * bpp);
        EXPECT_EQ (p == pn.buff, !c.in_place);
        for (int j = 0; j < c.bh; j++)
          for (int i = 0; i < c.bw; i++)
            for (int b = 0; b < bpp; b++)
              {
                const int x = c.x + i, y = c.y + j;
                const bool inside = x >= 0 && y >= 0 && x < c.w && y < c.h;
                ASSERT_EQ (p[j * stride + i * bpp + b],
                           inside ? pattern_byte (bpp, x, y, b) : bg[b]) << i << "," << j;
              }
        pixel_neighbourhood_release (&pn);
        EXPECT_EQ (pn.tile, nullptr);
        pixel_neighbourhood_clear (&pn);
        EXPECT_EQ (pn.buff, nullptr);
        tile_manager_destroy (tm);
      }
}

} // namespace
