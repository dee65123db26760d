// Parasite records and parasite lists: copies, flags, replacement by name,
// the signals and the precondition checks.

#include "model/parasite.h"
#include "model/parasite_list.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks parasite records and the lists that hold them, through direct calls and through the
// signals a list emits. Records are built from strings whose length gives the size, so zero bytes
// inside the data count. A list stores its own copy, which is why the tests free their record
// after adding it. Lists are held by one counted reference that each test drops at its end, and
// Events notes the signals as text in the order they arrive. Refused calls are recognised by the
// assertion text in the captured log.
Parasite *make (const char *name, guint32 flags, const std::string &data)
{
  return parasite_new (name, flags, guint32 (data.size ()), data.data ());
}

// Uses the stored size and not a terminator, so "a\0b" comes back as three bytes. A record without
// data gives an empty string.
std::string data_of (const Parasite *p)
{
  return p->data ? std::string (static_cast<const char *> (p->data), p->size) : std::string ();
}

// A new list carries a floating reference. Sinking it makes the caller the owner, so one
// g_object_unref at the end of the test releases the list.
ParasiteList *own (ParasiteList *list)
{
  return PARASITE_LIST (g_object_ref_sink (list));
}

// Records what the list's signals pass, reading the parasite during the
// emission.
struct Events
{
  std::vector<std::string> seen;

  // The text is built at once, so nothing here holds the parasite pointer after the emission.
  static void on_add (gpointer, gpointer p, gpointer data)
  {
    auto *parasite = static_cast<Parasite *> (p);
    static_cast<Events *> (data)->seen.push_back (std::string ("add ") + parasite->name + " "
                                                  + data_of (parasite));
  }
  static void on_remove (gpointer, gpointer p, gpointer data)
  {
    auto *parasite = static_cast<Parasite *> (p);
    static_cast<Events *> (data)->seen.push_back (std::string ("remove ") + parasite->name + " "
                                                  + data_of (parasite));
  }
  // The signals keep a plain pointer to this object, so it must stay in place for as long as the
  // list can still emit.
  void listen (ParasiteList *list)
  {
    g_signal_connect (list, "add", G_CALLBACK (on_add), this);
    g_signal_connect (list, "remove", G_CALLBACK (on_remove), this);
  }
};

// The names are sorted because the tests do not rely on the list's order. The count starts at -1,
// so a call that never writes it fails the comparison with the number of names found before the
// terminating null.
std::vector<std::string> sorted_names (ParasiteList *list)
{
  gint count = -1;
  char **names = parasite_list_names (list, &count);
  std::vector<std::string> out;
  for (char **n = names; *n; n++)
    out.push_back (*n);
  EXPECT_EQ (count, gint (out.size ()));
  g_strfreev (names);
  std::sort (out.begin (), out.end ());
  return out;
}

} // namespace

TEST (Parasite, RecordsKeepTheLowFlagByteAndOwnCopies)
{
  char bytes[] = { 'a', '\0', 'b' };
  // Of 0x8103 just the low byte 0x03 is kept, which makes the record both persistent and undoable.
  Parasite *p = parasite_new ("n", 0x8103, 3, bytes);
  ASSERT_NE (p, nullptr);
  // Changing the source afterwards shows that the record owns its bytes: the check below still
  // expects 'a' first.
  bytes[0] = 'z';
  EXPECT_EQ (p->flags, 3u);
  EXPECT_TRUE (parasite_is_persistent (p));
  EXPECT_TRUE (parasite_is_undoable (p));
  EXPECT_EQ (data_of (p), std::string ("a\0b", 3));

  Parasite *copy = parasite_copy (p);
  EXPECT_NE (copy->data, p->data);
  EXPECT_TRUE (parasite_compare (p, copy));
  parasite_free (copy);
  parasite_free (p);

  EXPECT_EQ (parasite_new (nullptr, 1, 0, nullptr), nullptr);
  EXPECT_EQ (parasite_copy (nullptr), nullptr);
  parasite_free (nullptr);

  // With size 0 the data pointer is not used, so the record ends up with null data even though a
  // string was passed.
  Parasite *empty = parasite_new ("", 1, 0, "ignored");
  EXPECT_EQ (empty->size, 0u);
  EXPECT_EQ (empty->data, nullptr);
  parasite_free (empty);

  // Data announced but missing is refused, not read.
  vesk_test::LogCapture log;
  EXPECT_EQ (parasite_new ("n", 0, 4, nullptr), nullptr);
  EXPECT_TRUE (log.contains ("assertion `size == 0 || data != NULL' failed."));
}

