// The native layered image file: the writer's bytes, round trips of every
// kind of content, the run-length code, and the reader's refusals.

#include "app/kel.h"
#include "config/veskunit.h"
#include "dialogs/paths_dialog.h"
#include "model/channel_mask.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_support.h"
#include "model/parasite.h"
#include "model/pdb_id.h"
#include "procedures/procedural_db.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using image_test::D;
using Bytes = std::vector<guchar>;

// A file image built by hand: big-endian integers, strings, and places
// whose offsets are filled in later.
struct Builder
{
  Bytes b;

  // Writes the high byte first, whatever the machine's own order: 0x12345678 becomes 12 34 56 78.
  // Like the other writing steps it returns the builder, so that a record reads as one chain.
  Builder &i32 (guint32 v)
  {
    for (int s = 24; s >= 0; s -= 8)
      b.push_back (guchar (v >> s));
    return *this;
  }
  Builder &u8 (guchar v)
  {
    b.push_back (v);
    return *this;
  }
  // Stores the float's bit pattern as an integer, high byte first: 72.0 is 0x42900000. memcpy
  // takes the bits without breaking the aliasing rules.
  Builder &f32 (float f)
  {
    guint32 bits;
    std::memcpy (&bits, &f, 4);
    return i32 (bits);
  }
  // Writes the characters without a length or a closing zero. The magic at the head of a file is
  // written this way, with its zero added by hand.
  Builder &raw (const std::string &s)
  {
    b.insert (b.end (), s.begin (), s.end ());
    return *this;
  }
  // The length counts the closing zero: "L" becomes 0 0 0 2, then L and 0.
  Builder &str (const char *s)
  {
    i32 (guint32 (std::strlen (s) + 1));
    raw (s);
    return u8 (0);
  }
  // A property is its number, the length of its payload in bytes, and the payload. The length is
  // what lets a reader step over a number it does not know.
  Builder &prop (int id, const Bytes &payload)
  {
    i32 (guint32 (id)).i32 (guint32 (payload.size ()));
    b.insert (b.end (), payload.begin (), payload.end ());
    return *this;
  }
  // Property 0 with length 0 closes a property list.
  Builder &end () { return i32 (0).i32 (0); }
  guint32 here () const { return guint32 (b.size ()); }
  // Reserves an offset slot and answers its place.
  size_t slot ()
  {
    // The place is an index, not a pointer, so it stays good when the vector grows.
    size_t at = b.size ();
    i32 (0);
    return at;
  }
  // Overwrites the four reserved bytes and leaves the length alone, so offsets already worked out
  // remain true.
  void fill (size_t at, guint32 v)
  {
    for (int k = 0; k < 4; k++)
      b[at + size_t (k)] = guchar (v >> (24 - 8 * k));
  }
};

Bytes be32 (guint32 v)
{
  return Builder ().i32 (v).b;
}

// Saves into and loads from a folder of its own. Images that come through load() belong to the
// fixture, which drops them at the end; a test must not unref them itself.
class KelFile : public image_test::ImageTest
{
protected:
  void SetUp () override
  {
    ImageTest::SetUp ();
    // The load limits are global and one test lowers them, so they are put back after every test.
    saved_limits_ = kel_load_limits;
  }
  void TearDown () override
  {
    kel_load_limits = saved_limits_;
    for (VeskImage *image : loaded_)
      g_object_unref (image);
    ImageTest::TearDown ();
  }

  // A failed save is recorded here, but the path is still returned and the test goes on.
  std::string save (VeskImage *image, int compression = COMPRESS_RLE,
                    const std::string &name = "image.kel")
  {
    std::string path = dir_.file (name);
    EXPECT_TRUE (kel_save_file (image, path.c_str (), compression));
    return path;
  }

  Bytes bytes_of (const std::string &path)
  {
    std::string s = vesk_test::read_file (path);
    return Bytes (s.begin (), s.end ());
  }

  VeskImage *load (const std::string &path)
  {
    VeskImage *image = kel_load_file (path.c_str ());
    // A refused file gives null, which is passed on to the test but not kept for releasing.
    if (image)
      loaded_.push_back (image);
    return image;
  }

  VeskImage *load_bytes (const Bytes &bytes)
  {
    return load (dir_.write ("input.kel", std::string (bytes.begin (), bytes.end ())));
  }

  vesk_test::TempDir dir_;
  std::vector<VeskImage *> loaded_;
  KelLoadLimits saved_limits_;
};

std::vector<std::string> channel_names (VeskImage *image)
{
  std::vector<std::string> names;
  for (GSList *l = image->channels; l; l = l->next)
    names.push_back (D (l->data)->name);
  return names;
}

// ---------------------------------------------------------------------------
// The writer's bytes.

TEST_F (KelFile, SmallRgbImageIsWrittenByteForByte)
{
  VeskImage *img = image (2, 1, RGB);
  vesk_image_set_resolution (img, 72.0, 36.0);
  vesk_image_set_unit (img, UNIT_INCH);
  VeskLayer *layer = add_layer (img, 2, 1, RGB_IMAGE, "L");
  image_test::fill_rect (D (layer), 0, 0, 1, 1, { 10, 20, 30 });
  // The two pixels differ in green alone, so one tile shows both packet kinds of the run-length
  // code.
  image_test::fill_rect (D (layer), 1, 0, 1, 1, { 10, 21, 30 });
  // Tattoos are numbered as the image goes along. Fixed values make the written bytes predictable.
  D (layer)->tattoo = 5;
  img->last_tattoo = 7;
  // Parasites that are not persistent leave no trace.
  Parasite *passing = parasite_new ("passing", 0, 2, "no");
  vesk_image_attach_parasite (img, passing);
  vesk_drawable_attach_parasite (D (layer), passing);
  parasite_free (passing);

  Builder want;
  want.raw ("vesk kel file").u8 (0).i32 (2).i32 (1).i32 (RGB);
  want.prop (17, { 1 })                                             // compression
    .prop (19, Builder ().f32 (72).f32 (36).b)                      // resolution
    .prop (20, be32 (7))                                            // tattoo
    .prop (22, be32 (UNIT_INCH))                                    // unit
    .end ();
  // Three offsets of four bytes come first: the layer's, the 0 that ends the layer table and the 0
  // of an empty channel table. The header takes 14 + 12 bytes and the properties 57, so here() is
  // 83 and the layer starts at 95. The assertion below checks this sum.
  const guint32 layer_at = want.here () + 12;
  want.i32 (layer_at).i32 (0).i32 (0);                              // layer and channel tables
  ASSERT_EQ (want.here (), layer_at);
  want.i32 (2).i32 (1).i32 (RGB_IMAGE).str ("L");
  want.prop (2, {})                                                 // active layer
    .prop (6, be32 (255)).prop (8, be32 (1)).prop (9, be32 (0)).prop (10, be32 (0))
    .prop (11, be32 (0)).prop (12, be32 (0)).prop (13, be32 (0))
    .prop (15, Builder ().i32 (0).i32 (0).b)                        // offsets
    .prop (7, be32 (NORMAL_MODE)).prop (20, be32 (5)).end ();
  // Two offsets come before the hierarchy, its own and the mask's. The level and the tile further
  // down are placed by the same step of 8, past one offset and the 0 that ends its table.
  const guint32 hierarchy_at = want.here () + 8;
  want.i32 (hierarchy_at).i32 (0);                                  // hierarchy, no mask
  want.i32 (2).i32 (1).i32 (3);
  const guint32 level_at = want.here () + 8;
  want.i32 (level_at).i32 (0);                                      // one level
  want.i32 (2).i32 (1);
  const guint32 tile_at = want.here () + 8;
  want.i32 (tile_at).i32 (0);                                       // one tile
  // Plane by plane: a run of two 10s, the literal 20 21, a run of two 30s.
  want.u8 (1).u8 (10).u8 (254).u8 (20).u8 (21).u8 (1).u8 (30);

  EXPECT_EQ (bytes_of (save (img)), want.b);
}

