// The plug-in protocol: message bodies and the parameter codec.

#include "procedures/proto.h"

#include "config/vesk_check.h"
#include "procedures/procedural_db.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

// Arrays and lists from a peer grow with what arrives, so that a count the
// peer does not back with bytes allocates little.
static constexpr gint32 PROTO_FIRST_CAPACITY = 64;

// Makes sure array has a free slot at index used, growing it only when it is full. Capacity starts
// at no more than PROTO_FIRST_CAPACITY and then doubles, never passing total: for total 200 it
// goes 64, 128, 200. Callers must keep used below total, or a full array at its final size would
// not grow. g_renew may move the block and leaves the new slots uninitialised, so pointers into
// the array do not survive a call and each new slot must be filled before it is read or freed.
template <typename T>
static void proto_make_room (T *&array, gint32 &capacity, gint32 used, gint32 total)
{
  if (used < capacity)
    return;
  capacity = capacity == 0 ? std::min (total, PROTO_FIRST_CAPACITY)
                           : std::min (total, capacity * 2);
  array = g_renew (T, array, capacity);
}

// Reads a length or count and accepts it only from 0 to limit. *count is written only on success,
// so on failure the caller keeps the value it started with.
static gboolean proto_read_count (GIOChannel *channel, gint32 *count, gint32 limit)
{
  guint32 value;
  if (!wire_read_int32 (channel, &value, 1))
    return FALSE;
  // A value with the top bit set turns negative here and fails the range check: 0xFFFFFFFF becomes
  // -1.
  gint32 n = static_cast<gint32> (value);
  if (n < 0 || n > limit)
    {
      g_warning ("wire_read: count %d out of range", n);
      // The bytes themselves arrived without trouble, so the wire layer has seen no failure; the
      // bad count has to be reported to it explicitly.
      wire_set_error ();
      return FALSE;
    }
  *count = n;
  return TRUE;
}

// The wire functions work on unsigned integers. The cast passes the same 32 bits through, so
// negative values survive the trip.
static gboolean proto_read_int32 (GIOChannel *channel, gint32 *value)
{
  return wire_read_int32 (channel, reinterpret_cast<guint32 *> (value), 1);
}

static gboolean proto_write_int32 (GIOChannel *channel, gint32 value)
{
  guint32 v = static_cast<guint32> (value);
  return wire_write_int32 (channel, &v, 1);
}

// The wire function takes an array of strings, so the single pointer goes in by address as an
// array of one. A null text is passed on as it is; the parasite code depends on a null name being
// readable as null at the other end.
static gboolean proto_write_string (GIOChannel *channel, char *text)
{
  return wire_write_string (channel, &text, 1);
}

// Reads n numeric elements of T with read (channel, elements, count).
template <typename T, typename Read>
static gboolean proto_read_numbers (GIOChannel *channel, gint32 n, T **out, Read read)
{
  *out = nullptr;
  // An empty array is a success with *out left null, and nothing is taken from the channel. The
  // writer allows a null pointer for length 0 to match.
  if (n == 0)
    return TRUE;
  // The full announced size is put to wire_charge before anything is allocated, so a refused
  // message costs no memory here.
  if (!wire_charge (gsize (n) * sizeof (T)))
    return FALSE;

  T *elements = nullptr;
  gint32 capacity = 0;
  for (gint32 done = 0; done < n;)
    {
      // Each pass fills the array to its capacity, so done equals capacity at the top of the loop
      // and this call always grows it. With n = 200 the pieces are 64, 64 and 72 elements. The
      // next, larger block is requested only after the previous piece has really arrived.
      proto_make_room (elements, capacity, done, n);
      gint32 piece = capacity - done;
      if (!read (channel, elements + done, piece))
        {
          // The elements are plain numbers, so freeing the block is the whole cleanup, and *out is
          // still null for the caller.
          g_free (elements);
          return FALSE;
        }
      done += piece;
    }
  *out = elements;
  return TRUE;
}

// Like proto_read_numbers, but one string at a time, because each element owns memory and a
// failure must know exactly how many are complete. On success the caller owns both the strings and
// the array.
static gboolean proto_read_strings (GIOChannel *channel, gint32 n, char ***out)
{
  *out = nullptr;
  if (n == 0)
    return TRUE;
  if (!wire_charge (gsize (n) * sizeof (char *)))
    return FALSE;

  char **strings = nullptr;
  gint32 capacity = 0;
  for (gint32 done = 0; done < n; done++)
    {
      proto_make_room (strings, capacity, done, n);
      if (!wire_read_string (channel, &strings[done], 1))
        {
          // Only the strings before index done are complete. The slot at done comes from
          // uninitialised memory and its read has failed, so it is not freed here.
          for (gint32 i = 0; i < done; i++)
            g_free (strings[i]);
          g_free (strings);
          return FALSE;
        }
    }
  *out = strings;
  return TRUE;
}

