// Thumbnail files: sizes, packing with the carried error, the writer's
// folder and its refusal to follow planted links, and the reader's checks.

#include "app/file_thumbnail.h"

#include "model/image_support.h"
#include "model/image_enums.h"
#include "model/veskimage.h"
#include "pixels/temp_buf.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A preview buffer holding these pixels (bytes per pixel given).
TempBuf *preview_of (int width, int height, int bytes, const std::vector<guchar> &pixels)
{
  TempBuf *buf = temp_buf_new (width, height, bytes, 0, 0, nullptr);
  // Copies as many bytes as the list has, so the list must hold no more than width × height ×
  // bytes.
  std::memcpy (temp_buf_data (buf), pixels.data (), pixels.size ());
  return buf;
}

// The header expected from the writer, up to and including the size line; the pixels follow
// directly after it.
std::string thumbnail_header (const std::string &info, int width, int height)
{
  return "P7 332\n#IMGINFO:" + info + "\n#END_OF_COMMENTS\n" + std::to_string (width) + " "
         + std::to_string (height) + " 255\n";
}

// What one load gave, in values that free themselves. has_info tells a missing information line
// from an empty one, which info alone could not.
struct Loaded
{
  std::vector<guchar> pixels;
  int width = 0, height = 0;
  std::string info;
  bool ok = false;
  bool has_info = false;
};

Loaded load (const std::string &path)
{
  Loaded out;
  char *info = nullptr;
  guchar *pixels = file_load_thumbnail (path.c_str (), &out.width, &out.height, &info);
  if (pixels)
    {
      out.ok = true;
      out.pixels.assign (pixels, pixels + out.width * out.height);
    }
  if (info)
    {
      out.has_info = true;
      out.info = info;
    }
  g_free (pixels);
  g_free (info);
  return out;
}

// Sets up an image file to save a thumbnail for; a test may change image_file before it calls
// save.
class ThumbnailSave : public image_test::ImageTest
{
protected:
  void SetUp () override
  {
    ImageTest::SetUp ();
    fs::create_directories (dir.file ("pics"));
    // Five bytes, which is where "(5 bytes)" in the expected headers comes from; they need not be
    // a real PNG.
    image_file = dir.write ("pics/a.png", "12345");
  }

  // Saves the thumbnail of image_file from a preview of 2 × 1 RGBA pixels.
  gboolean save (VeskImage *image)
  {
    TempBuf *preview = preview_of (2, 1, 4, { 255, 255, 255, 255, 0, 0, 0, 255 });
    gboolean ok = file_save_thumbnail (image, image_file.c_str (), preview);
    temp_buf_free (preview);
    return ok;
  }

  vesk_test::TempDir dir;
  std::string image_file;
};

TEST (ThumbnailSize, SmallImagesKeepTheirSizeLargeOnesFitInto80By60)
{
  struct Case
  {
    int width, height, thumb_width, thumb_height;
  };
  const Case cases[] = {
    { 50, 40, 50, 40 },   { 80, 60, 80, 60 },   { 1000, 10, 80, 1 }, { 10, 1000, 1, 60 },
    { 160, 120, 80, 60 }, { 100, 100, 60, 60 }, { 81, 60, 80, 59 },  { 1, 1, 1, 1 },
    { 4000, 3000, 80, 60 },
  };
  for (const Case &c : cases)
    {
      int w = 0, h = 0;
      file_thumbnail_size (c.width, c.height, &w, &h);
      EXPECT_EQ (w, c.thumb_width) << c.width << "x" << c.height;
      EXPECT_EQ (h, c.thumb_height) << c.width << "x" << c.height;
    }
}

// The folder goes between the directory part and the file name, for relative and absolute paths
// alike. The caller frees the name.
TEST (ThumbnailName, IsTheSameNameInXvpicsBesideTheFile)
{
  char *name = file_thumbnail_name ("pics/a.png");
  EXPECT_STREQ (name, "pics/.xvpics/a.png");
  g_free (name);
  name = file_thumbnail_name ("/x/y/b.kel");
  EXPECT_STREQ (name, "/x/y/.xvpics/b.kel");
  g_free (name);
}

TEST (ThumbnailPacking, WhiteIsByte255AndEveryByteSurvivesUnpacking)
{
  EXPECT_EQ (file_thumbnail_pack (255, 255, 255), 255);
  EXPECT_EQ (file_thumbnail_pack (0, 0, 0), 0);
  guchar rgb[3];
  file_thumbnail_unpack (255, rgb);
  EXPECT_EQ (rgb[0], 255);
  EXPECT_EQ (rgb[1], 255);
  EXPECT_EQ (rgb[2], 255);
  // The counter is an int because a guchar would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; b++)
    {
      file_thumbnail_unpack (guchar (b), rgb);
      EXPECT_EQ (file_thumbnail_pack (rgb[0], rgb[1], rgb[2]), b);
    }
}