TEST_F (KelFile, ColormapGivesVersionOneAndItsProperty)
{
  VeskImage *img = image (4, 4, INDEXED);
  img->num_cols = 2;
  const guchar cmap[6] = { 1, 2, 3, 250, 251, 252 };
  std::memcpy (img->cmap, cmap, 6);
  add_layer (img, 4, 4, INDEXED_IMAGE, "I", { 1 });

  Bytes file = bytes_of (save (img));
  Builder want;
  want.raw ("vesk kel v001").u8 (0).i32 (4).i32 (4).i32 (INDEXED);
  // The length covers the number of colours as well as the colours: 4 + 3 × 2 = 10 bytes.
  want.i32 (PROP_COLORMAP).i32 (4 + 3 * 2).i32 (2);
  want.b.insert (want.b.end (), cmap, cmap + 6);
  // Checked before the slice below, which would otherwise run past the end of a short file.
  ASSERT_GE (file.size (), want.b.size ());
  EXPECT_EQ (Bytes (file.begin (), file.begin () + long (want.b.size ())), want.b);

  VeskImage *back = load (dir_.file ("image.kel"));
  ASSERT_TRUE (back);
  EXPECT_EQ (back->num_cols, 2);
  EXPECT_EQ (0, std::memcmp (back->cmap, cmap, 6));
}

TEST_F (KelFile, LevelsAndEdgeTiles)
{
  // 65 needs a second, empty level of 32×32; 64 needs none.
  VeskImage *img = image (65, 65, GRAY);
  VeskLayer *layer = add_layer (img, 65, 65, GRAY_IMAGE, "G");
  image_test::pattern (D (layer), 3);
  // A level's record with its tile table closed at once: the size, then 0 where the first tile
  // offset would stand. Halving 65 rounds down to 32.
  const Bytes empty_level = Builder ().i32 (32).i32 (32).i32 (0).b;
  Bytes file = bytes_of (save (img, COMPRESS_NONE));
  EXPECT_NE (std::search (file.begin (), file.end (), empty_level.begin (), empty_level.end ()),
             file.end ());

  // Raw tiles of 64×64, 1×64, 64×1 and 1×1 follow the image's records.
  VeskImage *back = load (dir_.file ("image.kel"));
  ASSERT_TRUE (back);
  EXPECT_EQ (image_test::pixels_of (D (back->layers->data)), image_test::pixels_of (D (layer)));
  // 4096 + 64 + 64 + 1 = 4225 bytes of grey pixels. Stored raw they cannot take less, so the file
  // has to be larger than that.
  const size_t tile_bytes = 64 * 64 + 64 + 64 + 1;
  EXPECT_GT (file.size (), tile_bytes);

  VeskImage *small = image (64, 64, GRAY);
  add_layer (small, 64, 64, GRAY_IMAGE, "S", { 9 });
  // The size without the closing 0, so that a second level would be found whether it is empty or
  // not.
  const Bytes half = Builder ().i32 (32).i32 (32).b;
  Bytes small_file = bytes_of (save (small, COMPRESS_RLE, "small.kel"));
  EXPECT_EQ (std::search (small_file.begin (), small_file.end (), half.begin (), half.end ()),
             small_file.end ());
}

// ---------------------------------------------------------------------------
// The run-length code.

TEST (KelRle, PacketsOfThePlane)
{
  struct Case
  {
    const char *what;
    Bytes plane;
    Bytes code;
  };
  Bytes run300 (300, 7), run128 (128, 7), run127 (127, 7), distinct130 (130);
  for (int i = 0; i < 130; i++)
    distinct130[size_t (i)] = guchar (i);
  // Byte 128 opens a literal of more than 127 bytes, its length following in two bytes with the
  // high one first: 0, 130.
  Bytes long_literal = { 128, 0, 130 };
  long_literal.insert (long_literal.end (), distinct130.begin (), distinct130.end ());
  // A run of up to 127 is its length less one and the byte. From 128 on it is 127, two length
  // bytes and the byte: 300 is 1 × 256 + 44. A short literal opens with 256 less its length, so
  // 253 brings three bytes. A literal takes in the first byte of a repeat before it can be seen as
  // one, hence the C inside it.
  const Case cases[] = {
    { "300 equal bytes", run300, { 127, 1, 44, 7 } },
    { "128 equal bytes take the long form", run128, { 127, 0, 128, 7 } },
    { "127 equal bytes", run127, { 126, 7 } },
    { "a single byte", { 9 }, { 0, 9 } },
    { "a literal ends with the repeat's first byte",
      { 'A', 'B', 'C', 'C', 'C', 'D' },
      { 253, 'A', 'B', 'C', 1, 'C', 0, 'D' } },
    { "two different bytes", { 1, 2 }, { 254, 1, 2 } },
    { "130 different bytes", distinct130, long_literal },
  };
  for (const Case &c : cases)
    {
      // Roomier than any of these codes; the single byte, which doubles in size, is the worst of
      // them.
      Bytes out (c.plane.size () * 2 + 8);
      int n = kel_rle_encode (c.plane.data (), int (c.plane.size ()), out.data (), int (out.size ()));
      ASSERT_GE (n, 0) << c.what;
      out.resize (size_t (n));
      EXPECT_EQ (out, c.code) << c.what;

      Bytes back (c.plane.size ());
      // The decoder answers how many bytes of code it used, not how many it wrote. A code that was
      // read whole therefore gives its own length.
      EXPECT_EQ (kel_rle_decode (c.code.data (), int (c.code.size ()), back.data (),
                                 int (back.size ()), 1, nullptr),
                 int (c.code.size ()))
        << c.what;
      EXPECT_EQ (back, c.plane) << c.what;
    }
}

