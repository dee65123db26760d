// Lists and sets of model objects: membership, references, weak members
// and the handlers a set keeps connected on its members.

#include "model/vesklist.h"
#include "model/veskset.h"
#include "support/test_support.h"
#include "test_things.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Names objects and records the signals of the containers it listens to.
struct Events
{
  // Keyed by address, so looking up a name never touches the object, even one that is going away.
  // An object that was not named first would be recorded with an empty name.
  std::map<gpointer, std::string> names;
  std::vector<std::string> seen;

  // Returns the object so that creation and naming fit in one expression. No reference is taken.
  gpointer named (gpointer object, const std::string &name)
  {
    names[object] = name;
    return object;
  }

  static void on_add (gpointer, gpointer object, gpointer data)
  {
    auto *e = static_cast<Events *> (data);
    e->seen.push_back ("add " + e->names[object]);
  }
  static void on_remove (gpointer, gpointer object, gpointer data)
  {
    auto *e = static_cast<Events *> (data);
    e->seen.push_back ("remove " + e->names[object]);
  }
  static void on_active (gpointer, gpointer object, gpointer data)
  {
    auto *e = static_cast<Events *> (data);
    e->seen.push_back ("active " + e->names[object]);
  }
  // A set connects this handler on its members, so the first argument is the member that emitted,
  // not the container as in the callbacks above.
  static void on_changed (gpointer object, gint value, gpointer data)
  {
    auto *e = static_cast<Events *> (data);
    e->seen.push_back ("changed " + e->names[object] + " " + std::to_string (value));
  }

  // Passes this as the callback data without any ownership, so the Events must outlive whatever it
  // listens to. Only signals emitted after the call are recorded, which is why some tests call it
  // after filling the container.
  void listen (gpointer container)
  {
    g_signal_connect (container, "add", G_CALLBACK (on_add), this);
    g_signal_connect (container, "remove", G_CALLBACK (on_remove), this);
    if (VESK_IS_SET (container))
      g_signal_connect (container, "active_changed", G_CALLBACK (on_active), this);
  }
};

// Runs as a weak notify, which GObject calls while the object is being disposed; in these tests
// that is when its last reference goes. The object pointer is left unused for that reason.
void count_finalize (gpointer data, GObject *)
{
  ++*static_cast<int *> (data);
}

// The foreach call hands over a single data pointer, so the name table and the output vector
// travel as a pair that must live until the loop ends.
void collect_name (gpointer object, gpointer data)
{
  auto *pair = static_cast<std::pair<Events *, std::vector<std::string> *> *> (data);
  pair->second->push_back (pair->first->names[object]);
}

// Emits the signal on the member itself, which reaches handlers a set has connected there as well
// as the class handler.
void change (gpointer thing, gint value)
{
  g_signal_emit (thing, test_thing_signals[THING_CHANGED], 0, value);
}

// New containers start with a floating reference. Sinking it gives the test an ordinary one, which
// it must release with g_object_unref.
template <typename T>
T *own (T *container)
{
  return static_cast<T *> (g_object_ref_sink (container));
}

} // namespace

TEST (VeskList, AddsOnceNewestFirstAndChecksTheElementType)
{
  Events e;
  // The second argument selects a weak list; FALSE makes a strong one, which holds a reference to
  // each member.
  VeskList *list = own (vesk_list_new (TEST_TYPE_THING, FALSE));
  e.listen (list);
  gpointer a = e.named (test_new (TEST_TYPE_THING), "a");
  // An object of a derived type passes the element check; the unrelated type below does not.
  gpointer b = e.named (test_new (TEST_TYPE_SUB_THING), "b");
  gpointer other = test_new (TEST_TYPE_OTHER);

  EXPECT_TRUE (vesk_list_add (list, a));
  EXPECT_FALSE (vesk_list_add (list, a));
  EXPECT_TRUE (vesk_list_add (list, b));
  {
    vesk_test::LogCapture log;
    EXPECT_FALSE (vesk_list_add (list, other));
    // The text quotes the checked expression exactly as the source spells it, so even a change of
    // spacing in that check would fail here.
    EXPECT_TRUE (log.contains ("assertion `GTK_CHECK_TYPE(val, list->type)' failed."));
  }
  // Neither the duplicate nor the refused object left a signal.
  EXPECT_EQ (e.seen, (std::vector<std::string>{ "add a", "add b" }));
  EXPECT_EQ (vesk_list_type (list), TEST_TYPE_THING);

  std::vector<std::string> order;
  std::pair<Events *, std::vector<std::string> *> ctx{ &e, &order };
  vesk_list_foreach (list, collect_name, &ctx);
  EXPECT_EQ (order, (std::vector<std::string>{ "b", "a" }));

  g_object_unref (list);
  g_object_unref (a);
  g_object_unref (b);
  g_object_unref (other);
}

