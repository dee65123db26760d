// Display filters: the registry, attachments per display, and the gamma
// filter with its parasite.

#include "display/color_display.h"
#include "display/gamma_display.h"
#include "display/vdisplay.h"
#include "model/parasite.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace {

// Holds one counter for each callback the tests follow, so they can check how often the registry
// made each call.
struct Counts
{
  int init = 0, created = 0, destroyed = 0, finalized = 0;
};
Counts counts;

void count_init () { counts.init++; }
// The running number serves as the filter's instance pointer. It starts at 1, so it is not null,
// and it tells the attachments apart.
gpointer count_new (int) { return GINT_TO_POINTER (++counts.created); }
// Does nothing, but has to exist: a method table without convert is refused.
void count_convert (gpointer, guchar *, int, int, int) {}
void count_destroy (gpointer) { counts.destroyed++; }
void count_finalize () { counts.finalized++; }

const ColorDisplayMethods counting = {
  count_init, count_new, count_convert, count_destroy, count_finalize, nullptr, nullptr, nullptr,
};

// The displays are zeroed records without a window, enough for the list of filters. Unregistering
// in TearDown also ends attachments a test left, so the registry keeps no pointer to a_ or b_.
class ColorDisplayTest : public ::testing::Test
{
protected:
  void SetUp () override { counts = Counts (); }
  void TearDown () override { vesk_color_display_unregister ("Counting"); }
  VDisplay a_ = {}, b_ = {};
};

std::set<std::string>
names ()
{
  std::set<std::string> out;
  // The callback is a plain function pointer, so the lambda captures nothing and gets the set
  // through the data pointer.
  color_display_foreach ([] (const char *name, gpointer data) {
    static_cast<std::set<std::string> *> (data)->insert (name);
  }, &out);
  return out;
}

TEST_F (ColorDisplayTest, RegistersEachNameOnceAndNeedsConvert)
{
  EXPECT_TRUE (vesk_color_display_register ("Counting", &counting));
  EXPECT_FALSE (vesk_color_display_register ("Counting", &counting));
  ColorDisplayMethods no_convert = counting;
  no_convert.convert = nullptr;
  EXPECT_FALSE (vesk_color_display_register ("Other", &no_convert));
  EXPECT_EQ (names ().count ("Counting"), 1u);
  EXPECT_EQ (names ().count ("Other"), 0u);
}

TEST_F (ColorDisplayTest, AttachmentsInitOnceAndFinalizeAfterTheLast)
{
  vesk_color_display_register ("Counting", &counting);
  vdisplay_color_attach (&a_, "Counting");
  vdisplay_color_attach (&a_, "Counting");
  vdisplay_color_attach (&b_, "Counting");
  // Three attachments on two displays share one init, but each gets an instance of its own.
  EXPECT_EQ (counts.init, 1);
  EXPECT_EQ (counts.created, 3);
  ASSERT_EQ (g_list_length (a_.color_filters), 2u);

  // By name the first attachment goes.
  vdisplay_color_detach (&a_, "Counting");
  ASSERT_EQ (g_list_length (a_.color_filters), 1u);
  // Instance 1 was attached first and is gone, so 2 is left.
  EXPECT_EQ (static_cast<ColorDisplayNode *> (a_.color_filters->data)->cd_ID,
             GINT_TO_POINTER (2));
  vdisplay_color_detach (&a_, "Nothing");
  vdisplay_color_detach_all (&a_);
  EXPECT_EQ (a_.color_filters, nullptr);
  // The attachment on b_ still uses the filter; finalize has to wait until that one is detached
  // too.
  EXPECT_EQ (counts.finalized, 0);
  vdisplay_color_detach_all (&b_);
  EXPECT_EQ (counts.destroyed, 3);
  EXPECT_EQ (counts.finalized, 1);
}

TEST_F (ColorDisplayTest, UnregisteringEndsEveryAttachmentWithoutFinalize)
{
  vesk_color_display_register ("Counting", &counting);
  vdisplay_color_attach (&a_, "Counting");
  vdisplay_color_attach (&b_, "Counting");
  EXPECT_TRUE (vesk_color_display_unregister ("Counting"));
  EXPECT_EQ (counts.destroyed, 2);
  EXPECT_EQ (counts.finalized, 0);
  EXPECT_EQ (a_.color_filters, nullptr);
  EXPECT_EQ (b_.color_filters, nullptr);
  // Unregistering a name that is already gone also succeeds, so TearDown may repeat it after this
  // test.
  EXPECT_TRUE (vesk_color_display_unregister ("Counting"));
}