TEST (KelRle, RandomPlanesRoundTripWithinTheBuffer)
{
  // A fixed seed, so a failing round comes up again on the next run.
  std::mt19937 rng (17);
  for (int round = 0; round < 400; round++)
    {
      const int size = 1 + int (rng () % 4096);
      // One to four different values make short repeats and literals alternate often, which is
      // where the encoder has its decisions to make.
      const int alphabet = 1 + int (rng () % 4);
      // Three components per pixel with the data in the middle one, the way one plane lies in an
      // RGB tile.
      Bytes plane (size_t (size) * 3);
      for (int i = 0; i < size; i++)
        plane[size_t (i) * 3 + 1] = guchar (rng () % unsigned (alphabet));
      Bytes flat (static_cast<size_t> (size));
      for (int i = 0; i < size; i++)
        flat[size_t (i)] = plane[size_t (i) * 3 + 1];

      Bytes code (size_t (size) * 3 / 2 + 4);
      int n = kel_rle_encode (flat.data (), size, code.data (), int (code.size ()));
      ASSERT_GE (n, 0);
      // The growth the encoder may cause: 4096 bytes may become at most 5122. The code buffer
      // above is larger than this, so a breach shows here and not as a refusal.
      EXPECT_LE (n, size * 5 / 4 + 2);

      Bytes back (plane.size (), 0);
      // Starts at the second component and steps by three, so the decoder spreads one plane over
      // interleaved pixels.
      ASSERT_EQ (kel_rle_decode (code.data (), n, back.data () + 1, size, 3, nullptr), n);
      for (int i = 0; i < size; i++)
        ASSERT_EQ (back[size_t (i) * 3 + 1], flat[size_t (i)]);
      EXPECT_EQ (back[0], 0);   // other components untouched
    }
}