TEST (VeskList, RemovingANonMemberPrintsAndAnswersFalse)
{
  VeskList *list = own (vesk_list_new (TEST_TYPE_THING, FALSE));
  gpointer a = test_new (TEST_TYPE_THING);

  // This message goes straight to stderr instead of through the log, so LogCapture is no use here.
  // The comparison covers the whole output, so any extra line fails too.
  testing::internal::CaptureStderr ();
  EXPECT_FALSE (vesk_list_remove (list, a));
  EXPECT_EQ (testing::internal::GetCapturedStderr (), "vesk_list_remove: can't find val\n");

  g_object_unref (list);
  g_object_unref (a);
}

TEST (VeskList, StrongListHoldsAReferenceAndDestroyingItReleasesMembers)
{
  Events e;
  VeskList *list = own (vesk_list_new (TEST_TYPE_THING, FALSE));
  e.listen (list);
  int finalized = 0;
  gpointer a = e.named (test_new (TEST_TYPE_THING), "a");
  gpointer b = e.named (test_new (TEST_TYPE_THING), "b");
  // Weak references count the deaths without keeping the objects alive.
  g_object_weak_ref (G_OBJECT (a), count_finalize, &finalized);
  g_object_weak_ref (G_OBJECT (b), count_finalize, &finalized);

  vesk_list_add (list, a);
  vesk_list_add (list, b);
  g_object_unref (a);               // the list holds the last references
  g_object_unref (b);
  EXPECT_EQ (finalized, 0);

  EXPECT_TRUE (vesk_list_remove (list, b));
  // Removal gave up the list's reference, which was the last one, so b is gone and must not be
  // used again.
  EXPECT_EQ (finalized, 1);

  gtk_object_destroy (GTK_OBJECT (list));
  EXPECT_EQ (finalized, 2);
  // The final "remove a" comes from destroying the list. A set behaves differently and emits no
  // remove when it goes away.
  EXPECT_EQ (e.seen, (std::vector<std::string>{ "add a", "add b", "remove b", "remove a" }));
  // Destroying released the members but not the list object, which the test's own reference still
  // keeps.
  g_object_unref (list);
}

TEST (VeskList, WeakListForgetsADestroyedMember)
{
  Events e;
  VeskList *list = own (vesk_list_new (TEST_TYPE_THING, TRUE));
  e.listen (list);
  gpointer a = e.named (test_new (TEST_TYPE_THING), "a");
  gpointer b = e.named (test_new (TEST_TYPE_THING), "b");
  int finalized = 0;
  g_object_weak_ref (G_OBJECT (a), count_finalize, &finalized);

  vesk_list_add (list, a);
  vesk_list_add (list, b);
  g_object_unref (a);               // a weak list holds no reference
  // Membership did not keep a alive. Its death took it off the list, which is also where "remove
  // a" comes from.
  EXPECT_EQ (finalized, 1);
  EXPECT_FALSE (vesk_list_have (list, a));
  EXPECT_TRUE (vesk_list_have (list, b));

  // A removed member is no longer watched: destroying it later changes nothing.
  EXPECT_TRUE (vesk_list_remove (list, b));
  gtk_object_destroy (GTK_OBJECT (b));
  // "remove b" appears once, from the explicit removal; the later destroy added no second one.
  EXPECT_EQ (e.seen, (std::vector<std::string>{ "add a", "add b", "remove a", "remove b" }));

  g_object_unref (list);
  g_object_unref (b);
}