TEST_F (ColorDisplayTest, AttachingAnUnknownFilterWarns)
{
  // The capture must stand before the call that logs the warning.
  vesk_test::LogCapture log;
  vdisplay_color_attach (&a_, "Nothing");
  EXPECT_TRUE (log.contains ("Tried to attach a nonexistant color display"));
  EXPECT_EQ (a_.color_filters, nullptr);
}

TEST (GammaDisplay, TheTableFollowsTheGamma)
{
  auto *gamma = static_cast<GammaDisplay *> (gamma_new (0));
  // A new filter starts as the identity.
  EXPECT_EQ (gamma->lookup[77], 77);
  gamma->gamma = 2.0;
  // Setting the field alone leaves the old table in use; it has to be rebuilt before converting.
  gamma_create_lut (gamma);
  EXPECT_EQ (gamma->lookup[0], 0);
  // 255 x (64 / 255)^(1 / 2) is about 127.75, and the fraction is cut off, not rounded.
  EXPECT_EQ (gamma->lookup[64], 127);
  EXPECT_EQ (gamma->lookup[255], 255);

  guchar buf[6] = { 0, 64, 255, 64, 0, 64 };
  // Two pixels in one row of three bytes each; every byte goes through the table.
  gamma_convert (gamma, buf, 2, 1, 3);
  const guchar expected[6] = { 0, 127, 255, 127, 0, 127 };
  EXPECT_EQ (std::memcmp (buf, expected, 6), 0);
  gamma_destroy (gamma);
}

// Builds a parasite by hand, so that loading is tested apart from gamma_save. The lowest byte is
// written last, which gives big-endian order on any host. The buffer is longer than a double so
// that a size of 9 still reads inside it.
Parasite *
gamma_parasite (double value, guint32 size = 8)
{
  guint64 bits;
  std::memcpy (&bits, &value, 8);
  guchar bytes[16] = {};
  for (int i = 7; i >= 0; i--, bits >>= 8)
    bytes[i] = guchar (bits & 0xff);
  return parasite_new ("Display/Gamma", PARASITE_PERSISTENT, size, bytes);
}

TEST (GammaDisplay, TheParasiteHoldsABigEndianDouble)
{
  auto *gamma = static_cast<GammaDisplay *> (gamma_new (0));
  gamma->gamma = 2.2;
  Parasite *saved = gamma_save (gamma);
  ASSERT_EQ (parasite_data_size (saved), 8u);
  EXPECT_STREQ (parasite_name (saved), "Display/Gamma");
  EXPECT_EQ (parasite_flags (saved), 1u);
  // The IEEE 754 bytes of 2.2, highest first.
  const guchar bytes_22[8] = { 0x40, 0x01, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a };
  EXPECT_EQ (std::memcmp (parasite_data (saved), bytes_22, 8), 0);

  auto *other = static_cast<GammaDisplay *> (gamma_new (0));
  gamma_load (other, saved);
  // An exact comparison is right here, as all 64 bits are stored.
  EXPECT_EQ (other->gamma, 2.2);
  EXPECT_EQ (other->lookup[64], 136);   // the table is rebuilt: 255 (64 / 255)^(1 / 2.2)
  parasite_free (saved);

  // 0 reads as 1: the identity.
  Parasite *zero = gamma_parasite (0.0);
  gamma_load (other, zero);
  parasite_free (zero);
  EXPECT_EQ (other->gamma, 1.0);
  EXPECT_EQ (other->lookup[64], 64);

  // What the dialog could never give, and short or long data, change nothing.
  const double bad[] = { -1.0, 0.001, 11.0, std::numeric_limits<double>::infinity (),
                         std::numeric_limits<double>::quiet_NaN () };
  // The gamma is 1.0 from the step before, so an accepted value would show.
  for (double value : bad)
    {
      Parasite *p = gamma_parasite (value);
      gamma_load (other, p);
      parasite_free (p);
      EXPECT_EQ (other->gamma, 1.0) << value;
    }
  for (guint32 size : { 0u, 7u, 9u })
    {
      // 3.0 is a gamma in the accepted range, so only the wrong size can be the reason for
      // refusing it.
      Parasite *p = gamma_parasite (3.0, size);
      gamma_load (other, p);
      parasite_free (p);
      EXPECT_EQ (other->gamma, 1.0) << size;
    }
  gamma_destroy (gamma);
  gamma_destroy (other);
}

TEST (GammaDisplay, RegistersAsGammaOnce)
{
  gamma_display_register ();
  gamma_display_register ();
  EXPECT_EQ (names ().count ("Gamma"), 1u);
  // The registry outlives the test, so the filter is taken out again.
  EXPECT_TRUE (vesk_color_display_unregister ("Gamma"));
}

} // namespace