TEST (KelRle, DecoderStopsAtThePlaneAndTheCode)
{
  struct Case
  {
    const char *what;
    Bytes code;
    int reached;
  };
  const Case cases[] = {
    { "a run past the plane", { 9, 1 }, 0 },
    { "a literal past the plane", { 250, 1, 2, 3, 4, 5, 6 }, 0 },
    { "a literal past the code", { 1, 5, 253, 1 }, 2 },
    { "a long run without its length", { 127, 0 }, 0 },
    { "a run without its byte", { 1 }, 0 },
    { "no code at all", {}, 0 },
  };
  for (const Case &c : cases)
    {
      guchar plane[5] = {};
      // Starts at a value that cannot be a count, so a decoder that failed without reporting how
      // far it came would show.
      int reached = -1;
      // The count is of plane bytes filled by whole packets. In { 1, 5, 253, 1 } the run writes
      // two 5s, then a literal of three has a single byte left, so 2 were reached. A packet too
      // long for the plane of five is refused before it writes a part. An empty code fails as
      // well, since the plane is not filled.
      EXPECT_EQ (kel_rle_decode (c.code.data (), int (c.code.size ()), plane, 5, 1, &reached), -1)
        << c.what;
      EXPECT_EQ (reached, c.reached) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Round trips.

class KelRoundTrip : public KelFile, public ::testing::WithParamInterface<int>
{
};

TEST_P (KelRoundTrip, EverythingComesBack)
{
  VeskImage *img = image (100, 70, RGB);
  vesk_image_set_resolution (img, 300.0, 150.0);
  // Named after the compression, because units outlive an image: with one name for both, the
  // second round would meet the unit of the first and not test adding one.
  const std::string identifier = "kelfurlong" + std::to_string (GetParam ());
  const int unit = vesk_unit_new_user_unit (identifier.c_str (), 0.125, 3, "kf", "kf.",
                                            "furlong", "furlongs");
  vesk_image_set_unit (img, unit);

  VeskLayer *bottom = add_layer (img, 100, 70, RGB_IMAGE, "Bottom");
  image_test::pattern (D (bottom), 1);
  VeskLayer *top = add_layer (img, 40, 30, RGBA_IMAGE, "Top");
  image_test::pattern (D (top), 2);
  // A negative offset has to survive being stored as an unsigned 32-bit number.
  D (top)->offset_x = -5;
  D (top)->offset_y = 12;
  top->opacity = 99;
  top->mode = MULTIPLY_MODE;
  top->linked = TRUE;
  top->preserve_trans = TRUE;
  // Like the opacity, mode and flags around it, this differs from what a plain layer is saved
  // with, so a property lost on the way would show.
  D (top)->visible = FALSE;
  VeskLayerMask *mask = layer_create_mask (top, WHITE_MASK);
  image_test::pattern (D (mask), 4);
  layer_add_mask (top, mask);
  top->apply_mask = FALSE;
  top->edit_mask = TRUE;
  top->show_mask = TRUE;

  VeskChannel *first = add_channel (img, "First", 0);
  image_test::pattern (D (first), 5);
  first->opacity = 33;
  first->colour[1] = 200;
  first->show_masked = FALSE;
  VeskChannel *second = add_channel (img, "Second", 77);
  channel_combine_rect (img->selection, ADD, 10, 10, 30, 20);
  // The lower layer and not the last one added, so a reader that simply left some layer active
  // would be caught.
  vesk_image_set_active_layer (img, bottom);

  Parasite *kept = parasite_new ("kept", PARASITE_PERSISTENT, 3, "abc");
  Parasite *dropped = parasite_new ("dropped", 0, 1, "x");
  vesk_image_attach_parasite (img, kept);
  vesk_image_attach_parasite (img, dropped);
  vesk_drawable_attach_parasite (D (top), kept);
  vesk_drawable_attach_parasite (D (second), dropped);
  parasite_free (kept);
  parasite_free (dropped);

  // Horizontal and vertical guides are mixed and their positions unsorted, because the lists are
  // compared in order further down.
  const int guides[][2] = { { 10, GUIDE_HORIZONTAL }, { 20, GUIDE_VERTICAL }, { 5, GUIDE_HORIZONTAL } };
  for (auto &g : guides)
    {
      Guide *guide = g[1] == GUIDE_HORIZONTAL ? vesk_image_add_hguide (img) : vesk_image_add_vguide (img);
      guide->position = g[0];
    }

  GSList *points = nullptr;
  points = g_slist_append (points, path_point_new (PATH_POINT_ANCHOR, 1.5, 2.25));
  points = g_slist_append (points, path_point_new (PATH_POINT_CONTROL, 3, 4));
  Path *path = path_new (img, 1, points, 1, 4, 1, 0, "Outline");
  GSList *paths = g_slist_append (nullptr, path);
  // A path without points, to check that a count of 0 is written and read as such.
  paths = g_slist_append (paths, path_new (img, 1, nullptr, 0, 0, 0, 0, "Empty"));
  vesk_image_set_paths (img, path_list_new (img, 1, paths));

  const int count_before = vimage_count ();
  VeskImage *back = load (save (img, GetParam ()));
  ASSERT_TRUE (back);
  // One image more and not two: whatever the reader builds on the way must not stay registered.
  EXPECT_EQ (vimage_count (), count_before + 1);

  EXPECT_EQ (back->width, 100);
  EXPECT_EQ (back->base_type, RGB);
  // Exact comparison is right here. The file stores 32-bit floats, and 300 and 150, like the
  // path's 1.5 and 2.25, have an exact value there.
  EXPECT_EQ (back->xresolution, 300.0);
  EXPECT_EQ (back->yresolution, 150.0);
  EXPECT_EQ (back->unit, unit);
  EXPECT_STREQ (back->filename, dir_.file ("image.kel").c_str ());
  // Not an equality, as reading may hand out numbers of its own. What matters is that new tattoos
  // do not repeat the saved ones.
  EXPECT_GE (back->last_tattoo, img->last_tattoo);

  ASSERT_EQ (g_slist_length (back->layers), 2u);
  VeskLayer *btop = VESK_LAYER (back->layers->data);
  VeskLayer *bbottom = VESK_LAYER (back->layers->next->data);
  EXPECT_STREQ (D (btop)->name, "Top");
  EXPECT_STREQ (D (bbottom)->name, "Bottom");
  EXPECT_EQ (back->active_layer, bbottom);
  EXPECT_EQ (image_test::geometry (D (btop)), image_test::geometry (D (top)));
  EXPECT_EQ (image_test::pixels_of (D (btop)), image_test::pixels_of (D (top)));
  EXPECT_EQ (image_test::pixels_of (D (bbottom)), image_test::pixels_of (D (bottom)));
  EXPECT_EQ (btop->opacity, 99);
  EXPECT_EQ (btop->mode, MULTIPLY_MODE);
  EXPECT_TRUE (btop->linked);
  EXPECT_TRUE (btop->preserve_trans);
  EXPECT_FALSE (D (btop)->visible);
  EXPECT_EQ (D (btop)->tattoo, D (top)->tattoo);
  ASSERT_TRUE (btop->mask);
  EXPECT_EQ (image_test::pixels_of (D (btop->mask)), image_test::pixels_of (D (mask)));
  // The mask has to follow its layer's offset.
  EXPECT_EQ (D (btop->mask)->offset_x, -5);
  EXPECT_FALSE (btop->apply_mask);
  EXPECT_TRUE (btop->edit_mask);
  EXPECT_TRUE (btop->show_mask);
  EXPECT_TRUE (vesk_drawable_find_parasite (D (btop), "kept"));

  // Channels come back in reverse; the last one read is active.
  EXPECT_EQ (channel_names (img), (std::vector<std::string>{ "Second", "First" }));
  EXPECT_EQ (channel_names (back), (std::vector<std::string>{ "First", "Second" }));
  VeskChannel *bfirst = vesk_image_get_channel_by_name (back, "First");
  EXPECT_EQ (image_test::pixels_of (D (bfirst)), image_test::pixels_of (D (first)));
  EXPECT_EQ (bfirst->opacity, 33);
  EXPECT_EQ (bfirst->colour[1], 200);
  EXPECT_FALSE (bfirst->show_masked);
  EXPECT_FALSE (vesk_drawable_find_parasite (D (vesk_image_get_channel_by_name (back, "Second")),
                                             "dropped"));

  EXPECT_FALSE (channel_is_empty (back->selection));
  EXPECT_EQ (image_test::pixels_of (D (back->selection)), image_test::pixels_of (D (img->selection)));

  std::vector<std::pair<int, int>> want, got;
  for (GList *l = img->guides; l; l = l->next)
    want.push_back ({ static_cast<Guide *> (l->data)->position, static_cast<Guide *> (l->data)->orientation });
  for (GList *l = back->guides; l; l = l->next)
    got.push_back ({ static_cast<Guide *> (l->data)->position, static_cast<Guide *> (l->data)->orientation });
  EXPECT_EQ (got, want);

  EXPECT_TRUE (vesk_image_find_parasite (back, "kept"));
  EXPECT_FALSE (vesk_image_find_parasite (back, "dropped"));

  PathList *bpaths = static_cast<PathList *> (vesk_image_get_paths (back));
  ASSERT_TRUE (bpaths);
  EXPECT_EQ (bpaths->last_selected_row, 1);
  ASSERT_EQ (g_slist_length (bpaths->paths), 2u);
  Path *bpath = static_cast<Path *> (bpaths->paths->data);
  EXPECT_STREQ (bpath->name, "Outline");
  EXPECT_EQ (bpath->tattoo, path->tattoo);
  EXPECT_EQ (bpath->closed, 1);
  EXPECT_EQ (bpath->state, 4);
  EXPECT_EQ (bpath->locked, 1);
  ASSERT_EQ (g_slist_length (bpath->points), 2u);
  PathPoint *p0 = static_cast<PathPoint *> (bpath->points->data);
  EXPECT_EQ (p0->type, PATH_POINT_ANCHOR);
  EXPECT_EQ (p0->x, 1.5);
  EXPECT_EQ (p0->y, 2.25);
  EXPECT_STREQ (static_cast<Path *> (bpaths->paths->next->data)->name, "Empty");

  // The same unit again is reused, not added.
  const int units = vesk_unit_get_number_of_units ();
  // Loads the same file a second time, when its unit is already known to the program.
  VeskImage *again = load (dir_.file ("image.kel"));
  ASSERT_TRUE (again);
  EXPECT_EQ (again->unit, unit);
  EXPECT_EQ (vesk_unit_get_number_of_units (), units);
}

INSTANTIATE_TEST_SUITE_P (Compression, KelRoundTrip,
                          ::testing::Values (int (COMPRESS_NONE), int (COMPRESS_RLE)));

TEST_F (KelFile, GreyAndIndexedImagesRoundTrip)
{
  const struct
  {
    int base, type;
  } kinds[] = { { GRAY, GRAYA_IMAGE }, { INDEXED, INDEXEDA_IMAGE }, { RGB, RGBA_IMAGE } };
  for (auto kind : kinds)
    {
      // 130 × 66 needs three columns and two rows of 64 × 64 tiles. The last column and the last
      // row are two pixels wide and high, so edge tiles are tested with two and four bytes per
      // pixel.
      VeskImage *img = image (130, 66, kind.base);
      VeskLayer *layer = add_layer (img, 130, 66, kind.type, "Layer");
      image_test::pattern (D (layer), kind.base);
      VeskImage *back = load (save (img));
      ASSERT_TRUE (back);
      ASSERT_TRUE (back->layers);
      EXPECT_EQ (D (back->layers->data)->type, kind.type);
      EXPECT_EQ (image_test::pixels_of (D (back->layers->data)), image_test::pixels_of (D (layer)));
    }
}

TEST_F (KelFile, FloatingSelectionFindsItsLaterTarget)
{
  VeskImage *img = image (50, 50, RGB);
  VeskLayer *target = add_layer (img, 50, 50, RGB_IMAGE, "Target", { 1, 2, 3 });
  // The floating layer stands above its target and so comes first in the file. Its property points
  // at a layer the reader has not met yet and must be resolved afterwards.
  VeskLayer *floating = layer_new (img, 10, 10, RGBA_IMAGE, "Float", 255, NORMAL_MODE);
  image_test::fill (D (floating), { 200, 100, 50, 255 });
  D (floating)->offset_x = 5;
  floating_sel_attach (floating, D (target));
  // Taken with the float attached, which changes what the target holds. Saving has to bring back
  // exactly this state in the image still in memory, and loading has to arrive at the same.
  const auto target_pixels = image_test::pixels_of (D (target));

  VeskImage *back = load (save (img));
  ASSERT_TRUE (back);
  // The writer relaxed the float and rigored it again: the target's true
  // pixels were written, and the image is as it was.
  EXPECT_EQ (image_test::pixels_of (D (target)), target_pixels);
  ASSERT_TRUE (back->floating_sel);
  EXPECT_STREQ (D (back->floating_sel)->name, "Float");
  ASSERT_TRUE (back->floating_sel->fs.drawable);
  EXPECT_STREQ (back->floating_sel->fs.drawable->name, "Target");
  EXPECT_EQ (g_slist_length (back->layers), 2u);
  EXPECT_EQ (image_test::pixels_of (back->floating_sel->fs.drawable), target_pixels);
}

TEST_F (KelFile, UniformTilesShareOneTile)
{
  VeskImage *img = image (128, 128, RGB);
  add_layer (img, 128, 128, RGBA_IMAGE, "Flat", { 9, 8, 7, 255 });
  VeskImage *back = load (save (img));
  ASSERT_TRUE (back);
  TileManager *tm = D (back->layers->data)->tiles;
  // 128 × 128 makes two by two tiles. Comparing the pointers below shows that the tiles are one
  // object and not merely equal.
  ASSERT_EQ (tm->ntile_rows * tm->ntile_cols, 4);
  for (int i = 1; i < 4; i++)
    EXPECT_EQ (tm->tiles[i], tm->tiles[0]);
  // The last pixel lies in the last tile, so sharing must not have disturbed how the tiles are
  // addressed.
  EXPECT_EQ (image_test::pixel (tm, 127, 127), (std::vector<guchar>{ 9, 8, 7, 255 }));
}

TEST_F (KelFile, FailedSaveKeepsTheOldFile)
{
  VeskImage *img = image (8, 8, RGB);
  add_layer (img, 8, 8, RGB_IMAGE, "L", { 1, 1, 1 });
  const std::string path = dir_.write ("keep.kel", "precious");
  vesk_test::LogCapture log;
  // This compression is refused by the writer, which gives a failure without a full disk or a size
  // limit.
  EXPECT_FALSE (kel_save_file (img, path.c_str (), COMPRESS_ZLIB));
  EXPECT_TRUE (log.contains ("kel: zlib compression unimplemented"));
  EXPECT_EQ (vesk_test::read_file (path), "precious");

  EXPECT_FALSE (kel_save_file (img, dir_.file ("missing/x.kel").c_str (), COMPRESS_RLE));
  EXPECT_TRUE (log.contains ("open failed on"));
}

// ---------------------------------------------------------------------------
// Files made by hand.

// A 1×1 RGB image with one layer; extra layer properties and the level's
// tile table are the caller's.
struct OnePixelFile
{
  // The parts must be added in file order: constructor, image_props, layer, raw_tiles. Each step
  // reserves the offset of the next part and fills it in with the place where that part begins, so
  // leaving one out would aim an offset at the wrong record.
  Builder f;
  size_t layer_slot, hierarchy_slot, level_slot;

  explicit OnePixelFile (const char *header = "vesk kel file", int width = 1)
  {
    f.raw (header).u8 (0).i32 (guint32 (width)).i32 (1).i32 (RGB);
  }
  // Closes the image's properties, then writes a layer table of one entry and an empty channel
  // table. The two zeros end the tables, and the layer must follow at once.
  OnePixelFile &image_props (const Bytes &props)
  {
    f.b.insert (f.b.end (), props.begin (), props.end ());
    f.end ();
    layer_slot = f.slot ();
    f.i32 (0).i32 (0);
    f.fill (layer_slot, f.here ());
    return *this;
  }
  OnePixelFile &layer (const Bytes &props, int width = 1)
  {
    f.i32 (guint32 (width)).i32 (1).i32 (RGB_IMAGE).str ("One");
    f.b.insert (f.b.end (), props.begin (), props.end ());
    f.end ();
    hierarchy_slot = f.slot ();
    // No mask.
    f.i32 (0);
    f.fill (hierarchy_slot, f.here ());
    f.i32 (guint32 (width)).i32 (1).i32 (3);
    level_slot = f.slot ();
    f.i32 (0);
    f.fill (level_slot, f.here ());
    f.i32 (guint32 (width)).i32 (1);
    return *this;
  }
  // One raw tile of (r, g, b) per entry and the closing 0.
  OnePixelFile &raw_tiles (int count, int extra_offsets = 0, int bytes = 3)
  {
    // All offsets are reserved before the first tile is written, because the table stands in front
    // of the tiles. Pixel bytes count up from 40, so the first pixel of a good file is 40, 41, 42.
    std::vector<size_t> slots;
    for (int i = 0; i < count + extra_offsets; i++)
      slots.push_back (f.slot ());
    f.i32 (0);
    for (int i = 0; i < count; i++)
      {
        f.fill (slots[size_t (i)], f.here ());
        for (int k = 0; k < bytes; k++)
          f.u8 (guchar (40 + k));
      }
    // The surplus entries point at the end of the file. They must not be 0, which would close the
    // table and hide them from the reader.
    for (int i = count; i < count + extra_offsets; i++)
      f.fill (slots[size_t (i)], f.here ());
    return *this;
  }
};

TEST_F (KelFile, HandMadeFilesAreReadOrRefused)
{
  struct Case
  {
    const char *what;
    Bytes file;
    bool loads;
    const char *message;   // a logged text, or none
  };
  std::vector<Case> cases;

  cases.push_back ({ "a plain file", OnePixelFile ().image_props ({}).layer ({}).raw_tiles (1).f.b,
                     true, nullptr });
  {
    Builder unknown;
    // The payload is filled with 0xEE. If the reader skipped too little, these bytes would be
    // taken for the next property's number and the file would not load.
    unknown.prop (99, Bytes (40, 0xEE));
    cases.push_back ({ "an unknown layer property is skipped whole",
                       OnePixelFile ().image_props ({}).layer (unknown.b).raw_tiles (1).f.b, true,
                       "unexpected/unknown layer property: 99 (skipping)" });
  }
  cases.push_back ({ "version 2", OnePixelFile ("vesk kel v002").image_props ({}).layer ({}).raw_tiles (1).f.b,
                     false, "KEL error: unsupported KEL file version 2 encountered" });
  cases.push_back ({ "not a file of ours", OnePixelFile ("vesk kex file").f.b, false, nullptr });
  cases.push_back ({ "a v without digits", OnePixelFile ("vesk kel vxyz").f.b, false, nullptr });
  // A width of 65 needs two tiles, 64 × 1 and 1 × 1, and the table offers the first alone.
  cases.push_back ({ "too few tiles", OnePixelFile ("vesk kel file", 65).image_props ({}).layer ({}, 65).raw_tiles (1, 0, 64 * 3).f.b,
                     false, "not enough tiles found in level" });
  // One entry too many in the table of a level that is complete with one tile.
  cases.push_back ({ "too many tiles", OnePixelFile ().image_props ({}).layer ({}).raw_tiles (1, 1).f.b,
                     false, "encountered garbage after reading level" });
  cases.push_back ({ "an unknown compression",
                     OnePixelFile ().image_props (Builder ().prop (17, { 5 }).b).layer ({}).raw_tiles (1).f.b,
                     false, "unknown compression type: 5" });
  cases.push_back ({ "zlib tiles",
                     OnePixelFile ().image_props (Builder ().prop (17, { 2 }).b).layer ({}).raw_tiles (1).f.b,
                     false, "kel: zlib compression unimplemented" });
  // The wrong value is reported but costs only this property; the file still loads. The cases
  // below marked true work the same way.
  cases.push_back ({ "a layer mode out of range",
                     OnePixelFile ().image_props ({}).layer (Builder ().prop (7, be32 (99)).b).raw_tiles (1).f.b,
                     true, "unknown layer mode 99" });
  // No colours follow, so the file has to be refused on the number 300 itself.
  cases.push_back ({ "a colormap of too many colours",
                     OnePixelFile ().image_props (Builder ().prop (1, be32 (300)).b).f.b, false,
                     "more than 256" });
  // Four bytes, where the two resolutions take eight.
  cases.push_back ({ "a short resolution property",
                     OnePixelFile ().image_props (Builder ().prop (19, be32 (1)).b).f.b, false,
                     "is corrupt" });
  // Every ordered comparison with NaN is false, so a range check that asks whether the value is
  // too small or too large would let it pass.
  cases.push_back ({ "a NaN resolution",
                     OnePixelFile ().image_props (Builder ().prop (19, Builder ().f32 (NAN).f32 (72).b).b).layer ({}).raw_tiles (1).f.b,
                     true, "Warning, resolution out of range in KEL file" });
  // Read as a signed number this is -1, so the lower bound is tested too.
  cases.push_back ({ "a unit out of range",
                     OnePixelFile ().image_props (Builder ().prop (22, be32 (0xFFFFFFFF)).b).layer ({}).raw_tiles (1).f.b,
                     true, "Warning, unit out of range in KEL file, falling back to inches" });
  cases.push_back ({ "a second floating selection",
                     OnePixelFile ().image_props ({}).layer (Builder ().prop (5, be32 (1)).prop (5, be32 (1)).b).raw_tiles (1).f.b,
                     false, "more than one floating selection" });
  {
    Builder bad_parasite;
    // The name, the flags and a claim of 1000 data bytes, with the property ending right there.
    // The claimed length must not carry the reader into the records behind it.
    bad_parasite.str ("p").i32 (1).i32 (1000);
    cases.push_back ({ "a parasite longer than its property",
                       OnePixelFile ().image_props ({}).layer (Builder ().prop (21, bad_parasite.b).b).raw_tiles (1).f.b,
                       true, "Error detected while loading a layer's parasites" });
  }
  {
    Builder paths;
    // Last selected row 0 and one path, "P". After its lock, state and closed fields it announces
    // four points in version 9, and none follow.
    paths.i32 (0).i32 (1).str ("P").i32 (0).u8 (0).i32 (0).i32 (4).i32 (9);
    cases.push_back ({ "an unknown path version",
                       OnePixelFile ().image_props (Builder ().prop (23, paths.b).b).layer ({}).raw_tiles (1).f.b,
                       true, nullptr });
  }

  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      const int before = vimage_count ();
      vesk_test::LogCapture log;
      VeskImage *image = load_bytes (c.file);
      EXPECT_EQ (image != nullptr, c.loads);
      // A refused file must not leave a half-built image registered.
      EXPECT_EQ (vimage_count (), before + (c.loads ? 1 : 0));
      if (c.message)
        {
          EXPECT_TRUE (log.contains (c.message));
        }
      if (image)
        {
          // Checked for the files with a bad property as well: the reader has to be at the right
          // place again when it gets to the tiles.
          EXPECT_EQ (image_test::pixel (D (image->layers->data), 0, 0),
                     (std::vector<guchar>{ 40, 41, 42 }));
        }
    }
}

TEST_F (KelFile, VersionZeroColormapBecomesGrey)
{
  Builder props;
  // Version 0 stored one byte per colour: the count 3 is followed by three bytes where version 1
  // has nine. The tattoo property comes right behind, so reading 44 proves that the shorter
  // payload was consumed exactly.
  props.prop (1, Builder ().i32 (3).u8 (9).u8 (9).u8 (9).b).prop (20, be32 (44));
  Builder f;
  f.raw ("vesk kel file").u8 (0).i32 (1).i32 (1).i32 (INDEXED);
  f.b.insert (f.b.end (), props.b.begin (), props.b.end ());
  f.end ().i32 (0).i32 (0);

  vesk_test::LogCapture log;
  VeskImage *img = load_bytes (f.b);
  ASSERT_TRUE (img);
  EXPECT_TRUE (log.contains ("did not save indexed colormaps correctly"));
  EXPECT_EQ (img->num_cols, 3);
  // The stored 9s are of no use and are replaced by a grey ramp, colour i becoming (i, i, i).
  EXPECT_EQ ((Bytes (img->cmap, img->cmap + 9)), (Bytes{ 0, 0, 0, 1, 1, 1, 2, 2, 2 }));
  EXPECT_EQ (img->last_tattoo, 44);
}

TEST_F (KelFile, EveryTruncationAndDamageIsSurvived)
{
  // Wide enough for two tiles, one of them an edge. With the mask, channel, selection, guide and
  // parasite added below, the damage can fall on many kinds of record.
  VeskImage *img = image (70, 20, RGB);
  VeskLayer *layer = add_layer (img, 70, 20, RGBA_IMAGE, "L");
  image_test::pattern (D (layer), 7);
  layer_add_mask (layer, layer_create_mask (layer, WHITE_MASK));
  add_channel (img, "C", 3);
  channel_combine_rect (img->selection, ADD, 1, 1, 5, 5);
  vesk_image_add_hguide (img)->position = 3;
  Parasite *p = parasite_new ("p", PARASITE_PERSISTENT, 2, "hi");
  vesk_image_attach_parasite (img, p);
  parasite_free (p);
  const Bytes good = bytes_of (save (img));
  const std::string path = dir_.file ("damaged.kel");

  vesk_test::LogCapture log;
  const int before = vimage_count ();
  // Cuts at every length through the first 1200 bytes, and in wider steps after that to keep the
  // test short. Each shortened file must be refused, the empty one included.
  for (size_t n = 0; n < good.size (); n += (n < 1200 ? 1 : 97))
    {
      vesk_test::TempDir scratch;
      std::string cut (good.begin (), good.begin () + long (n));
      EXPECT_FALSE (kel_load_file (scratch.write ("cut.kel", cut).c_str ())) << n;
      ASSERT_EQ (vimage_count (), before) << n;
    }
  for (size_t n = 0; n < good.size (); n += (n < 1200 ? 1 : 53))
    {
      Bytes bad = good;
      // Flips four bits of one byte in a fresh copy, so each round has a single fault. Some damage
      // merely changes a pixel, so loading is allowed here; the round must just end with no image
      // left over.
      bad[n] ^= 0xA5;
      FILE *fp = fmemopen (bad.data (), bad.size (), "rb");
      VeskImage *back = kel_load_stream (fp, "damaged");
      // kel_load_stream leaves the stream open, so closing it falls to the caller.
      std::fclose (fp);
      if (back)
        g_object_unref (back);
      ASSERT_EQ (vimage_count (), before) << n;
    }
}

TEST_F (KelFile, LimitsRefuseHugeDrawables)
{
  VeskImage *img = image (300, 10, GRAY);
  add_layer (img, 300, 10, GRAY_IMAGE, "L", { 5 });
  const std::string path = save (img);
  // Lowered after the save, so the file is sound and nothing but the limit can refuse it: 300 is
  // over 256.
  kel_load_limits.max_side = 256;
  vesk_test::LogCapture log;
  EXPECT_FALSE (load (path));
  EXPECT_TRUE (log.contains ("impossible size"));
  // The width is now within the side limit of 1024, so it is left to the pixel limit to refuse the
  // file.
  kel_load_limits = { 1024, 5000 };
  EXPECT_FALSE (load (path));
  EXPECT_TRUE (log.contains ("too many pixels"));
}

// ---------------------------------------------------------------------------
// The procedures.

TEST_F (KelFile, ProceduresSaveAndLoadByName)
{
  procedural_db_init ();
  kel_init ();
  VeskImage *img = image (10, 10, RGB);
  add_layer (img, 10, 10, RGB_IMAGE, "L", { 3, 2, 1 });
  const std::string path = dir_.file ("proc.kel");

  auto run = [] (const char *name, std::vector<Argument> args, gint *n) {
    return procedural_db_execute (name, args.data (), gint (args.size ()), n);
  };
  Argument save_args[5] = {};
  save_args[0].arg_type = PDB_INT32;
  save_args[1].arg_type = PDB_IMAGE;
  // The database passes images by number, not by pointer. The arguments not set here, the mode and
  // the drawable, stay 0.
  save_args[1].value.pdb_int = pdb_image_to_id (img);
  save_args[2].arg_type = PDB_DRAWABLE;
  save_args[3].arg_type = PDB_STRING;
  save_args[3].value.pdb_pointer = const_cast<char *> (path.c_str ());
  save_args[4].arg_type = PDB_STRING;
  save_args[4].value.pdb_pointer = const_cast<char *> (path.c_str ());
  gint n = 0;
  Argument *values = run ("vesk_kel_save", { save_args, save_args + 5 }, &n);
  EXPECT_EQ (values[0].value.pdb_int, PDB_SUCCESS);
  procedural_db_destroy_args (values, n + 1);

  // Meant as a number no image has. The procedure must report an error and must not create the
  // file first, hence the new name.
  save_args[1].value.pdb_int = 9999;
  const std::string other = dir_.file ("none.kel");
  save_args[3].value.pdb_pointer = const_cast<char *> (other.c_str ());
  values = run ("vesk_kel_save", { save_args, save_args + 5 }, &n);
  EXPECT_EQ (values[0].value.pdb_int, PDB_EXECUTION_ERROR);
  procedural_db_destroy_args (values, n + 1);
  EXPECT_FALSE (g_file_test (other.c_str (), G_FILE_TEST_EXISTS));

  Argument load_args[3] = {};
  load_args[0].arg_type = PDB_INT32;
  load_args[1].arg_type = PDB_STRING;
  load_args[1].value.pdb_pointer = const_cast<char *> (path.c_str ());
  load_args[2].arg_type = PDB_STRING;
  load_args[2].value.pdb_pointer = const_cast<char *> (path.c_str ());
  values = run ("vesk_kel_load", { load_args, load_args + 3 }, &n);
  // Fatal, because the next lines read values[1], which an unsuccessful call need not return.
  ASSERT_EQ (values[0].value.pdb_int, PDB_SUCCESS);
  ASSERT_EQ (n, 1);
  VeskImage *back = vimage_get_by_ID (values[1].value.pdb_int);
  procedural_db_destroy_args (values, n + 1);
  ASSERT_TRUE (back);
  // This image did not come through load(), so it is handed to the fixture here to be released.
  loaded_.push_back (back);
  EXPECT_EQ (image_test::pixel (D (back->layers->data), 9, 9), (std::vector<guchar>{ 3, 2, 1 }));
}

} // namespace

