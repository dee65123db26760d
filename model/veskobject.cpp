// The common ancestor of every model class and the signal signatures.

#include "model/veskobject.h"

static void vesk_object_class_init (VeskObjectClass *klass);
static void vesk_object_init (VeskObject *object);

G_DEFINE_TYPE (VeskObject, vesk_object, GTK_TYPE_OBJECT)

// A swapped closure passes the user data first and the instance last.
template <typename Func>
static Func marshal_target (GClosure *closure, gpointer marshal_data,
                            const GValue *param_values,
                            gpointer &data1, gpointer &data2)
{
  if (G_CCLOSURE_SWAP_DATA (closure))
    {
      data1 = closure->data;
      data2 = g_value_peek_pointer (param_values + 0);
    }
  else
    {
      data1 = g_value_peek_pointer (param_values + 0);
      data2 = closure->data;
    }
  GCClosure *cc = reinterpret_cast<GCClosure *> (closure);
  return reinterpret_cast<Func> (marshal_data ? marshal_data : cc->callback);
}

void vesk_marshal_none__pointer (GClosure *closure, GValue *, guint n_param_values,
                                 const GValue *param_values, gpointer,
                                 gpointer marshal_data)
{
  typedef void (*Func) (gpointer, gpointer, gpointer);
  g_return_if_fail (n_param_values == 2);
  gpointer data1, data2;
  Func callback = marshal_target<Func> (closure, marshal_data, param_values, data1, data2);
  callback (data1, g_value_get_pointer (param_values + 1), data2);
}

void vesk_marshal_none__int (GClosure *closure, GValue *, guint n_param_values,
                             const GValue *param_values, gpointer,
                             gpointer marshal_data)
{
  typedef void (*Func) (gpointer, gint, gpointer);
  g_return_if_fail (n_param_values == 2);
  gpointer data1, data2;
  Func callback = marshal_target<Func> (closure, marshal_data, param_values, data1, data2);
  callback (data1, g_value_get_int (param_values + 1), data2);
}

void vesk_marshal_none__double (GClosure *closure, GValue *, guint n_param_values,
                                const GValue *param_values, gpointer,
                                gpointer marshal_data)
{
  typedef void (*Func) (gpointer, gdouble, gpointer);
  g_return_if_fail (n_param_values == 2);
  gpointer data1, data2;
  Func callback = marshal_target<Func> (closure, marshal_data, param_values, data1, data2);
  callback (data1, g_value_get_double (param_values + 1), data2);
}

void vesk_marshal_none__int_int_int_int (GClosure *closure, GValue *,
                                         guint n_param_values,
                                         const GValue *param_values, gpointer,
                                         gpointer marshal_data)
{
  typedef void (*Func) (gpointer, gint, gint, gint, gint, gpointer);
  g_return_if_fail (n_param_values == 5);
  gpointer data1, data2;
  Func callback = marshal_target<Func> (closure, marshal_data, param_values, data1, data2);
  callback (data1,
            g_value_get_int (param_values + 1), g_value_get_int (param_values + 2),
            g_value_get_int (param_values + 3), g_value_get_int (param_values + 4),
            data2);
}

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
  GClosure *class_closure =
    class_offset ? g_signal_type_cclosure_new (object_type, class_offset) : nullptr;
  return g_signal_newv (name, object_type, signal_flags, class_closure,
                        nullptr, nullptr, signature->marshaller,
                        signature->return_type, signature->nparams,
                        const_cast<GType *> (signature->param_types));
}