// The length of the array at index i: the value of the PDB_INT32 before it.
static gint32 proto_array_length (const ProtoParam *params, gint32 i)
{
  // Answers -1 when there is no usable length: for the first parameter, after a parameter that is
  // not PDB_INT32, or when the value is negative or above PROTO_MAX_ARRAY. For the parameters {
  // PDB_INT32 3, PDB_FLOATARRAY }, index 1 gives 3. Reading, writing and destroying all rely on
  // this same rule, so a length cell must not be changed while its array is alive.
  if (i == 0 || params[i - 1].type != PDB_INT32)
    return -1;
  gint32 n = params[i - 1].data.d_int32;
  return (n >= 0 && n <= PROTO_MAX_ARRAY) ? n : -1;
}

// This and the next two adapters give the signed element types the signature proto_read_numbers
// expects, while the unsigned wire functions do the reading. The doubles need no adapter, as
// wire_read_double already fits.
static gboolean proto_read_int32s (GIOChannel *c, gint32 *d, gint32 n)
{
  return wire_read_int32 (c, reinterpret_cast<guint32 *> (d), n);
}

static gboolean proto_read_int16s (GIOChannel *c, gint16 *d, gint32 n)
{
  return wire_read_int16 (c, reinterpret_cast<guint16 *> (d), n);
}

static gboolean proto_read_int8s (GIOChannel *c, gint8 *d, gint32 n)
{
  return wire_read_int8 (c, reinterpret_cast<guint8 *> (d), n);
}

// Reads the parameter at index i; on failure it keeps nothing of its own.
static gboolean proto_param_read (GIOChannel *channel, ProtoParam *params, gint32 i)
{
  // The whole list is passed in with an index, rather than one parameter, because an array has to
  // look back at the parameter before it.
  ProtoParam *param = &params[i];
  // The slot comes from g_renew and holds arbitrary bytes. Clearing it gives null pointers to the
  // types that carry no value and to the parasite without a name.
  std::memset (param, 0, sizeof *param);
  if (!proto_read_int32 (channel, &param->type))
    return FALSE;

  switch (param->type)
    {
    // IDs and the status travel as one 32-bit integer, just like PDB_INT32. This list must stay
    // the same as the one in proto_param_write, or the two ends would disagree about where the
    // next parameter begins.
    case PDB_INT32:
    case PDB_DISPLAY:
    case PDB_IMAGE:
    case PDB_LAYER:
    case PDB_CHANNEL:
    case PDB_DRAWABLE:
    case PDB_SELECTION:
    case PDB_BOUNDARY:
    case PDB_PATH:
    case PDB_STATUS:
      return proto_read_int32 (channel, &param->data.d_int32);

    case PDB_INT16:
      return wire_read_int16 (channel, reinterpret_cast<guint16 *> (&param->data.d_int16), 1);

    case PDB_INT8:
      return wire_read_int8 (channel, reinterpret_cast<guint8 *> (&param->data.d_int8), 1);

    case PDB_FLOAT:
      return wire_read_double (channel, &param->data.d_float, 1);

    case PDB_STRING:
      return wire_read_string (channel, &param->data.d_string, 1);

    case PDB_INT32ARRAY:
    case PDB_INT16ARRAY:
    case PDB_INT8ARRAY:
    case PDB_FLOATARRAY:
    case PDB_STRINGARRAY:
      {
        gint32 n = proto_array_length (params, i);
        // The sender's array bytes cannot be measured without a length, so the rest of the message
        // cannot be located either; the read fails and the wire error is set.
        if (n < 0)
          {
            g_warning ("wire_read: array parameter %d has no valid length before it", i);
            wire_set_error ();
            return FALSE;
          }
        switch (param->type)
          {
          case PDB_INT32ARRAY:
            return proto_read_numbers (channel, n, &param->data.d_int32array, proto_read_int32s);
          case PDB_INT16ARRAY:
            return proto_read_numbers (channel, n, &param->data.d_int16array, proto_read_int16s);
          case PDB_INT8ARRAY:
            return proto_read_numbers (channel, n, &param->data.d_int8array, proto_read_int8s);
          case PDB_FLOATARRAY:
            return proto_read_numbers (channel, n, &param->data.d_floatarray, wire_read_double);
          // The outer cases admit five array types and four are handled above, so what remains
          // here is PDB_STRINGARRAY.
          default:
            return proto_read_strings (channel, n, &param->data.d_stringarray);
          }
      }

    case PDB_COLOR:
      {
        // The bytes pass through a local array in the fixed order red, green, blue, so the message
        // does not depend on how the colour struct is laid out.
        guint8 rgb[3];
        if (!wire_read_int8 (channel, rgb, 3))
          return FALSE;
        param->data.d_color.red = rgb[0];
        param->data.d_color.green = rgb[1];
        param->data.d_color.blue = rgb[2];
        return TRUE;
      }

    case PDB_PARASITE:
      {
        ProtoParasite *parasite = &param->data.d_parasite;
        if (!wire_read_string (channel, &parasite->name, 1))
          return FALSE;
        // A null name stands for no parasite: neither flags, size nor data follow, and the cleared
        // fields stay zero. The writer stops at the same point.
        if (!parasite->name)
          return TRUE;
        gint32 size = 0;
        gint8 *bytes = nullptr;
        // Flags, size and data are read in this order, since the size must be known before the
        // bytes. A size of 0 succeeds with null data.
        if (proto_read_int32 (channel, &parasite->flags)
            && proto_read_count (channel, &size, WIRE_MAX_STRING)
            && proto_read_numbers (channel, size, &bytes, proto_read_int8s))
          {
            parasite->size = size;
            parasite->data = bytes;
            return TRUE;
          }
        // The name is already owned when a later step fails. The caller destroys only the
        // parameters before this one, so it has to be released here; clearing the struct also
        // removes the dangling pointer.
        g_free (parasite->name);
        std::memset (parasite, 0, sizeof *parasite);
        return FALSE;
      }

    default:
      // PDB_REGION, PDB_END and unknown types carry no value.
      return TRUE;
    }
}