TEST (ThumbnailPacking, ErrorsAreCarriedAlongARowAndResetAtItsStart)
{
  // Two fully transparent pixels in each of two rows: the 64 grey of the
  // check packs to 2, 2, 1 (73) and leaves errors of -8, -8 and -21, so the
  // next pixel packs 56, 56, 43 to 1, 1, 0 (36); the second row starts
  // afresh.
  const std::vector<guchar> clear (2 * 2 * 4, 0);
  guchar out[4];
  file_thumbnail_encode_rgba (clear.data (), 2, 2, out);
  // 73 is 2 × 32 + 2 × 4 + 1: three bits of red, three of green, two of blue. Level 2 of 7 stands
  // for 72 and level 1 of 3 for 85, hence 64 - 72 = -8 and 64 - 85 = -21.
  EXPECT_EQ (out[0], 73);
  EXPECT_EQ (out[1], 36);
  EXPECT_EQ (out[2], 73);
  // This is the byte that shows the reset. With errors of 20, 20 and 43 carried over from the
  // first row, the third pixel would still pack to 73, but this one would give 73 as well instead
  // of 36.
  EXPECT_EQ (out[3], 36);

  // Grey 200: red and green pack to 6 and blue to 3 (219); the errors -18
  // and -55 make the next 182, 182, 145 pack to 5, 5, 2 (182).
  const std::vector<guchar> grey = { 200, 255, 200, 255 };
  file_thumbnail_encode_grey (grey.data (), 2, 1, out);
  EXPECT_EQ (out[0], 219);
  EXPECT_EQ (out[1], 182);
}

TEST (ThumbnailPacking, PixelsBelowHalfAlphaShowTheCheck)
{
  // At (4, 0) the check is 192; alpha 127 shows it, alpha 128 the colour.
  std::vector<guchar> row (5 * 4, 0);
  // Byte 19 is the alpha of the fifth pixel; the four before it stay transparent, on the dark part
  // of the check.
  row[4 * 4 + 3] = 127;
  guchar out[5];
  file_thumbnail_encode_rgba (row.data (), 5, 1, out);
  guchar rgb[3];
  file_thumbnail_unpack (out[4], rgb);
  // A bound rather than an exact value, since the errors of the four pixels before reach this one:
  // red arrives as 196 and packs to level 6, which unpacks to 218.
  EXPECT_GT (rgb[0], 150);

  row[4 * 4 + 3] = 128;
  file_thumbnail_encode_rgba (row.data (), 5, 1, out);
  file_thumbnail_unpack (out[4], rgb);
  EXPECT_LT (rgb[0], 40);
}

TEST (ThumbnailRgb, GreyIsRepeatedTransparentIsTheCheckOtherBuffersAreRefused)
{
  // Five pixels of grey and alpha. The last has grey 20 but alpha 0, so its grey must not show; it
  // lands on the light part of the check, which starts at x = 4.
  TempBuf *grey = preview_of (5, 1, 2, { 10, 255, 0, 0, 0, 0, 0, 0, 20, 0 });
  int w = 0, h = 0;
  guchar *rgb = make_RGBbuf_from_tempbuf (grey, &w, &h);
  ASSERT_NE (rgb, nullptr);
  EXPECT_EQ (w, 5);
  EXPECT_EQ (h, 1);
  const std::vector<guchar> expected = { 10, 10, 10, 64, 64, 64, 64, 64, 64,
                                         64, 64, 64, 192, 192, 192 };
  EXPECT_EQ (std::vector<guchar> (rgb, rgb + 15), expected);
  g_free (rgb);
  temp_buf_free (grey);

  // Three bytes a pixel means no alpha; such a buffer is refused with a message and a null result.
  TempBuf *rgb_only = preview_of (1, 1, 3, { 1, 2, 3 });
  vesk_test::LogCapture log;
  EXPECT_EQ (make_RGBbuf_from_tempbuf (rgb_only, &w, &h), nullptr);
  EXPECT_TRUE (log.contains ("UNKNOWN TempBuf width in make_RGBbuf_from_tempbuf()"));
  temp_buf_free (rgb_only);
}

