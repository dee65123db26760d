// The undo machinery: levels, groups, the dirty count, the redo history,
// events, names and the bytes charged, with probe records that log what
// is done to them.

#include "image_support.h"

#include "config/settings.h"
#include "model/undo.h"
#include "support/test_support.h"

#include <string>
#include <vector>

using namespace image_test;

namespace {

// What happened to the probes, in order: "pop <tag> <state>", "free <tag>
// <state>".
std::vector<std::string> probe_log;

// One probe hangs off the data pointer of one undo record. The tag tells records apart in the log,
// and result is the answer the record gives when popped: FALSE stands for a record that found
// nothing to do.
struct Probe
{
  std::string tag;
  gboolean result;
};

// State is 0 when undoing and 1 when redoing, so a step undone and redone logs "pop a 0" and then
// "pop a 1". The probe is only read here, because the record moves to the other stack and may be
// popped again.
gboolean probe_pop (VeskImage *, int state, int, void *data)
{
  auto *probe = static_cast<Probe *> (data);
  probe_log.push_back ("pop " + probe->tag + " " + std::to_string (state));
  return probe->result;
}

// State names the stack the record is dropped from: 0 for the undo stack, 1 for the redo stack.
// The log line has to be built before the delete, since it reads the tag.
void probe_free (int state, void *data)
{
  auto *probe = static_cast<Probe *> (data);
  probe_log.push_back ("free " + probe->tag + " " + std::to_string (state));
  delete probe;
}

class UndoTest : public UndoImageTest
{
protected:
  UndoTest () : UndoImageTest (10) {}

  void SetUp () override
  {
    // The log is shared by the tests in this file, so entries left by an earlier one would upset
    // the exact comparisons. It is emptied after the base set-up, which drops anything logged up
    // to that point.
    UndoImageTest::SetUp ();
    probe_log.clear ();
  }

  // A record of `size` bytes that answers `result` when popped.
  static bool push (VeskImage *image, const std::string &tag, gboolean result = TRUE,
                    int size = 100, int type = PAINT_UNDO)
  {
    // No record comes back when undo is off or the level limit is 0. Returning before the probe is
    // allocated means nothing leaks in that case. Otherwise the record owns the probe, and
    // free_func has to release it.
    Undo *undo = undo_push (image, size, type, TRUE);
    if (!undo)
      return false;
    undo->data = new Probe{ tag, result };
    undo->pop_func = probe_pop;
    undo->free_func = probe_free;
    return true;
  }

  // The events of the image's "undo_event" signal.
  static std::vector<int> *events_of (VeskImage *image)
  {
    // The signal connection owns this vector: GLib runs the destroy function when the handler goes
    // away, at the latest with the image. Tests must not delete the result or read it after the
    // image is gone. Only events sent after this call are collected.
    auto *events = new std::vector<int>;
    g_signal_connect_data (
      image, "undo_event",
      G_CALLBACK (+[] (VeskImage *, int code, gpointer d) {
        static_cast<std::vector<int> *> (d)->push_back (code);
      }),
      events,
      +[] (gpointer d, GClosure *) { delete static_cast<std::vector<int> *> (d); },
      GConnectFlags (0));
    return events;
  }