// The mirror of proto_param_read: the type first, then the value in the form the reader expects
// for that type. Any change to one must be made in the other.
static gboolean proto_param_write (GIOChannel *channel, ProtoParam *params, gint32 i)
{
  ProtoParam *param = &params[i];
  if (!proto_write_int32 (channel, param->type))
    return FALSE;

  switch (param->type)
    {
    case PDB_INT32:
    case PDB_DISPLAY:
    case PDB_IMAGE:
    case PDB_LAYER:
    case PDB_CHANNEL:
    case PDB_DRAWABLE:
    case PDB_SELECTION:
    case PDB_BOUNDARY:
    case PDB_PATH:
    case PDB_STATUS:
      return proto_write_int32 (channel, param->data.d_int32);

    case PDB_INT16:
      return wire_write_int16 (channel, reinterpret_cast<guint16 *> (&param->data.d_int16), 1);

    case PDB_INT8:
      return wire_write_int8 (channel, reinterpret_cast<guint8 *> (&param->data.d_int8), 1);

    case PDB_FLOAT:
      return wire_write_double (channel, &param->data.d_float, 1);

    case PDB_STRING:
      return proto_write_string (channel, param->data.d_string);

    case PDB_INT32ARRAY:
    case PDB_INT16ARRAY:
    case PDB_INT8ARRAY:
    case PDB_FLOATARRAY:
    case PDB_STRINGARRAY:
      {
        // The peer reads the array by the length before it, so an array
        // without one cannot be sent.
        gint32 n = proto_array_length (params, i);
        vesk_return_val_if_fail (n >= 0, FALSE);
        // One test serves all five array types, because the pointer members of data are used as
        // sharing the same storage. An empty array may be null.
        vesk_return_val_if_fail (n == 0 || param->data.d_int32array != nullptr, FALSE);
        switch (param->type)
          {
          case PDB_INT32ARRAY:
            return wire_write_int32 (channel,
                                     reinterpret_cast<guint32 *> (param->data.d_int32array), n);
          case PDB_INT16ARRAY:
            return wire_write_int16 (channel,
                                     reinterpret_cast<guint16 *> (param->data.d_int16array), n);
          case PDB_INT8ARRAY:
            return wire_write_int8 (channel,
                                    reinterpret_cast<guint8 *> (param->data.d_int8array), n);
          case PDB_FLOATARRAY:
            return wire_write_double (channel, param->data.d_floatarray, n);
          default:
            return wire_write_string (channel, param->data.d_stringarray, n);
          }
      }

    case PDB_COLOR:
      {
        guint8 rgb[3] = { param->data.d_color.red, param->data.d_color.green,
                          param->data.d_color.blue };
        return wire_write_int8 (channel, rgb, 3);
      }

    case PDB_PARASITE:
      {
        ProtoParasite *parasite = &param->data.d_parasite;
        if (!proto_write_string (channel, parasite->name))
          return FALSE;
        if (!parasite->name)
          return TRUE;
        // A named parasite needs a size of at least 0, and data whenever that size is not 0,
        // because the writer below takes exactly that many bytes from the pointer.
        vesk_return_val_if_fail (parasite->size >= 0, FALSE);
        vesk_return_val_if_fail (parasite->size == 0 || parasite->data != nullptr, FALSE);
        return proto_write_int32 (channel, parasite->flags)
               && proto_write_int32 (channel, parasite->size)
               && wire_write_int8 (channel, static_cast<guint8 *> (parasite->data),
                                   parasite->size);
      }

    // For PDB_REGION, PDB_END and unknown types the type alone is the whole parameter; the reader
    // likewise expects nothing after it.
    default:
      return TRUE;
    }
}