TEST (Parasite, ShiftParentMovesTheParentByteDown)
{
  // A plug-in's record keeps its parent bits: it is filled in by field.
  char name[] = "n";
  // The bytes are 0x81, 0x81 and 0x03 from the top. Each shift drops the lowest: 0x818103 becomes
  // 0x8181, then 0x81. The name is a stack array, so this record must not go to parasite_free.
  Parasite p = { name, 0x818103, 0, nullptr };
  parasite_shift_parent (&p);
  EXPECT_EQ (p.flags, 0x8181u);
  EXPECT_TRUE (parasite_has_flag (&p, PARASITE_ATTACH_PARENT));
  parasite_shift_parent (&p);
  EXPECT_EQ (p.flags, 0x81u);
  // Copies drop the bits again.
  Parasite *copy = parasite_copy (&p);
  EXPECT_EQ (copy->flags, 0x81u);
  parasite_free (copy);
  parasite_shift_parent (nullptr);
}

TEST (Parasite, CompareNeedsEveryFieldEqual)
{
  char a[] = "a", b[] = "b", d1[] = "xy", d2[] = "xz";
  // The cases marked false each differ from this record in one field, so a failure points at the
  // comparison of that field.
  const Parasite base = { a, 1, 2, d1 };
  struct Case
  {
    const char *what;
    Parasite other;
    bool same;
  } cases[] = {
    { "same", { a, 1, 2, d1 }, true },
    { "same bytes elsewhere", { a, 1, 2, g_strdup ("xy") }, true },
    { "name", { b, 1, 2, d1 }, false },
    { "flags", { a, 3, 2, d1 }, false },
    { "size", { a, 1, 1, d1 }, false },
    { "data", { a, 1, 2, d2 }, false },
    { "no data", { a, 1, 2, nullptr }, false },
    { "no name", { nullptr, 1, 2, d1 }, false },
  };
  for (Case &c : cases)
    {
      // Compared in both directions, because a null name or null data may stand on either side.
      EXPECT_EQ (bool (parasite_compare (&base, &c.other)), c.same) << c.what;
      EXPECT_EQ (bool (parasite_compare (&c.other, &base)), c.same) << c.what;
    }
  // Index 1 is the case made with g_strdup. A case inserted before it would make this free the
  // wrong pointer.
  g_free (cases[1].other.data);

  const Parasite empty1 = { a, 0, 0, nullptr }, empty2 = { a, 0, 0, nullptr };
  EXPECT_TRUE (parasite_compare (&empty1, &empty2));
  EXPECT_FALSE (parasite_compare (&base, nullptr));
  // Null equals nothing, not even another null, whereas two records of size 0 with null data are
  // equal.
  EXPECT_FALSE (parasite_compare (nullptr, nullptr));
  EXPECT_TRUE (parasite_is_type (&base, "a"));
  EXPECT_FALSE (parasite_is_type (&base, "b"));
  EXPECT_EQ (parasite_flags (nullptr), 0u);
  EXPECT_EQ (parasite_name (nullptr), nullptr);
  EXPECT_EQ (parasite_data_size (nullptr), 0u);
}

TEST (ParasiteList, AddReplacesByNameAndSignalsBoth)
{
  ParasiteList *list = own (parasite_list_new ());
  // The table does not exist until something is added.
  EXPECT_EQ (list->table, nullptr);
  Events events;
  events.listen (list);

  Parasite *first = make ("x", 1, "one");
  Parasite *second = make ("x", 2, "two");
  parasite_list_add (list, first);
  parasite_list_add (list, second);

  // On replacement the old record is announced as removed before the new one is announced as
  // added.
  EXPECT_EQ (events.seen, (std::vector<std::string>{ "add x one", "remove x one", "add x two" }));
  EXPECT_EQ (parasite_list_length (list), 1);
  Parasite *stored = parasite_list_find (list, "x");
  ASSERT_NE (stored, nullptr);
  EXPECT_NE (stored, second);   // the list holds its own copy
  EXPECT_TRUE (parasite_compare (stored, second));
  EXPECT_EQ (data_of (first), "one");   // callers keep theirs untouched
  parasite_free (first);
  parasite_free (second);

  // Adding the stored parasite itself replaces it with an equal one.
  events.seen.clear ();
  // The argument is the very record being replaced, so its contents must be copied before the old
  // one is freed. The second signal reading "two" depends on that.
  parasite_list_add (list, parasite_list_find (list, "x"));
  EXPECT_EQ (events.seen, (std::vector<std::string>{ "remove x two", "add x two" }));
  EXPECT_EQ (data_of (parasite_list_find (list, "x")), "two");

  g_object_unref (list);
}