  // Gives the names from the top of the chosen stack down, so the first entry is the next step to
  // undo or redo.
  static std::vector<std::string> names (VeskImage *image, bool redo)
  {
    std::vector<std::string> out;
    UndoMapFunc collect = +[] (const char *name, void *d) -> gboolean {
      static_cast<std::vector<std::string> *> (d)->push_back (name);
      // FALSE keeps the walk going, TRUE would end it after this name.
      return FALSE;
    };
    if (redo)
      undo_map_over_redo_stack (image, collect, &out);
    else
      undo_map_over_undo_stack (image, collect, &out);
    return out;
  }
};

TEST_F (UndoTest, TypeNames)
{
  struct Case
  {
    int type;
    const char *name;
  };
  for (Case c : { Case{ 0, "<<invalid>>" }, Case{ 1, "image" }, Case{ 3, "mask" },
                  Case{ 15, "vimage" }, Case{ 18, "guide" }, Case{ 19, "" },
                  Case{ 20, "float selection" }, Case{ 27, "apply layer mask" },
                  Case{ 34, "quickmask" }, Case{ 35, "" }, Case{ 99, "" }, Case{ 100, "misc" },
                  Case{ -1, "" } })
    EXPECT_STREQ (undo_type_to_name (c.type), c.name) << c.type;
}

TEST_F (UndoTest, LevelsKeepTheNewestStepsAndAGroupCountsOnce)
{
  levels_of_undo = 3;
  VeskImage *img = image ();
  std::vector<int> *events = events_of (img);

  for (const char *tag : { "a", "b", "c", "d", "e" })
    ASSERT_TRUE (push (img, tag));
  EXPECT_EQ (img->undo_levels, 3);
  // Code 0 is a new step and 1 an expired one. With three levels, a, b and c give 0, 0, 0, then d
  // and e each push out the oldest step first and give 1, 0.
  EXPECT_EQ (*events, (std::vector<int>{ 0, 0, 0, 1, 0, 1, 0 }));
  EXPECT_EQ (probe_log, (std::vector<std::string>{ "free a 0", "free b 0" }));

  // Ten records in a group are one level; the group expires as a whole.
  probe_log.clear ();
  ASSERT_TRUE (undo_push_group_start (img, EDIT_PASTE_UNDO));
  for (int i = 0; i < 10; i++)
    ASSERT_TRUE (push (img, "g" + std::to_string (i)));
  ASSERT_TRUE (undo_push_group_end (img));
  EXPECT_EQ (img->undo_levels, 3);
  // The group is the fourth step beside c, d and e, so c goes and the count stays at 3. The ten
  // records inside cost no further level.
  EXPECT_EQ (probe_log, (std::vector<std::string>{ "free c 0" }));
  EXPECT_EQ (names (img, false), (std::vector<std::string>{ "paste", "paint", "paint" }));

  probe_log.clear ();
  ASSERT_TRUE (push (img, "f"));
  ASSERT_TRUE (push (img, "h"));
  EXPECT_EQ (probe_log, (std::vector<std::string>{ "free d 0", "free e 0" }));
  probe_log.clear ();
  ASSERT_TRUE (push (img, "i"));
  // An assertion, as front and back on an empty log would be undefined. The third push after the
  // group makes it the oldest step, and all ten of its records go at once, newest first.
  ASSERT_EQ (probe_log.size (), 10u);
  EXPECT_EQ (probe_log.front (), "free g9 0");
  EXPECT_EQ (probe_log.back (), "free g0 0");
  EXPECT_EQ (img->undo_levels, 3);
}

TEST_F (UndoTest, NestedGroupsAreOneStepBothWays)
{
  VeskImage *img = image ();
  std::vector<int> *events = events_of (img);

  ASSERT_TRUE (undo_push_group_start (img, EDIT_PASTE_UNDO));
  ASSERT_TRUE (undo_push_group_start (img, LAYER_MERGE_UNDO));
  ASSERT_TRUE (push (img, "a"));
  ASSERT_TRUE (undo_push_group_end (img));
  ASSERT_TRUE (push (img, "b"));
  EXPECT_EQ (undo_get_undo_name (img), nullptr);   // nothing is named while a group is open
  ASSERT_TRUE (undo_push_group_end (img));

  // One pair of marks around the records, which took the outer group's type.
  ASSERT_EQ (g_slist_length (img->undo_stack), 4u);
  EXPECT_EQ (img->undo_stack->data, nullptr);
  EXPECT_EQ (g_slist_last (img->undo_stack)->data, nullptr);
  // The record was pushed as PAINT_UNDO, so its type was overwritten on the way in. The inner
  // group's LAYER_MERGE_UNDO leaves no trace.
  EXPECT_EQ (static_cast<Undo *> (img->undo_stack->next->data)->type, EDIT_PASTE_UNDO);
  EXPECT_EQ (*events, (std::vector<int>{ 0 }));
  EXPECT_EQ (img->undo_levels, 1);
  EXPECT_EQ (img->group_count, 0);
  EXPECT_STREQ (undo_get_undo_name (img), "paste");

  ASSERT_TRUE (undo_pop (img));
  // Undo runs the records newest first and redo oldest first, so each change is reversed or
  // repeated on the state it was made in.
  EXPECT_EQ (probe_log, (std::vector<std::string>{ "pop b 0", "pop a 0" }));
  EXPECT_EQ (img->undo_stack, nullptr);
  EXPECT_EQ (img->undo_levels, 0);
  EXPECT_STREQ (undo_get_redo_name (img), "paste");

  probe_log.clear ();
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (probe_log, (std::vector<std::string>{ "pop a 1", "pop b 1" }));
  EXPECT_EQ (img->undo_levels, 1);
  // The whole nest sends a single event each time: 0 when recorded, 2 when undone, 3 when redone.
  EXPECT_EQ (*events, (std::vector<int>{ 0, 2, 3 }));
  EXPECT_FALSE (undo_redo (img));   // nothing left to redo
}

TEST_F (UndoTest, RefusalsWhileAGroupIsOpenAndForTypeZero)
{
  VeskImage *img = image ();
  ASSERT_TRUE (push (img, "a"));
  {
    vesk_test::LogCapture log;
    EXPECT_FALSE (undo_push_group_start (img, 0));
    EXPECT_TRUE (log.contains ("assertion `type != 0' failed"));
  }
  EXPECT_EQ (img->group_count, 0);

  ASSERT_TRUE (undo_push_group_start (img, MISC_UNDO));
  {
    vesk_test::LogCapture log;
    EXPECT_FALSE (undo_pop (img));
    EXPECT_FALSE (undo_redo (img));
    EXPECT_TRUE (log.contains ("(undo_pop): assertion `vimage->pushing_undo_group == 0' failed"));
    EXPECT_TRUE (log.contains ("(undo_redo): assertion `vimage->pushing_undo_group == 0' failed"));
  }
  // Both calls were refused before touching the stack, so "a" has not been popped.
  EXPECT_TRUE (probe_log.empty ());
  ASSERT_TRUE (undo_push_group_end (img));

  // An end without a start changes nothing.
  EXPECT_FALSE (undo_push_group_end (img));
  EXPECT_EQ (img->group_count, 0);
  EXPECT_TRUE (undo_pop (img));   // the empty group and "a" below it
}

TEST_F (UndoTest, DirtyCountAndTheUnreachableCleanState)
{
  // Saved after two steps, both undone: a new step puts the saved state
  // out of reach.
  VeskImage *img = image ();
  ASSERT_TRUE (push (img, "a"));
  ASSERT_TRUE (push (img, "b"));
  vesk_image_clean_all (img);
  ASSERT_TRUE (undo_pop (img));
  ASSERT_TRUE (undo_pop (img));
  // Cleaning sets the count to 0 and each undo takes one off. A negative count means the saved
  // state lies that many steps ahead, in the redo history.
  EXPECT_EQ (img->dirty, -2);
  ASSERT_TRUE (push (img, "c"));
  // Plain counting would give -1, but the push has dropped the redo steps that led back to the
  // saved state. The large count keeps later undos from bringing it to 0.
  EXPECT_EQ (img->dirty, 10000);
  EXPECT_EQ (img->redo_stack, nullptr);

  // One step before the saved state, the new step alone would count the
  // image clean again.
  VeskImage *near = image ();
  ASSERT_TRUE (push (near, "a"));
  ASSERT_TRUE (push (near, "b"));
  vesk_image_clean_all (near);
  ASSERT_TRUE (undo_pop (near));
  ASSERT_TRUE (undo_pop (near));
  ASSERT_TRUE (undo_redo (near));
  EXPECT_EQ (near->dirty, -1);
  // Here -1 plus 1 would be 0, although the image now holds a and c while a and b were saved.
  ASSERT_TRUE (push (near, "c"));
  EXPECT_EQ (near->dirty, 10000);

  // Emptying the history does the same to a negative count.
  VeskImage *freed = image ();
  ASSERT_TRUE (push (freed, "a"));
  vesk_image_clean_all (freed);
  ASSERT_TRUE (undo_pop (freed));
  EXPECT_EQ (freed->dirty, -1);
  undo_free (freed);
  EXPECT_EQ (freed->dirty, 10000);
}

TEST_F (UndoTest, PushDiscardsTheRedoHistoryWithItsFreeFunctions)
{
  VeskImage *img = image ();
  ASSERT_TRUE (push (img, "a"));
  ASSERT_TRUE (undo_push_group_start (img, PAINT_CORE_UNDO));
  ASSERT_TRUE (push (img, "b1"));
  ASSERT_TRUE (push (img, "b2"));
  ASSERT_TRUE (undo_push_group_end (img));
  ASSERT_TRUE (undo_pop (img));
  ASSERT_TRUE (undo_pop (img));
  probe_log.clear ();

  // Opening a group discards it as a push does.
  ASSERT_TRUE (undo_push_group_start (img, MISC_UNDO));
  // The group was undone first, so "a" lies on top of the redo stack and is freed first. Within
  // the group b1 comes before b2, the order a redo would have taken.
  EXPECT_EQ (probe_log, (std::vector<std::string>{ "free a 1", "free b1 1", "free b2 1" }));
  EXPECT_EQ (img->redo_stack, nullptr);
  ASSERT_TRUE (undo_push_group_end (img));
}

TEST_F (UndoTest, EventsInOrder)
{
  levels_of_undo = 2;
  VeskImage *img = image ();
  std::vector<int> *events = events_of (img);

  push (img, "a");
  push (img, "b");
  push (img, "c");                          // a expires first
  undo_push_group_start (img, MISC_UNDO);   // b expires
  push (img, "d");
  undo_push_group_end (img);
  undo_pop (img);
  undo_redo (img);
  undo_free (img);
  // By step: a 0, b 0, c 1 and 0, the group 1 and 0 with nothing extra for d inside it, then undo
  // 2, redo 3 and free 4.
  EXPECT_EQ (*events, (std::vector<int>{ 0, 0, 1, 0, 1, 0, 2, 3, 4 }));
  EXPECT_EQ (img->undo_bytes, 0);
  EXPECT_EQ (img->undo_levels, 0);
}

TEST_F (UndoTest, FailingPopsPassToTheNextStep)
{
  VeskImage *img = image ();
  ASSERT_TRUE (push (img, "a"));
  ASSERT_TRUE (push (img, "gone", FALSE));
  ASSERT_TRUE (undo_pop (img));
  // A record that answers FALSE does not use up the user's undo. The same call goes on to "a", and
  // both leave the undo stack, so the next undo finds it empty.
  EXPECT_EQ (probe_log, (std::vector<std::string>{ "pop gone 0", "pop a 0" }));
  EXPECT_EQ (img->undo_levels, 0);
  EXPECT_FALSE (undo_pop (img));

  // An empty group on top of a step has no name, and one undo takes both.
  undo_free (img);
  // Freeing the history also frees the two records on the redo stack, which logs lines that do not
  // belong to the next check.
  probe_log.clear ();
  ASSERT_TRUE (push (img, "paint"));
  ASSERT_TRUE (undo_push_group_start (img, MISC_UNDO));
  ASSERT_TRUE (undo_push_group_end (img));
  std::vector<int> *events = events_of (img);
  {
    vesk_test::LogCapture log;
    EXPECT_EQ (undo_get_undo_name (img), nullptr);
    EXPECT_TRUE (log.contains ("(undo_get_topitem_name): assertion `undo != NULL' failed"));
  }
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (probe_log, (std::vector<std::string>{ "pop paint 0" }));
  EXPECT_EQ (*events, (std::vector<int>{ 2 }));
  // The two marks of the empty group and the record "paint". Although two steps moved, only one
  // event was sent.
  EXPECT_EQ (g_slist_length (img->redo_stack), 3u);
}

TEST_F (UndoTest, OneRecordThatDidItsWorkMakesAGroupAStep)
{
  VeskImage *img = image ();
  ASSERT_TRUE (push (img, "below"));
  ASSERT_TRUE (undo_push_group_start (img, FS_ANCHOR_UNDO));
  ASSERT_TRUE (push (img, "gone", FALSE));   // popped last when undoing
  ASSERT_TRUE (push (img, "done"));
  ASSERT_TRUE (undo_push_group_end (img));

  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (probe_log, (std::vector<std::string>{ "pop done 0", "pop gone 0" }));
  // The group counts as done if any record in it succeeded, not just the last one popped. If
  // "gone" decided, the undo would run on into "below" and leave 0 levels.
  EXPECT_EQ (img->undo_levels, 1);
}

TEST_F (UndoTest, NamesOfTheStacks)
{
  VeskImage *img = image ();
  EXPECT_EQ (undo_get_undo_name (img), nullptr);
  EXPECT_EQ (undo_get_redo_name (img), nullptr);

  push (img, "a", TRUE, 0, IMAGE_UNDO);
  undo_push_group_start (img, EDIT_CUT_UNDO);
  push (img, "b", TRUE, 0, MASK_UNDO);
  push (img, "c", TRUE, 0, LAYER_UNDO);
  undo_push_group_end (img);
  push (img, "d", TRUE, 0, CHANNEL_UNDO);
  EXPECT_EQ (names (img, false), (std::vector<std::string>{ "channel", "cut", "image" }));

  // The walk stops where the function says so.
  std::vector<std::string> first;
  undo_map_over_undo_stack (
    img,
    +[] (const char *name, void *d) -> gboolean {
      static_cast<std::vector<std::string> *> (d)->push_back (name);
      return TRUE;
    },
    &first);
  EXPECT_EQ (first, (std::vector<std::string>{ "channel" }));

  undo_pop (img);
  undo_pop (img);
  EXPECT_STREQ (undo_get_undo_name (img), "image");
  EXPECT_STREQ (undo_get_redo_name (img), "cut");
  // The channel step was undone first and so lies beneath the cut group. The redo walk lists steps
  // in the order they would be redone.
  EXPECT_EQ (names (img, true), (std::vector<std::string>{ "cut", "channel" }));
}

TEST_F (UndoTest, NothingIsRecordedWithUndoOffOrNoLevels)
{
  VeskImage *img = image ();
  // Gives the count a known start: it is 1 after a, 2 after b and 3 after c, though none of them
  // is recorded.
  img->dirty = 0;
  vesk_image_disable_undo (img);
  EXPECT_FALSE (push (img, "a"));
  EXPECT_EQ (img->dirty, 1);   // the change still counts
  EXPECT_FALSE (undo_push_group_start (img, MISC_UNDO));
  EXPECT_FALSE (undo_push_group_end (img));
  EXPECT_EQ (img->group_count, 0);
  vesk_image_enable_undo (img);

  levels_of_undo = 0;
  EXPECT_FALSE (push (img, "b"));
  EXPECT_FALSE (undo_push_group_start (img, MISC_UNDO));
  EXPECT_FALSE (push (img, "c"));
  // With no levels the start answers FALSE but still opens the group, so it needs its end, which
  // answers TRUE. With undo disabled, above, both answer FALSE and nothing is opened.
  EXPECT_TRUE (undo_push_group_end (img));
  EXPECT_EQ (img->undo_stack, nullptr);
  EXPECT_EQ (img->group_count, 0);
  EXPECT_EQ (img->dirty, 3);
  EXPECT_TRUE (probe_log.empty ());
}

// A plug-in turning undo off and on inside a group cannot leave the image
// locked in it.
TEST_F (UndoTest, UndoSwitchedOffAndOnInsideAGroupKeepsTheHistoryUsable)
{
  struct Case
  {
    const char *what;
    void (*run) (VeskImage *);
  };
  const Case cases[] = {
    { "off before the start, on before the end",
      [] (VeskImage *img) {
        // The start is refused while undo is off, so the end arrives with no group open and must
        // not take the counters below 0.
        vesk_image_disable_undo (img);
        undo_push_group_start (img, MISC_UNDO);
        vesk_image_enable_undo (img);
        undo_push_group_end (img);
      } },
    { "off after the start, on after the end",
      [] (VeskImage *img) {
        // The group is really open here, and its end must close it even though undo is off by
        // then.
        undo_push_group_start (img, MISC_UNDO);
        vesk_image_disable_undo (img);
        undo_push_group_end (img);
        vesk_image_enable_undo (img);
      } },
    { "off and on between start and end",
      [] (VeskImage *img) {
        undo_push_group_start (img, MISC_UNDO);
        push (img, "x");
        vesk_image_disable_undo (img);
        vesk_image_enable_undo (img);
        push (img, "y");
        undo_push_group_end (img);
      } },
  };
  for (const Case &c : cases)
    {
      VeskImage *img = image ();
      c.run (img);
      EXPECT_EQ (img->group_count, 0) << c.what;
      // undo_pop and undo_redo refuse to run unless this is 0, so a value left over would block
      // the history for good.
      EXPECT_EQ (img->pushing_undo_group, 0) << c.what;
      ASSERT_TRUE (push (img, "after")) << c.what;
      // Declared after the push, so it covers the undo alone: a refused undo would log a failed
      // assertion.
      vesk_test::LogCapture log;
      EXPECT_TRUE (undo_pop (img)) << c.what;
      EXPECT_TRUE (log.messages ().empty ()) << c.what;
    }
}

TEST_F (UndoTest, BytesChargedOnBothStacks)
{
  VeskImage *img = image ();
  const gint64 record = sizeof (Undo);
  push (img, "a", TRUE, 1000);
  push (img, "b", TRUE, 24);
  // Each record is charged its stated size plus the Undo structure itself: 1000 + 24 and two
  // structures.
  EXPECT_EQ (img->undo_bytes, 1024 + 2 * record);
  undo_pop (img);
  EXPECT_EQ (img->undo_bytes, 1024 + 2 * record);   // the redo stack counts too
  push (img, "c", TRUE, 0);
  // Pushing c drops b from the redo stack, taking off its 24 bytes and its structure. What remains
  // is a with 1000 and c with 0.
  EXPECT_EQ (img->undo_bytes, 1000 + 2 * record);

  // Lowering the limit frees nothing by itself. The next push expires both a and c, leaving only
  // d.
  levels_of_undo = 1;
  push (img, "d", TRUE, 7);
  EXPECT_EQ (img->undo_bytes, 7 + record);
}

} // namespace