// Reads a count and then that many parameters. Both outputs are cleared first and set only when
// the entire list is in, so a caller sees either a complete list, which it releases with
// proto_params_destroy, or null and 0. An empty list is also null and 0, but with TRUE.
gboolean proto_params_read (GIOChannel *channel, ProtoParam **params, gint32 *nparams)
{
  *params = nullptr;
  *nparams = 0;

  gint32 count;
  if (!proto_read_count (channel, &count, PROTO_MAX_PARAMS))
    return FALSE;
  if (count == 0)
    return TRUE;
  if (!wire_charge (gsize (count) * sizeof (ProtoParam)))
    return FALSE;

  ProtoParam *list = nullptr;
  gint32 capacity = 0;
  for (gint32 i = 0; i < count; i++)
    {
      // Growing may move the list, so this comes before the slot is used, and proto_param_read is
      // given the current base address each time.
      proto_make_room (list, capacity, i, count);
      if (!proto_param_read (channel, list, i))
        {
          // Parameter i has cleaned up after itself, so only the i complete ones before it are
          // destroyed, together with the list. A failure at index 2 destroys parameters 0 and 1.
          proto_params_destroy (list, i);
          return FALSE;
        }
    }
  *params = list;
  *nparams = count;
  return TRUE;
}

// Writes the count, then the parameters in order. The order matters beyond their meaning: an array
// is only writable directly after its PDB_INT32 length.
gboolean proto_params_write (GIOChannel *channel, ProtoParam *params, gint32 nparams)
{
  vesk_return_val_if_fail (nparams >= 0, FALSE);
  vesk_return_val_if_fail (nparams == 0 || params != nullptr, FALSE);

  if (!proto_write_int32 (channel, nparams))
    return FALSE;
  for (gint32 i = 0; i < nparams; i++)
    if (!proto_param_write (channel, params, i))
      return FALSE;
  return TRUE;
}

// Frees what each parameter owns and then the list itself. Null is accepted. The list must still
// be in the order it was read or built in, since the string arrays find their length in the
// parameter before them.
void proto_params_destroy (ProtoParam *params, gint32 nparams)
{
  if (!params)
    return;

  for (gint32 i = 0; i < nparams; i++)
    {
      ProtoParam *param = &params[i];
      switch (param->type)
        {
        case PDB_STRING:
        case PDB_INT32ARRAY:
        case PDB_INT16ARRAY:
        case PDB_INT8ARRAY:
        case PDB_FLOATARRAY:
          // These types own a single block, and d_string shares its storage with the array
          // pointers, so freeing through it releases whichever one is held. Null, as left by an
          // empty array, is fine for g_free.
          g_free (param->data.d_string);
          break;
        case PDB_STRINGARRAY:
          {
            gint32 n = proto_array_length (params, i);
            // Without a valid length n is -1 and the loop does not run; only the pointer array is
            // then freed.
            if (param->data.d_stringarray)
              for (gint32 j = 0; j < n; j++)
                g_free (param->data.d_stringarray[j]);
            g_free (param->data.d_stringarray);
          }
          break;
        case PDB_PARASITE:
          g_free (param->data.d_parasite.name);
          g_free (param->data.d_parasite.data);
          break;
        default:
          break;
        }
    }
  g_free (params);
}

// Messages without a body.

static gboolean proto_empty_read (GIOChannel *, WireMessage *msg)
{
  // Clears the body pointer so that the message carries no leftover value; the matching destroy
  // function has nothing to free.
  msg->data = nullptr;
  return TRUE;
}

static gboolean proto_empty_write (GIOChannel *, WireMessage *)
{
  return TRUE;
}

static void proto_empty_destroy (WireMessage *)
{
}

// Configuration.

static gboolean proto_config_read (GIOChannel *channel, WireMessage *msg)
{
  ProtoConfig *config = g_new0 (ProtoConfig, 1);
  guint32 head[4];
  guint8 cmap_and_cube[4];
  // The wire order is four integers, the gamma double, four bytes and the display ID. The && chain
  // stops at the first failure, and the single allocation is then all there is to free.
  gboolean ok = wire_read_int32 (channel, head, 4)
                && wire_read_double (channel, &config->gamma, 1)
                && wire_read_int8 (channel, cmap_and_cube, 4)
                && proto_read_int32 (channel, &config->display_ID);
  if (!ok)
    {
      g_free (config);
      return FALSE;
    }
  config->version = static_cast<gint32> (head[0]);
  config->tile_width = static_cast<gint32> (head[1]);
  config->tile_height = static_cast<gint32> (head[2]);
  config->shm_ID = static_cast<gint32> (head[3]);
  // The first of the four bytes is install_cmap, the other three are the colour cube; the writer
  // packs them the same way.
  config->install_cmap = static_cast<gint8> (cmap_and_cube[0]);
  config->color_cube[0] = cmap_and_cube[1];
  config->color_cube[1] = cmap_and_cube[2];
  config->color_cube[2] = cmap_and_cube[3];
  msg->data = config;
  return TRUE;
}