TEST (VeskSet, AddsOnceAndEmitsAddAndRemove)
{
  Events e;
  VeskSet *set = own (vesk_set_new (TEST_TYPE_THING, FALSE));
  e.listen (set);
  gpointer a = e.named (test_new (TEST_TYPE_THING), "a");
  gpointer b = e.named (test_new (TEST_TYPE_THING), "b");
  gpointer other = test_new (TEST_TYPE_OTHER);

  EXPECT_TRUE (vesk_set_add (set, a));
  EXPECT_FALSE (vesk_set_add (set, a));
  EXPECT_TRUE (vesk_set_add (set, b));
  {
    vesk_test::LogCapture log;
    EXPECT_FALSE (vesk_set_add (set, other));
    EXPECT_TRUE (log.contains ("assertion `GTK_CHECK_TYPE (val, set->type)' failed."));
    // Removing a non-member from a set fails an assertion, where a list prints to stderr and
    // returns FALSE.
    EXPECT_FALSE (vesk_set_remove (set, other));
    EXPECT_TRUE (log.contains ("assertion `node' failed."));
  }

  std::vector<std::string> order;
  std::pair<Events *, std::vector<std::string> *> ctx{ &e, &order };
  vesk_set_foreach (set, collect_name, &ctx);
  EXPECT_EQ (order, (std::vector<std::string>{ "b", "a" }));

  EXPECT_TRUE (vesk_set_remove (set, a));
  EXPECT_FALSE (vesk_set_have (set, a));
  EXPECT_EQ (e.seen, (std::vector<std::string>{ "add a", "add b", "remove a" }));

  // A strong set holds no reference either.
  int finalized = 0;
  g_object_weak_ref (G_OBJECT (b), count_finalize, &finalized);
  // The set would not keep b alive, so b is taken out before its last reference is dropped.
  vesk_set_remove (set, b);
  g_object_unref (b);
  EXPECT_EQ (finalized, 1);

  g_object_unref (set);
  g_object_unref (a);
  g_object_unref (other);
}

TEST (VeskSet, SetOfAnyTypeTakesEveryObject)
{
  // GTK_TYPE_NONE turns the element check off, so two unrelated types fit in one set. Such a set
  // cannot be weak and takes no handlers, as the death test below shows.
  VeskSet *set = own (vesk_set_new (GTK_TYPE_NONE, FALSE));
  gpointer a = test_new (TEST_TYPE_THING);
  gpointer other = test_new (TEST_TYPE_OTHER);
  EXPECT_TRUE (vesk_set_add (set, a));
  EXPECT_TRUE (vesk_set_add (set, other));
  vesk_set_remove (set, a);
  vesk_set_remove (set, other);
  g_object_unref (set);
  g_object_unref (a);
  g_object_unref (other);
}

