#pragma once

// The common ancestor of every model class, and the one way model classes
// create their signals.

#include <gtk/gtk.h>

struct VeskObject
{
  GtkObject object;
};

struct VeskObjectClass
{
  GtkObjectClass parent_class;
};

#define VESK_TYPE_OBJECT (vesk_object_get_type ())
#define VESK_OBJECT(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_OBJECT, VeskObject))
#define VESK_IS_OBJECT(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_OBJECT))

GType vesk_object_get_type ();

// A signal signature: how a handler is called and what it is passed.
struct VeskSignalType
{
  GSignalCMarshaller marshaller;
  GType return_type;
  guint nparams;
  const GType *param_types;
};

// handler (object, data)
extern const VeskSignalType *const vesk_sigtype_none;
// handler (object, gpointer, data)
extern const VeskSignalType *const vesk_sigtype_pointer;
// handler (object, gint, data)
extern const VeskSignalType *const vesk_sigtype_int;
// handler (object, gdouble, data)
extern const VeskSignalType *const vesk_sigtype_double;
// handler (object, gint, gint, gint, gint, data)
extern const VeskSignalType *const vesk_sigtype_int_int_int_int;

void vesk_marshal_none__pointer (GClosure *closure, GValue *return_value,
                                 guint n_param_values, const GValue *param_values,
                                 gpointer invocation_hint, gpointer marshal_data);
void vesk_marshal_none__int (GClosure *closure, GValue *return_value,
                             guint n_param_values, const GValue *param_values,
                             gpointer invocation_hint, gpointer marshal_data);
void vesk_marshal_none__double (GClosure *closure, GValue *return_value,
                                guint n_param_values, const GValue *param_values,
                                gpointer invocation_hint, gpointer marshal_data);
void vesk_marshal_none__int_int_int_int (GClosure *closure, GValue *return_value,
                                         guint n_param_values,
                                         const GValue *param_values,
                                         gpointer invocation_hint,
                                         gpointer marshal_data);

// Creates a signal of object_type with the signature's marshaller and
// parameters.  A class_offset of 0 means the signal has no class handler.
guint vesk_signal_new (const char *name, GSignalFlags signal_flags,
                       GType object_type, guint class_offset,
                       const VeskSignalType *signature);