static gboolean proto_config_write_body (GIOChannel *channel, WireMessage *msg)
{
  ProtoConfig *config = static_cast<ProtoConfig *> (msg->data);
  guint32 head[4] = { guint32 (config->version), guint32 (config->tile_width),
                      guint32 (config->tile_height), guint32 (config->shm_ID) };
  guint8 cmap_and_cube[4] = { guint8 (config->install_cmap), config->color_cube[0],
                              config->color_cube[1], config->color_cube[2] };
  return wire_write_int32 (channel, head, 4)
         && wire_write_double (channel, &config->gamma, 1)
         && wire_write_int8 (channel, cmap_and_cube, 4)
         && proto_write_int32 (channel, config->display_ID);
}

static void proto_config_destroy (WireMessage *msg)
{
  g_free (msg->data);
}

// Tile requests.

static gboolean proto_tile_req_read (GIOChannel *channel, WireMessage *msg)
{
  // The fields are read onto the stack first, so a failed read has nothing to free. They are
  // copied to the heap on success because proto_tile_req_destroy releases the body with g_free.
  ProtoTileReq fields;
  if (!proto_tile_req_read_body (channel, &fields))
    return FALSE;
  msg->data = g_memdup2 (&fields, sizeof fields);
  return TRUE;
}

static gboolean proto_tile_req_write_body (GIOChannel *channel, WireMessage *msg)
{
  ProtoTileReq *tile_req = static_cast<ProtoTileReq *> (msg->data);
  guint32 fields[3] = { guint32 (tile_req->drawable_ID), guint32 (tile_req->tile_num),
                        guint32 (tile_req->shadow) };
  return wire_write_int32 (channel, fields, 3);
}

static void proto_tile_req_destroy (WireMessage *msg)
{
  g_free (msg->data);
}

// Tile data.

static gboolean proto_tile_data_size (const ProtoTileData *tile_data, gint32 *size)
{
  // Each dimension is checked before the multiplication, so the product is bounded by the three
  // limits. 3 bytes by 10 by 4 pixels gives 120. Zero in any dimension is valid and gives size 0;
  // *size is not written on failure.
  if (tile_data->bpp < 0 || tile_data->bpp > PROTO_MAX_BPP
      || tile_data->width < 0 || tile_data->width > PROTO_TILE_WIDTH
      || tile_data->height < 0 || tile_data->height > PROTO_TILE_HEIGHT)
    return FALSE;
  *size = tile_data->bpp * tile_data->width * tile_data->height;
  return TRUE;
}

// Reads consecutive INT32 fields into their places, which are left as they
// were when the read fails.
static gboolean proto_read_fields (GIOChannel *channel, std::initializer_list<gint32 *> places)
{
  guint32 fields[8];
  // The local buffer takes eight fields at most, so a longer list of places needs a larger buffer.
  // The order of the places is the order on the wire.
  vesk_return_val_if_fail (places.size () <= G_N_ELEMENTS (fields), FALSE);
  if (!wire_read_int32 (channel, fields, gint (places.size ())))
    return FALSE;
  const guint32 *field = fields;
  for (gint32 *place : places)
    *place = static_cast<gint32> (*field++);
  return TRUE;
}

// Reads the seven integers before the pixels and leaves the pixels in the channel;
// proto_tile_data_bytes then tells how many bytes are waiting. The data pointer comes out null. A
// failed read leaves *tile_data as it was, but a size out of range is found only after the fields
// have been stored.
gboolean proto_tile_data_read_head (GIOChannel *channel, ProtoTileData *tile_data)
{
  ProtoTileData head = {};
  if (!proto_read_fields (channel, { &head.drawable_ID, &head.tile_num, &head.shadow, &head.bpp,
                                     &head.width, &head.height, &head.use_shm }))
    return FALSE;
  *tile_data = head;

  gint32 size;
  // The dimensions decide how many bytes follow only when use_shm is 0; otherwise the message ends
  // with the head and there is no length to check.
  if (tile_data->use_shm == 0 && !proto_tile_data_size (tile_data, &size))
    {
      g_warning ("wire_read: tile of %d×%d pixels of %d bytes out of range",
                 tile_data->width, tile_data->height, tile_data->bpp);
      wire_set_error ();
      return FALSE;
    }
  return TRUE;
}

gint32 proto_tile_data_bytes (const ProtoTileData *tile_data)
{
  gint32 size = 0;
  // 0 means that no pixel bytes follow in the channel: the tile uses shared memory, is empty, or
  // has dimensions out of range.
  if (tile_data->use_shm != 0 || !proto_tile_data_size (tile_data, &size))
    return 0;
  return size;
}