TEST (VeskContainers, DestroyedMemberLeavesEveryWeakSetAndList)
{
  Events e;
  VeskSet *set1 = own (vesk_set_new (TEST_TYPE_THING, TRUE));
  VeskSet *set2 = own (vesk_set_new (TEST_TYPE_THING, TRUE));
  VeskList *list = own (vesk_list_new (TEST_TYPE_THING, TRUE));
  e.named (set1, "set1");
  e.named (set2, "set2");
  e.named (list, "list");
  gpointer a = e.named (test_new (TEST_TYPE_THING), "a");
  gpointer b = e.named (test_new (TEST_TYPE_THING), "b");

  // Listening starts after the adds, so the record holds only what the destroy causes.
  for (VeskSet *set : { set1, set2 })
    {
      vesk_set_add (set, a);
      vesk_set_add (set, b);
      vesk_set_add_handler (set, "changed", G_CALLBACK (Events::on_changed), &e);
      e.listen (set);
    }
  vesk_list_add (list, a);
  vesk_list_add (list, b);
  e.listen (list);

  // Destroying is not freeing: the test still holds a reference, so the address of a stays good
  // for the membership checks that follow.
  gtk_object_destroy (GTK_OBJECT (a));
  EXPECT_FALSE (vesk_set_have (set1, a));
  EXPECT_FALSE (vesk_set_have (set2, a));
  EXPECT_FALSE (vesk_list_have (list, a));
  EXPECT_TRUE (vesk_set_have (set1, b));
  // One remove from each of the three containers.
  EXPECT_EQ (e.seen, (std::vector<std::string>{ "remove a", "remove a", "remove a" }));

  // Finalizing after the destroy, and destroying the containers, touch
  // nothing that is gone.
  g_object_unref (a);
  e.seen.clear ();
  change (b, 1);
  // Both sets connected the handler on b, so one emission is recorded twice; the list connects
  // nothing.
  EXPECT_EQ (e.seen, (std::vector<std::string>{ "changed b 1", "changed b 1" }));

  g_object_unref (set1);
  g_object_unref (set2);
  g_object_unref (list);
  e.seen.clear ();
  change (b, 2);
  // b was still a member when the sets went away, so they had to take their handlers off it
  // themselves.
  EXPECT_TRUE (e.seen.empty ());
  g_object_unref (b);
}

TEST (VeskSet, HandlersReachPresentAndLaterMembersAndSlotsAreReused)
{
  Events e;
  VeskSet *set = own (vesk_set_new (TEST_TYPE_THING, TRUE));
  gpointer a = e.named (test_new (TEST_TYPE_THING), "a");
  gpointer b = e.named (test_new (TEST_TYPE_THING), "b");

  vesk_set_add (set, a);
  // Added when a is already a member, so it is connected there at once; b gets it on joining.
  VeskSetHandlerId h = vesk_set_add_handler (set, "changed", G_CALLBACK (Events::on_changed), &e);
  vesk_set_add (set, b);
  change (a, 1);
  change (b, 2);
  EXPECT_EQ (e.seen, (std::vector<std::string>{ "changed a 1", "changed b 2" }));

  // One call takes the handler off every member, both those present when it was added and those
  // that joined later.
  vesk_set_remove_handler (set, h);
  e.seen.clear ();
  change (a, 3);
  change (b, 4);
  EXPECT_TRUE (e.seen.empty ());

  // The freed slot is handed out again and works like a new one.
  VeskSetHandlerId again = vesk_set_add_handler (set, "changed",
                                                 G_CALLBACK (Events::on_changed), &e);
  // Ids are reused, so one kept after removal may later name a different handler.
  EXPECT_EQ (again, h);
  VeskSetHandlerId second = vesk_set_add_handler (set, "changed",
                                                  G_CALLBACK (Events::on_changed), &e);
  // The same signal, callback and data are not merged. Each registration has its own slot, so one
  // change is reported twice.
  EXPECT_NE (second, h);
  change (a, 5);
  EXPECT_EQ (e.seen, (std::vector<std::string>{ "changed a 5", "changed a 5" }));

  g_object_unref (set);
  g_object_unref (a);
  g_object_unref (b);
}

namespace {

struct RemoveProbe
{
  // Borrowed; the Events must outlive the signal connection.
  Events *events;
  static void on_remove (gpointer, gpointer object, gpointer data)
  {
    // By the time "remove" is seen, the set's handlers are off the member.
    auto *probe = static_cast<RemoveProbe *> (data);
    probe->events->seen.push_back ("remove");
    change (object, 9);
  }
};

} // namespace

TEST (VeskSet, RemoveDisconnectsHandlersBeforeItIsEmitted)
{
  Events e;
  RemoveProbe probe{ &e };
  VeskSet *set = own (vesk_set_new (TEST_TYPE_THING, FALSE));
  gpointer a = e.named (test_new (TEST_TYPE_THING), "a");
  vesk_set_add (set, a);
  vesk_set_add_handler (set, "changed", G_CALLBACK (Events::on_changed), &e);
  // Connected directly instead of through listen, because this callback has to emit on the member
  // in the middle of the removal.
  g_signal_connect (set, "remove", G_CALLBACK (RemoveProbe::on_remove), &probe);

  vesk_set_remove (set, a);
  EXPECT_EQ (e.seen, (std::vector<std::string>{ "remove" }));
  // Shows that the probe really did emit "changed": the class handler ran once, so the missing
  // record means the set's handler was already disconnected.
  EXPECT_EQ (reinterpret_cast<TestThing *> (a)->class_handler_calls, 1);

  g_object_unref (set);
  g_object_unref (a);
}