TEST_F (ThumbnailSave, WritesTheHeaderAndPixelsIntoANewXvpicsFolder)
{
  ASSERT_TRUE (save (image (100, 50, RGB)));
  const std::string thumb = dir.file ("pics/.xvpics/a.png");
  ASSERT_TRUE (fs::is_directory (dir.file ("pics/.xvpics")));
  // The information line has the size of the image, the size line that of the preview. The pixel
  // string needs its length given, as it ends in a zero byte.
  EXPECT_EQ (vesk_test::read_file (thumb),
             thumbnail_header ("100x50 RGB (5 bytes)", 2, 1) + std::string ("\xff\x00", 2));

  // Nothing else is left in the folder, and the file reads back.
  EXPECT_EQ (std::distance (fs::directory_iterator (dir.file ("pics/.xvpics")),
                            fs::directory_iterator ()),
             1);
  Loaded back = load (thumb);
  ASSERT_TRUE (back.ok);
  EXPECT_EQ (back.width, 2);
  EXPECT_EQ (back.height, 1);
  EXPECT_EQ (back.pixels, (std::vector<guchar>{ 255, 0 }));
  EXPECT_EQ (back.info, "100x50 RGB (5 bytes)");
}

TEST_F (ThumbnailSave, NamesTheTypeAndSaysByteForOneByte)
{
  // Replaces the five bytes by one, so the text must use the singular.
  dir.write ("pics/a.png", "1");
  TempBuf *grey = preview_of (1, 1, 2, { 255, 255 });
  ASSERT_TRUE (file_save_thumbnail (image (3, 4, GRAY), image_file.c_str (), grey));
  EXPECT_EQ (vesk_test::read_file (dir.file ("pics/.xvpics/a.png")),
             thumbnail_header ("3x4 Greyscale (1 byte)", 1, 1) + "\xff");
  temp_buf_free (grey);

  ASSERT_TRUE (save (image (7, 7, INDEXED)));
  EXPECT_EQ (vesk_test::read_file (dir.file ("pics/.xvpics/a.png")).substr (0, 36),
             "P7 332\n#IMGINFO:7x7 Indexed (1 byte)");
}

TEST_F (ThumbnailSave, APreviewOfTheWrongFormatLeavesTheHeaderOnly)
{
  TempBuf *grey = preview_of (1, 1, 2, { 255, 255 });
  vesk_test::LogCapture log;
  // The preview has two bytes a pixel, where the RGB saves above use four. The call still answers
  // TRUE, and the file stops after the size line.
  ASSERT_TRUE (file_save_thumbnail (image (3, 4, RGB), image_file.c_str (), grey));
  EXPECT_TRUE (log.contains ("UNKNOWN VIMAGE TYPE IN THUMBNAIL SAVE"));
  EXPECT_EQ (vesk_test::read_file (dir.file ("pics/.xvpics/a.png")),
             thumbnail_header ("3x4 RGB (5 bytes)", 1, 1));
  temp_buf_free (grey);
}

TEST_F (ThumbnailSave, NothingIsWrittenForAMissingImageFile)
{
  image_file = dir.file ("pics/missing.png");
  EXPECT_FALSE (save (image ()));
  EXPECT_FALSE (fs::exists (dir.file ("pics/.xvpics")));
}

TEST_F (ThumbnailSave, APlantedLinkIsReplacedNotFollowed)
{
  const std::string victim = dir.write ("victim", "precious");
  fs::create_directories (dir.file ("pics/.xvpics"));
  fs::create_symlink (victim, dir.file ("pics/.xvpics/a.png"));

  ASSERT_TRUE (save (image ()));
  EXPECT_EQ (vesk_test::read_file (victim), "precious");
  // is_symlink looks at the name itself, not at what it points to, so the link must be gone.
  EXPECT_FALSE (fs::is_symlink (dir.file ("pics/.xvpics/a.png")));
  EXPECT_TRUE (load (dir.file ("pics/.xvpics/a.png")).ok);
}

TEST_F (ThumbnailSave, ALinkedXvpicsFolderIsNotWrittenInto)
{
  fs::create_directories (dir.file ("elsewhere"));
  fs::create_directory_symlink (dir.file ("elsewhere"), dir.file ("pics/.xvpics"));

  // Unlike a link in place of the thumbnail, a link in place of the folder is not replaced: the
  // save fails and the target stays empty.
  EXPECT_FALSE (save (image ()));
  EXPECT_TRUE (fs::is_empty (dir.file ("elsewhere")));
}

TEST_F (ThumbnailSave, TheThumbnailOfAPrivateFileIsPrivate)
{
  ASSERT_EQ (chmod (image_file.c_str (), 0600), 0);
  ASSERT_TRUE (save (image ()));
  struct stat st;
  ASSERT_EQ (stat (dir.file ("pics/.xvpics/a.png").c_str (), &st), 0);
  EXPECT_EQ (st.st_mode & 0777, 0600u);
}