gboolean proto_tile_req_read_body (GIOChannel *channel, ProtoTileReq *tile_req)
{
  return proto_read_fields (channel,
                            { &tile_req->drawable_ID, &tile_req->tile_num, &tile_req->shadow });
}

static gboolean proto_tile_data_read (GIOChannel *channel, WireMessage *msg)
{
  ProtoTileData head;
  if (!proto_tile_data_read_head (channel, &head))
    return FALSE;

  ProtoTileData *tile_data = g_new (ProtoTileData, 1);
  *tile_data = head;
  // The size is already bounded by the tile limits, so the block is allocated in one go. With size
  // 0 the data pointer stays null from the head.
  if (gint32 size = proto_tile_data_bytes (&head))
    {
      tile_data->data = static_cast<guint8 *> (g_malloc (size));
      if (!wire_read_int8 (channel, tile_data->data, size))
        {
          g_free (tile_data->data);
          g_free (tile_data);
          return FALSE;
        }
    }
  msg->data = tile_data;
  return TRUE;
}

static gboolean proto_tile_data_write_body (GIOChannel *channel, WireMessage *msg)
{
  ProtoTileData *tile_data = static_cast<ProtoTileData *> (msg->data);
  guint32 fields[7] = { guint32 (tile_data->drawable_ID), guint32 (tile_data->tile_num),
                        guint32 (tile_data->shadow), guint32 (tile_data->bpp),
                        guint32 (tile_data->width), guint32 (tile_data->height),
                        guint32 (tile_data->use_shm) };
  if (!wire_write_int32 (channel, fields, 7))
    return FALSE;
  // The reader takes no pixels for a shared memory tile, so sending them would make it read pixel
  // bytes as the next message.
  if (tile_data->use_shm != 0)
    return TRUE;

  gint32 size;
  vesk_return_val_if_fail (proto_tile_data_size (tile_data, &size), FALSE);
  vesk_return_val_if_fail (size == 0 || tile_data->data != nullptr, FALSE);
  return wire_write_int8 (channel, tile_data->data, size);
}

static void proto_tile_data_destroy (WireMessage *msg)
{
  ProtoTileData *tile_data = static_cast<ProtoTileData *> (msg->data);
  if (tile_data)
    g_free (tile_data->data);
  g_free (tile_data);
}

// Procedure runs and returns, plain and temporary.

static gboolean proto_proc_run_read (GIOChannel *channel, WireMessage *msg)
{
  ProtoProcRun *proc_run = g_new0 (ProtoProcRun, 1);
  // proto_params_read leaves nothing allocated when it fails, so only the name and the struct are
  // freed. The name is null from g_new0 if it was never read, which g_free accepts.
  if (!wire_read_string (channel, &proc_run->name, 1)
      || !proto_params_read (channel, &proc_run->params, &proc_run->nparams))
    {
      g_free (proc_run->name);
      g_free (proc_run);
      return FALSE;
    }
  msg->data = proc_run;
  return TRUE;
}

static gboolean proto_proc_run_write_body (GIOChannel *channel, WireMessage *msg)
{
  ProtoProcRun *proc_run = static_cast<ProtoProcRun *> (msg->data);
  return proto_write_string (channel, proc_run->name)
         && proto_params_write (channel, proc_run->params, proc_run->nparams);
}

static void proto_proc_run_destroy (WireMessage *msg)
{
  ProtoProcRun *proc_run = static_cast<ProtoProcRun *> (msg->data);
  if (!proc_run)
    return;
  g_free (proc_run->name);
  proto_params_destroy (proc_run->params, proc_run->nparams);
  g_free (proc_run);
}

// Procedure installation.

static gboolean proto_param_defs_read (GIOChannel *channel, gint32 n, ProtoParamDef **out)
{
  *out = nullptr;
  if (n == 0)
    return TRUE;
  if (!wire_charge (gsize (n) * sizeof (ProtoParamDef)))
    return FALSE;

  ProtoParamDef *defs = nullptr;
  gint32 capacity = 0;
  for (gint32 i = 0; i < n; i++)
    {
      proto_make_room (defs, capacity, i, n);
      // Taken only after proto_make_room, because growing may have moved the array.
      ProtoParamDef *def = &defs[i];
      // The new slot is uninitialised. Without this, a failure while reading the type would make
      // the cleanup below free an arbitrary pointer.
      def->name = def->description = nullptr;
      if (proto_read_int32 (channel, &def->type)
          && wire_read_string (channel, &def->name, 1)
          && wire_read_string (channel, &def->description, 1))
        continue;

      // The entry that failed may already own its name. Its description is the last thing read, so
      // a failure means there is none to free; the entries before it own both strings.
      g_free (def->name);
      for (gint32 j = 0; j < i; j++)
        {
          g_free (defs[j].name);
          g_free (defs[j].description);
        }
      g_free (defs);
      return FALSE;
    }
  *out = defs;
  return TRUE;
}