TEST (ParasiteList, RemoveFindCountNamesAndCopy)
{
  ParasiteList *list = own (parasite_list_new ());
  // The first pair is spelled out so that the type of the list can be deduced; the others convert
  // to it. Each name also serves as the record's data.
  for (auto [name, flags] : { std::pair{ "p", 1u }, { "u", 2u }, { "pu", 3u }, { "none", 0u } })
    {
      Parasite *p = make (name, flags, name);
      parasite_list_add (list, p);
      parasite_free (p);
    }
  EXPECT_EQ (parasite_list_length (list), 4);
  // Persistence is bit 1 of the flags, so "p" with 1 and "pu" with 3 count, while "u" with 2 does
  // not.
  EXPECT_EQ (parasite_list_persistent_length (list), 2);
  EXPECT_EQ (sorted_names (list), (std::vector<std::string>{ "none", "p", "pu", "u" }));
  EXPECT_EQ (parasite_list_find (list, "missing"), nullptr);

  // Copied before the removals, so that "u" must still be found in the copy later.
  ParasiteList *copy = own (parasite_list_copy (list));
  Events events;
  events.listen (list);
  parasite_list_remove (list, "missing");
  parasite_list_remove (list, "u");
  // Removing a name that is not in the list emits nothing, so there is one event for two calls.
  EXPECT_EQ (events.seen, (std::vector<std::string>{ "remove u u" }));
  EXPECT_EQ (parasite_list_find (list, "u"), nullptr);

  // The copy is a list of its own.
  EXPECT_EQ (sorted_names (copy), (std::vector<std::string>{ "none", "p", "pu", "u" }));
  EXPECT_NE (parasite_list_find (copy, "p"), parasite_list_find (list, "p"));
  EXPECT_TRUE (parasite_compare (parasite_list_find (copy, "p"), parasite_list_find (list, "p")));

  std::vector<std::string> visited;
  // A lambda without captures converts to the plain callback type, so the result vector travels
  // through the data pointer.
  parasite_list_foreach (copy, [] (const char *name, Parasite *p, gpointer data) {
                                 EXPECT_STREQ (name, p->name);
                                 static_cast<std::vector<std::string> *> (data)->push_back (name);
                               }, &visited);
  EXPECT_EQ (visited.size (), 4u);

  // An empty list answers an empty array.
  ParasiteList *empty = own (parasite_list_new ());
  // The helper reads the array without a null check, so an empty list has to answer a real array
  // that holds just the terminator.
  EXPECT_TRUE (sorted_names (empty).empty ());
  EXPECT_EQ (parasite_list_persistent_length (empty), 0);

  g_object_unref (empty);
  g_object_unref (copy);
  g_object_unref (list);
}

TEST (ParasiteList, DestroyFreesEverythingWithoutSignals)
{
  ParasiteList *list = own (parasite_list_new ());
  Parasite *p = make ("a", 1, "data");
  parasite_list_add (list, p);
  parasite_free (p);
  Events events;
  // Connected after the add, so anything recorded could come only from the destruction.
  events.listen (list);
  // Destroying empties the object but does not free it while the test holds its reference. That is
  // why the table field can still be read on the next line, and why the unref is still needed.
  gtk_object_destroy (GTK_OBJECT (list));
  EXPECT_EQ (list->table, nullptr);
  EXPECT_TRUE (events.seen.empty ());
  g_object_unref (list);
}

TEST (ParasiteList, PreconditionsLogAndDoNothing)
{
  vesk_test::LogCapture log;
  ParasiteList *list = own (parasite_list_new ());
  Parasite *p = make ("a", 1, "x");
  Parasite nameless = { nullptr, 1, 0, nullptr };

  parasite_list_add (nullptr, p);
  EXPECT_TRUE (log.contains ("(parasite_list_add): assertion `list != NULL' failed."));
  parasite_list_add (list, nullptr);
  EXPECT_TRUE (log.contains ("assertion `parasite != NULL' failed."));
  parasite_list_add (list, &nameless);
  EXPECT_TRUE (log.contains ("assertion `parasite->name != NULL' failed."));
  parasite_list_remove (list, nullptr);
  EXPECT_TRUE (log.contains ("assertion `name != NULL' failed."));
  // None of the refused calls above may have stored anything.
  EXPECT_EQ (parasite_list_length (list), 0);

  log.clear ();
  EXPECT_EQ (parasite_list_length (nullptr), 0);
  EXPECT_EQ (parasite_list_find (nullptr, "a"), nullptr);
  EXPECT_EQ (parasite_list_names (nullptr, nullptr), nullptr);
  EXPECT_EQ (parasite_list_copy (nullptr), nullptr);
  parasite_list_remove (nullptr, "a");
  // Each of the five calls on a null list logs exactly one message.
  EXPECT_EQ (log.messages ().size (), 5u);
  for (const std::string &m : log.messages ())
    EXPECT_NE (m.find ("assertion `list != NULL' failed."), std::string::npos) << m;

  parasite_free (p);
  g_object_unref (list);
}