TEST_F (ThumbnailSave, TheCompositePreviewHasTheThumbnailSize)
{
  VeskImage *wide = image (1000, 10, RGB);
  add_layer (wide, 1000, 10, RGBA_IMAGE, "wide", { 255, 0, 0, 255 });
  TempBuf *preview = file_make_thumbnail_preview (wide);
  ASSERT_NE (preview, nullptr);
  EXPECT_EQ (preview->width, 80);
  EXPECT_EQ (preview->height, 1);
  EXPECT_EQ (preview->bytes, 4);
  ASSERT_TRUE (file_save_thumbnail (wide, image_file.c_str (), preview));
  Loaded back = load (dir.file ("pics/.xvpics/a.png"));
  ASSERT_TRUE (back.ok);
  // Pure red falls on an exact level in each channel, so no error builds up and all 80 bytes are 7
  // × 32 = 224.
  EXPECT_EQ (back.pixels, std::vector<guchar> (80, file_thumbnail_pack (255, 0, 0)));
}

TEST (ThumbnailLoad, DamagedFilesAreRefusedWithTheirWarning)
{
  const std::string pixels4 (4, '\x1c');
  struct Case
  {
    const char *name;
    std::string bytes;
    const char *warning;  // none: refused silently
  };
  // The sizes 81 × 60 and 80 × 61 are one past the limit, the 20-digit width exceeds 64 bits and
  // must not wrap into the range, and "cut pixels" has 3 bytes where 2 × 2 needs 4.
  const Case cases[] = {
    { "other magic", "P6 332\n2 2 255\n" + pixels4, "Thumbnail doesn't have the 'P7 332' header." },
    { "short magic", "P7 3", "Thumbnail doesn't have the 'P7 332' header." },
    { "no size line", "P7 332\n#IMGINFO:x\n#END_OF_COMMENTS\n", nullptr },
    { "funky depth", "P7 332\n2 2 15\n" + pixels4, "Thumbnail is of funky depth." },
    { "too wide", "P7 332\n81 60 255\n", "Thumbnail size bad.  Corrupted?" },
    { "too high", "P7 332\n80 61 255\n", "Thumbnail size bad.  Corrupted?" },
    { "no height", "P7 332\n2 0 255\n", "Thumbnail size bad.  Corrupted?" },
    { "negative", "P7 332\n-2 2 255\n", "Thumbnail size bad.  Corrupted?" },
    { "huge number", "P7 332\n99999999999999999999 2 255\n", "Thumbnail size bad.  Corrupted?" },
    { "no numbers", "P7 332\nabc\n", "Thumbnail size bad.  Corrupted?" },
    { "cut pixels", "P7 332\n2 2 255\n\x01\x02\x03", "Thumbnail size bad.  Corrupted?" },
  };
  vesk_test::TempDir dir;
  for (const Case &c : cases)
    {
      vesk_test::LogCapture log;
      Loaded got = load (dir.write ("t", c.bytes));
      EXPECT_FALSE (got.ok) << c.name;
      if (c.warning)
        EXPECT_TRUE (log.contains (c.warning)) << c.name;
      else
        EXPECT_TRUE (log.messages ().empty ()) << c.name;
    }
}

TEST (ThumbnailLoad, CommentsAndTheLastInformationLine)
{
  vesk_test::TempDir dir;
  // A comment longer than a header line stays one comment; a later
  // "#IMGINFO:" replaces an earlier one, an empty one does not.
  const std::string bytes = "P7 332\n#IMGINFO:first\n#" + std::string (500, '9')
                            + "\n#IMGINFO:second one\n#IMGINFO:\n#END_OF_COMMENTS\n2 1 255\n"
                            + std::string ("\x07\xe0", 2) + "extra";
  // The long comment is all nines, so a part of it read as a line of its own would look like a
  // number.
  Loaded got = load (dir.write ("t", bytes));
  ASSERT_TRUE (got.ok);
  EXPECT_EQ (got.width, 2);
  EXPECT_EQ (got.height, 1);
  EXPECT_EQ (got.pixels, (std::vector<guchar>{ 0x07, 0xe0 }));
  EXPECT_EQ (got.info, "second one");

  Loaded bare = load (dir.write ("u", "P7 332\n1 1 255\n\x01"));
  ASSERT_TRUE (bare.ok);
  EXPECT_FALSE (bare.has_info);
}

TEST (ThumbnailLoad, MissingFilesAndPipesGiveNothingAtOnce)
{
  vesk_test::TempDir dir;
  EXPECT_FALSE (load (dir.file ("none")).ok);
  ASSERT_EQ (mkfifo (dir.file ("pipe").c_str (), 0600), 0);
  // Opening a pipe that nobody writes to normally blocks, so a loader that simply opened it would
  // hang the test here.
  EXPECT_FALSE (load (dir.file ("pipe")).ok);
  EXPECT_FALSE (load (dir.path ()).ok);
}

} // namespace