static gboolean proto_param_defs_write (GIOChannel *channel, ProtoParamDef *defs, gint32 n)
{
  vesk_return_val_if_fail (n >= 0 && (n == 0 || defs != nullptr), FALSE);
  for (gint32 i = 0; i < n; i++)
    if (!proto_write_int32 (channel, defs[i].type)
        || !proto_write_string (channel, defs[i].name)
        || !proto_write_string (channel, defs[i].description))
      return FALSE;
  return TRUE;
}

static void proto_param_defs_free (ProtoParamDef *defs, gint32 n)
{
  if (!defs)
    return;
  for (gint32 i = 0; i < n; i++)
    {
      g_free (defs[i].name);
      g_free (defs[i].description);
    }
  g_free (defs);
}

// Also used for a half-read body, so it has to cope with null strings and null lists. The struct
// itself is dereferenced and must not be null.
static void proto_proc_install_free (ProtoProcInstall *proc_install)
{
  g_free (proc_install->name);
  g_free (proc_install->blurb);
  g_free (proc_install->help);
  g_free (proc_install->author);
  g_free (proc_install->copyright);
  g_free (proc_install->date);
  g_free (proc_install->menu_path);
  g_free (proc_install->image_types);
  proto_param_defs_free (proc_install->params, proc_install->nparams);
  proto_param_defs_free (proc_install->return_vals, proc_install->nreturn_vals);
  g_free (proc_install);
}

static gboolean proto_proc_install_read (GIOChannel *channel, WireMessage *msg)
{
  ProtoProcInstall *proc_install = g_new0 (ProtoProcInstall, 1);
  gint32 nparams = 0, nreturn_vals = 0;
  // Reads eight strings starting at name as one array, which requires name and the seven strings
  // after it to be adjacent char pointers in ProtoProcInstall. Adding or moving a member among
  // them breaks both this and the writer. Both counts come before either definition list on the
  // wire.
  gboolean ok = wire_read_string (channel, &proc_install->name, 8)
                && proto_read_int32 (channel, &proc_install->type)
                && proto_read_count (channel, &nparams, PROTO_MAX_PARAMS)
                && proto_read_count (channel, &nreturn_vals, PROTO_MAX_PARAMS)
                && proto_param_defs_read (channel, nparams, &proc_install->params);
  if (ok)
    {
      // Each count is stored only once its list has been read, so the cleanup never walks a list
      // further than it goes.
      proc_install->nparams = nparams;
      ok = proto_param_defs_read (channel, nreturn_vals, &proc_install->return_vals);
      if (ok)
        proc_install->nreturn_vals = nreturn_vals;
    }
  if (!ok)
    {
      proto_proc_install_free (proc_install);
      return FALSE;
    }
  msg->data = proc_install;
  return TRUE;
}

static gboolean proto_proc_install_write_body (GIOChannel *channel, WireMessage *msg)
{
  ProtoProcInstall *proc_install = static_cast<ProtoProcInstall *> (msg->data);
  return wire_write_string (channel, &proc_install->name, 8)
         && proto_write_int32 (channel, proc_install->type)
         && proto_write_int32 (channel, proc_install->nparams)
         && proto_write_int32 (channel, proc_install->nreturn_vals)
         && proto_param_defs_write (channel, proc_install->params, proc_install->nparams)
         && proto_param_defs_write (channel, proc_install->return_vals,
                                    proc_install->nreturn_vals);
}

static void proto_proc_install_destroy (WireMessage *msg)
{
  // Tested here because proto_proc_install_free reads through the pointer.
  if (msg->data)
    proto_proc_install_free (static_cast<ProtoProcInstall *> (msg->data));
}

// Procedure uninstallation.

static gboolean proto_proc_uninstall_read (GIOChannel *channel, WireMessage *msg)
{
  ProtoProcUninstall *proc_uninstall = g_new0 (ProtoProcUninstall, 1);
  if (!wire_read_string (channel, &proc_uninstall->name, 1))
    {
      g_free (proc_uninstall);
      return FALSE;
    }
  msg->data = proc_uninstall;
  return TRUE;
}

static gboolean proto_proc_uninstall_write_body (GIOChannel *channel, WireMessage *msg)
{
  ProtoProcUninstall *proc_uninstall = static_cast<ProtoProcUninstall *> (msg->data);
  return proto_write_string (channel, proc_uninstall->name);
}

static void proto_proc_uninstall_destroy (WireMessage *msg)
{
  ProtoProcUninstall *proc_uninstall = static_cast<ProtoProcUninstall *> (msg->data);
  if (proc_uninstall)
    g_free (proc_uninstall->name);
  g_free (proc_uninstall);
}

