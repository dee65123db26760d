#pragma once

// Running a built-in procedure by name from a test: argument cells built in
// place, and the value array held and freed by the result.

#include "procedures/procedural_db.h"

#include <glib.h>

#include <vector>

namespace procedure_test {

inline Argument arg_int (gint32 value, gint32 type = PDB_INT32)
{
  Argument cell {};
  cell.arg_type = type;
  cell.value.pdb_int = value;
  return cell;
}

inline Argument arg_float (gdouble value)
{
  Argument cell {};
  cell.arg_type = PDB_FLOAT;
  cell.value.pdb_float = value;
  return cell;
}

inline Argument arg_pointer (gint32 type, const void *value)
{
  Argument cell {};
  cell.arg_type = type;
  cell.value.pdb_pointer = const_cast<void *> (value);
  return cell;
}

inline Argument arg_string (const char *text) { return arg_pointer (PDB_STRING, text); }

// The value array of one run; the status is cell 0.
class Result
{
public:
  Result (const char *name, std::vector<Argument> args)
  {
    cells_ = procedural_db_execute (name, args.data (), static_cast<gint> (args.size ()), &n_);
  }
  ~Result () { procedural_db_destroy_args (cells_, n_ + 1); }
  Result (const Result &) = delete;
  Result &operator= (const Result &) = delete;

  int status () const { return cells_[0].value.pdb_int; }
  bool ok () const { return status () == PDB_SUCCESS; }
  int count () const { return n_; }
  const Argument &cell (int i) const { return cells_[i]; }
  gint32 i (int k) const { return cells_[k].value.pdb_int; }
  gdouble f (int k) const { return cells_[k].value.pdb_float; }
  const char *s (int k) const { return static_cast<const char *> (cells_[k].value.pdb_pointer); }
  const guchar *bytes (int k) const { return static_cast<const guchar *> (cells_[k].value.pdb_pointer); }
  const gint32 *ints (int k) const { return static_cast<const gint32 *> (cells_[k].value.pdb_pointer); }
  template <typename T> T *p (int k) const { return static_cast<T *> (cells_[k].value.pdb_pointer); }

private:
  Argument *cells_ = nullptr;
  gint n_ = 0;
};

} // namespace procedure_test