TEST (VeskSet, DestroyingASetEmitsNoRemoveAndDisconnectsEverything)
{
  Events e;
  VeskSet *set = own (vesk_set_new (TEST_TYPE_THING, TRUE));
  // Listening from before the add shows that the connection works, so the missing remove below
  // means something.
  e.listen (set);
  gpointer a = e.named (test_new (TEST_TYPE_THING), "a");
  vesk_set_add (set, a);
  vesk_set_add_handler (set, "changed", G_CALLBACK (Events::on_changed), &e);
  g_object_unref (set);
  EXPECT_EQ (e.seen, (std::vector<std::string>{ "add a" }));

  e.seen.clear ();
  change (a, 1);
  // A weak set watches its members for destruction. A watch that outlived the set would call into
  // freed memory here.
  gtk_object_destroy (GTK_OBJECT (a));      // no destroy watch left behind
  EXPECT_TRUE (e.seen.empty ());
  g_object_unref (a);
}

TEST (VeskSet, ActiveMemberChangesOnlyToAnotherMember)
{
  Events e;
  VeskSet *set = own (vesk_set_new (TEST_TYPE_THING, FALSE));
  gpointer a = e.named (test_new (TEST_TYPE_THING), "a");
  gpointer b = e.named (test_new (TEST_TYPE_THING), "b");
  gpointer stranger = e.named (test_new (TEST_TYPE_THING), "stranger");
  vesk_set_add (set, a);
  vesk_set_add (set, b);
  e.listen (set);

  EXPECT_EQ (vesk_set_get_active (set), nullptr);
  vesk_set_set_active (set, a);
  vesk_set_set_active (set, a);
  // An object outside the set is ignored: a stays active and no signal is sent.
  vesk_set_set_active (set, stranger);
  EXPECT_EQ (vesk_set_get_active (set), a);
  vesk_set_set_active (set, b);
  // Setting a twice was reported once.
  EXPECT_EQ (e.seen, (std::vector<std::string>{ "active a", "active b" }));

  vesk_set_remove (set, b);
  // Removing the active member clears the choice; the remaining member does not take its place.
  EXPECT_EQ (vesk_set_get_active (set), nullptr);

  vesk_set_remove (set, a);
  g_object_unref (set);
  g_object_unref (a);
  g_object_unref (b);
  g_object_unref (stranger);
}

using VeskSetDeathTest = testing::Test;

// GoogleTest runs suites whose names end in DeathTest before the others, which is what the alias
// is for.
TEST_F (VeskSetDeathTest, ProgrammingErrorsEndTheProgram)
{
  (void) test_thing_get_type ();   // registers the types before the child forks
  EXPECT_DEATH (vesk_set_new (GTK_TYPE_NONE, TRUE),
                "assertion failed: \\(!\\(type == GTK_TYPE_NONE && weak == TRUE\\)\\)");

  // Each death statement runs in a child process, so the sets survive in this one and are released
  // at the end.
  VeskSet *any = own (vesk_set_new (GTK_TYPE_NONE, FALSE));
  EXPECT_DEATH (vesk_set_add_handler (any, "changed", G_CALLBACK (Events::on_changed), nullptr),
                "assertion failed: \\(set->type != GTK_TYPE_NONE\\)");
  VeskSet *set = own (vesk_set_new (TEST_TYPE_THING, FALSE));
  EXPECT_DEATH (vesk_set_add_handler (set, nullptr, G_CALLBACK (Events::on_changed), nullptr),
                "assertion failed: \\(signame\\)");
  g_object_unref (any);
  g_object_unref (set);
}