// The read, write and destroy functions above are handed to the wire layer only here, so this must
// run before these messages are exchanged. A new message type needs its own registration.
void proto_init ()
{
  wire_register (PROTO_QUIT, proto_empty_read, proto_empty_write, proto_empty_destroy);
  wire_register (PROTO_CONFIG, proto_config_read, proto_config_write_body, proto_config_destroy);
  wire_register (PROTO_TILE_REQ, proto_tile_req_read, proto_tile_req_write_body,
                 proto_tile_req_destroy);
  wire_register (PROTO_TILE_ACK, proto_empty_read, proto_empty_write, proto_empty_destroy);
  wire_register (PROTO_TILE_DATA, proto_tile_data_read, proto_tile_data_write_body,
                 proto_tile_data_destroy);
  // Runs and returns, plain and temporary, have the same body, a name and a parameter list, so
  // four types share one set of functions and only the message type tells them apart.
  wire_register (PROTO_PROC_RUN, proto_proc_run_read, proto_proc_run_write_body,
                 proto_proc_run_destroy);
  wire_register (PROTO_PROC_RETURN, proto_proc_run_read, proto_proc_run_write_body,
                 proto_proc_run_destroy);
  wire_register (PROTO_TEMP_PROC_RUN, proto_proc_run_read, proto_proc_run_write_body,
                 proto_proc_run_destroy);
  wire_register (PROTO_TEMP_PROC_RETURN, proto_proc_run_read, proto_proc_run_write_body,
                 proto_proc_run_destroy);
  wire_register (PROTO_PROC_INSTALL, proto_proc_install_read, proto_proc_install_write_body,
                 proto_proc_install_destroy);
  wire_register (PROTO_PROC_UNINSTALL, proto_proc_uninstall_read,
                 proto_proc_uninstall_write_body, proto_proc_uninstall_destroy);
  wire_register (PROTO_EXTENSION_ACK, proto_empty_read, proto_empty_write, proto_empty_destroy);
  wire_register (PROTO_TYPE_12, proto_empty_read, proto_empty_write, proto_empty_destroy);
}

// Common end of the public writers: the registered write function for the type produces the body,
// then the channel is flushed so the message does not wait in a buffer. The body stays the
// caller's and is not freed here. FALSE means that either the write or the flush failed.
static gboolean proto_send (GIOChannel *channel, guint32 type, gpointer body)
{
  WireMessage msg = { type, body };
  if (!wire_write_msg (channel, &msg))
    return FALSE;
  return wire_flush (channel);
}

gboolean proto_quit_write (GIOChannel *channel)
{
  return proto_send (channel, PROTO_QUIT, nullptr);
}

gboolean proto_config_write (GIOChannel *channel, ProtoConfig *config)
{
  return proto_send (channel, PROTO_CONFIG, config);
}

gboolean proto_tile_req_write (GIOChannel *channel, ProtoTileReq *tile_req)
{
  return proto_send (channel, PROTO_TILE_REQ, tile_req);
}

gboolean proto_tile_ack_write (GIOChannel *channel)
{
  return proto_send (channel, PROTO_TILE_ACK, nullptr);
}

gboolean proto_tile_data_write (GIOChannel *channel, ProtoTileData *tile_data)
{
  return proto_send (channel, PROTO_TILE_DATA, tile_data);
}

gboolean proto_proc_run_write (GIOChannel *channel, ProtoProcRun *proc_run)
{
  return proto_send (channel, PROTO_PROC_RUN, proc_run);
}

// Takes the same struct as a run; the reader at the other end learns from the type that it is an
// answer.
gboolean proto_proc_return_write (GIOChannel *channel, ProtoProcRun *proc_return)
{
  return proto_send (channel, PROTO_PROC_RETURN, proc_return);
}

gboolean proto_temp_proc_run_write (GIOChannel *channel, ProtoProcRun *proc_run)
{
  return proto_send (channel, PROTO_TEMP_PROC_RUN, proc_run);
}

gboolean proto_temp_proc_return_write (GIOChannel *channel, ProtoProcRun *proc_return)
{
  return proto_send (channel, PROTO_TEMP_PROC_RETURN, proc_return);
}

gboolean proto_proc_install_write (GIOChannel *channel, ProtoProcInstall *proc_install)
{
  return proto_send (channel, PROTO_PROC_INSTALL, proc_install);
}

gboolean proto_proc_uninstall_write (GIOChannel *channel, ProtoProcUninstall *proc_uninstall)
{
  return proto_send (channel, PROTO_PROC_UNINSTALL, proc_uninstall);
}

gboolean proto_extension_ack_write (GIOChannel *channel)
{
  return proto_send (channel, PROTO_EXTENSION_ACK, nullptr);
}

// Sends the type alone, as its registered functions are the empty ones.
gboolean proto_type_12_write (GIOChannel *channel)
{
  return proto_send (channel, PROTO_TYPE_12, nullptr);
}
