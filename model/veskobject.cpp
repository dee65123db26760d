// The common ancestor of every model class and the signal signatures.

#include "model/veskobject.h"

// Registers the empty base class of the model and describes signal signatures as data. Each
// VeskSignalType pairs a marshaller with a return type and parameter types, and vesk_signal_new
// hands these to g_signal_newv, so a class picks a signature by its vesk_sigtype pointer instead
// of spelling it out. On emission GLib calls the marshaller, which unpacks the values and calls
// the handler.
static void vesk_object_class_init (VeskObjectClass *klass);
static void vesk_object_init (VeskObject *object);

G_DEFINE_TYPE (VeskObject, vesk_object, GTK_TYPE_OBJECT)

// The handlers are called from the toolkit's own marshallers, which unpack
// the same argument arrays (and know how to call a swapped closure).

void vesk_marshal_none__pointer (GClosure *closure, GValue *return_value,
                                 guint n_param_values, const GValue *param_values,
                                 gpointer invocation_hint, gpointer marshal_data)
{
  g_cclosure_marshal_VOID__POINTER (closure, return_value, n_param_values, param_values,
                                    invocation_hint, marshal_data);
}

void vesk_marshal_none__int (GClosure *closure, GValue *return_value, guint n_param_values,
                             const GValue *param_values, gpointer invocation_hint,
                             gpointer marshal_data)
{
  g_cclosure_marshal_VOID__INT (closure, return_value, n_param_values, param_values,
                                invocation_hint, marshal_data);
}

void vesk_marshal_none__double (GClosure *closure, GValue *return_value,
                                guint n_param_values, const GValue *param_values,
                                gpointer invocation_hint, gpointer marshal_data)
{
  g_cclosure_marshal_VOID__DOUBLE (closure, return_value, n_param_values, param_values,
                                   invocation_hint, marshal_data);
}

void vesk_marshal_none__int_int_int_int (GClosure *closure, GValue *return_value,
                                         guint n_param_values,
                                         const GValue *param_values,
                                         gpointer invocation_hint,
                                         gpointer marshal_data)
{
  // The first value is the emitting object, so four ints arrive as five values.
  g_return_if_fail (n_param_values == 5);
  // GLib has no ready marshaller for four ints; the generic one builds the call from the types
  // held in the GValues.
  g_cclosure_marshal_generic (closure, return_value, n_param_values, param_values,
                              invocation_hint, marshal_data);
}

// The emitting object is not listed in these tables, since GLib passes it in front by itself; each
// length must match the nparams given below.
static const GType pointer_params[] = { G_TYPE_POINTER };
static const GType int_params[] = { G_TYPE_INT };
static const GType double_params[] = { G_TYPE_DOUBLE };
static const GType int4_params[] = { G_TYPE_INT, G_TYPE_INT, G_TYPE_INT, G_TYPE_INT };

static const VeskSignalType sigtype_none = {
  g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0, nullptr
};
static const VeskSignalType sigtype_pointer = {
  vesk_marshal_none__pointer, G_TYPE_NONE, 1, pointer_params
};
static const VeskSignalType sigtype_int = {
  vesk_marshal_none__int, G_TYPE_NONE, 1, int_params
};
static const VeskSignalType sigtype_double = {
  vesk_marshal_none__double, G_TYPE_NONE, 1, double_params
};
static const VeskSignalType sigtype_int_int_int_int = {
  vesk_marshal_none__int_int_int_int, G_TYPE_NONE, 4, int4_params
};

const VeskSignalType *const vesk_sigtype_none = &sigtype_none;
const VeskSignalType *const vesk_sigtype_pointer = &sigtype_pointer;
const VeskSignalType *const vesk_sigtype_int = &sigtype_int;
const VeskSignalType *const vesk_sigtype_double = &sigtype_double;
const VeskSignalType *const vesk_sigtype_int_int_int_int = &sigtype_int_int_int_int;

// G_DEFINE_TYPE refers to both init functions, so they must exist even with nothing to set up.
static void vesk_object_class_init (VeskObjectClass *)
{
}

static void vesk_object_init (VeskObject *)
{
}

guint vesk_signal_new (const char *name, GSignalFlags signal_flags,
                       GType object_type, guint class_offset,
                       const VeskSignalType *signature)
{
  // A non-zero offset is the byte position of a function pointer in the class structure. It is
  // looked up in the instance's class on emission, so a subclass that overrides the pointer gets
  // its own function called.
  GClosure *class_closure =
    class_offset ? g_signal_type_cclosure_new (object_type, class_offset) : nullptr;
  // The two nulls are the accumulator and its data. The cast is needed because the parameter is
  // not const, though GLib copies the types.
  return g_signal_newv (name, object_type, signal_flags, class_closure,
                        nullptr, nullptr, signature->marshaller,
                        signature->return_type, signature->nparams,
                        const_cast<GType *> (signature->param_types));
}