namespace {

// Writes the seeds of the fuzz target (run with
// --gtest_also_run_disabled_tests after a change of the format).
TEST_F (KelFile, DISABLED_WriteFuzzSeeds)
{
  // The seeds go into the source tree, not the test's temporary folder, so a run changes files
  // that FuzzSeedsLoad below reads.
  const std::string folder = std::string (VESK_SOURCE_DIR) + "/fuzz/corpus/kel_file/";
  auto keep = [&] (const char *name, const Bytes &bytes) {
    FILE *fp = std::fopen ((folder + name).c_str (), "wb");
    ASSERT_TRUE (fp);
    std::fwrite (bytes.data (), 1, bytes.size (), fp);
    std::fclose (fp);
  };

  {
    // Two tiles per level, the second two pixels wide, in a file kept small. The same image is
    // saved run-length coded and raw.
    VeskImage *img = image (66, 3, RGB);
    VeskLayer *top = add_layer (img, 66, 3, RGBA_IMAGE, "Top");
    image_test::pattern (D (top), 1);
    layer_add_mask (top, layer_create_mask (top, WHITE_MASK));
    add_layer (img, 5, 2, RGB_IMAGE, "Bottom", { 1, 2, 3 });
    add_channel (img, "C", 9);
    channel_combine_rect (img->selection, ADD, 1, 1, 2, 1);
    vesk_image_add_vguide (img)->position = 2;
    Parasite *p = parasite_new ("seed", PARASITE_PERSISTENT, 2, "ok");
    vesk_image_attach_parasite (img, p);
    vesk_drawable_attach_parasite (D (top), p);
    parasite_free (p);
    GSList *points = g_slist_append (nullptr, path_point_new (PATH_POINT_ANCHOR, 1, 2));
    vesk_image_set_paths (img, path_list_new (img, 0, g_slist_append (nullptr,
                                                                    path_new (img, 1, points, 0, 0, 0, 0, "P"))));
    keep ("rgb_rle", bytes_of (save (img, COMPRESS_RLE, "a.kel")));
    keep ("rgb_raw", bytes_of (save (img, COMPRESS_NONE, "b.kel")));
  }
  {
    VeskImage *img = image (3, 3, INDEXED);
    // A colormap of two colours makes the writer use version 1 of the format.
    img->num_cols = 2;
    add_layer (img, 3, 3, INDEXEDA_IMAGE, "I", { 1, 255 });
    keep ("indexed_v1", bytes_of (save (img, COMPRESS_RLE, "c.kel")));
  }
  {
    VeskImage *img = image (4, 4, GRAY);
    VeskLayer *target = add_layer (img, 4, 4, GRAY_IMAGE, "G", { 7 });
    // Gives the seeds a floating selection, whose target comes later in the file, and a unit of
    // the user's own.
    VeskLayer *floating = layer_new (img, 2, 2, GRAYA_IMAGE, "F", 255, NORMAL_MODE);
    image_test::fill (D (floating), { 9, 255 });
    floating_sel_attach (floating, D (target));
    const int unit = vesk_unit_new_user_unit ("seedunit", 2.0, 1, "s", "s.", "seed", "seeds");
    vesk_image_set_unit (img, unit);
    keep ("grey_float_unit", bytes_of (save (img, COMPRESS_RLE, "d.kel")));
  }
  {
    Builder paths;
    paths.i32 (0).i32 (3);
    // One path in each of the three point formats, made by hand. Version 1 holds whole-number
    // coordinates, while 2 and 3 hold floats, and 3 also has a tattoo, here 4, before the points.
    paths.str ("v1").i32 (0).u8 (0).i32 (0).i32 (1).i32 (1).i32 (1).i32 (5).i32 (6);
    paths.str ("v2").i32 (1).u8 (2).i32 (1).i32 (1).i32 (2).i32 (1).i32 (2).f32 (1.5).f32 (2.5);
    paths.str ("v3").i32 (0).u8 (0).i32 (0).i32 (1).i32 (3).i32 (1).i32 (4).i32 (1).f32 (3).f32 (4);
    Builder props;
    // Two colours of one byte each, as version 0 has them, and an unknown property whose three
    // bytes have to be skipped.
    props.prop (1, Builder ().i32 (2).u8 (0).u8 (1).b).prop (23, paths.b).prop (99, { 1, 2, 3 });
    Builder f;
    f.raw ("vesk kel file").u8 (0).i32 (1).i32 (1).i32 (INDEXED);
    f.b.insert (f.b.end (), props.b.begin (), props.b.end ());
    f.end ().i32 (0).i32 (0);
    keep ("v0_colormap_paths", f.b);
  }
}

} // namespace

