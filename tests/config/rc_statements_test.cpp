// The device statement and its key texts.

#include "dialogs/devices.h"
#include "rc_test_support.h"

#include <gtest/gtest.h>

namespace {

// Parses device statements from text and looks at the DeviceInfo records they leave, found by
// name; key texts are also given straight to parse_device_accelerator. The device list outlives a
// parse, so the fixture frees it after each test, or a record from one test would be found by the
// next. The accelerator test fills a local DeviceKey and needs no fixture.
struct DeviceStatements : testing::Test
{
  void TearDown () override { devices_info_free (); }
};

} // namespace

TEST_F (DeviceStatements, EverySubStatementIsKept)
{
  auto r = rc_test::parse_text (
    "(device \"pen\"\n"
    "        (mode window)\n"
    "        (axes 4 x y pressure ytilt)\n"
    "        (keys 3 \"<control><shift>a\" \"\" \"<alt>\\0\")\n"
    "        (brush \"Circle (11)\")\n"
    "        (pattern \"Pine\")\n"
    "        (tool \"Path\")\n"
    "        (foreground 300 -1 7))\n"
    "(device \"core\")\n");
  ASSERT_TRUE (r.ok) << r.output;

  DeviceInfo *pen = devices_info_get_by_name ("pen");
  ASSERT_NE (pen, nullptr);
  // The device is known from the file alone, so it is not present, yet its values count as
  // initialised.
  EXPECT_FALSE (pen->is_present);
  EXPECT_TRUE (pen->is_init);
  EXPECT_EQ (pen->mode, 2);
  ASSERT_EQ (pen->num_axes, 4);
  EXPECT_EQ (pen->axes[2], 3);
  EXPECT_EQ (pen->axes[3], 5);
  ASSERT_EQ (pen->num_keys, 3);
  EXPECT_EQ (pen->keys[0].keyval, 'a');
  // The modifier bits add up: <control> is 4 and <shift> is 1.
  EXPECT_EQ (pen->keys[0].modifiers, 5);
  EXPECT_EQ (pen->keys[1].keyval, 0);
  EXPECT_EQ (pen->keys[2].modifiers, 8);
  EXPECT_STREQ (pen->brush_name, "Circle (11)");
  EXPECT_STREQ (pen->pattern_name, "Pine");
  EXPECT_EQ (pen->tool, 29);
  // Colour components keep their low byte: 300 - 256 = 44, and -1 becomes 255.
  EXPECT_EQ (pen->foreground[0], 44);
  EXPECT_EQ (pen->foreground[1], 255);
  EXPECT_EQ (pen->foreground[2], 7);

  // A name alone is a device without values.
  DeviceInfo *core = devices_info_get_by_name ("core");
  ASSERT_NE (core, nullptr);
  EXPECT_FALSE (core->is_init);
  EXPECT_EQ (core->num_axes, 0);
  // Absent devices still need identifiers that differ from each other.
  EXPECT_NE (core->device, pen->device);
}

TEST_F (DeviceStatements, AnAbsentDeviceIsNamedOnce)
{
  vesk_test::LogCapture log;
  auto r = rc_test::parse_text ("(device \"pad\" (tool \"Transform\"))\n"
                                "(device \"pad\" (tool \"Move\"))\n");
  // The repeated statement is logged but does not fail the parse.
  EXPECT_TRUE (r.ok);
  EXPECT_TRUE (log.contains ("devices_rc_update called multiple times for not present device"));
  EXPECT_EQ (devices_info_get_by_name ("pad")->tool, 9) << "the first of the rows of that name";
}

TEST_F (DeviceStatements, WrongValuesFailTheStatement)
{
  const char *statements[] = {
    "(device \"x\" (tool \"Levels\"))",      // not a toolbox tool
    "(device \"x\" (mode fullscreen))",
    "(device \"x\" (axes 2 x sideways))",
    "(device \"x\" (axes -1))",
    "(device \"x\" (axes 3 x y))",
    "(device \"x\" (keys 1 key))",
    "(device \"x\" (foreground 1 2))",
    "(device \"x\" (colour 1 2 3))",
    "(device \"x\" (brush \"b\")",
    "(device x)",
  };
  for (const char *statement : statements)
    {
      auto r = rc_test::parse_text (std::string (statement) + "\n");
      EXPECT_FALSE (r.ok) << statement;
      // A failed statement must leave no record, even if it breaks late: the brush case has a
      // valid name and brush and lacks only the last parenthesis.
      EXPECT_EQ (devices_info_get_by_name ("x"), nullptr) << statement;
    }
}

TEST (DeviceAccelerators, ModifierWordsThenOneCharacter)
{
  struct Case
  {
    const char *text;
    gint keyval, modifiers;
  } cases[] = {
    { "<control><shift>a", 'a', 5 }, { "<shift><alt>Z", 'Z', 9 }, { "q", 'q', 0 },
    { "", 0, 0 },                    { "<control>", 0, 4 },       { "\xe9", -23, 0 },
    { "<ctrl>a", '<', 0 },
  };
  // <shift><alt> gives 1 + 8 = 9. The byte 0xe9 is taken as a signed char, 233 - 256 = -23. <ctrl>
  // is no modifier word, so its "<" becomes the key.
  for (const Case &c : cases)
    {
      // -99 is expected in no case, so a field the parser leaves unset shows up.
      DeviceKey key = { -99, -99 };
      parse_device_accelerator (c.text, &key);
      EXPECT_EQ (key.keyval, c.keyval) << c.text;
      EXPECT_EQ (key.modifiers, c.modifiers) << c.text;
    }

  vesk_test::LogCapture log;
  DeviceKey key;
  parse_device_accelerator (nullptr, &key);
  parse_device_accelerator ("a", nullptr);
  EXPECT_TRUE (log.contains ("assertion `accelerator != NULL' failed"));
  EXPECT_TRUE (log.contains ("assertion `key != NULL' failed"));
}