namespace {

// The fuzz seeds are files the reader takes: a seed it refuses would only
// test the refusal.
TEST_F (KelFile, FuzzSeedsLoad)
{
  const std::string folder = std::string (VESK_SOURCE_DIR) + "/fuzz/corpus/kel_file/";
  for (const char *name : { "rgb_rle", "rgb_raw", "indexed_v1", "grey_float_unit",
                            "v0_colormap_paths" })
    {
      VeskImage *img = load (folder + name);
      ASSERT_TRUE (img) << name;
      if (std::strcmp (name, "grey_float_unit") == 0)
        {
          EXPECT_TRUE (img->floating_sel);
        }
      if (std::strcmp (name, "v0_colormap_paths") == 0)
        {
          PathList *paths = static_cast<PathList *> (vesk_image_get_paths (img));
          ASSERT_TRUE (paths);
          ASSERT_EQ (g_slist_length (paths->paths), 3u);
          // The second path has values other than 0 in its lock and state fields, so a field read
          // at the wrong place would show in the checks below.
          Path *v2 = static_cast<Path *> (paths->paths->next->data);
          EXPECT_EQ (static_cast<PathPoint *> (v2->points->data)->x, 1.5);
          EXPECT_EQ (static_cast<PathPoint *> (v2->points->data)->type, PATH_POINT_CONTROL);
          EXPECT_EQ (v2->locked, 1);
          EXPECT_EQ (v2->state, 2);
        }
    }
}

} // namespace
