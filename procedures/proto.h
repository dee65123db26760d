#pragma once

// The thirteen messages between the editor and plug-in programs, their
// bodies and the codec of typed parameters.  Plug-in programs depend on
// every byte of the layout.

#include "procedures/wire.h"

enum ProtoMessageType
{
  PROTO_QUIT = 0,
  PROTO_CONFIG,
  PROTO_TILE_REQ,
  PROTO_TILE_ACK,
  PROTO_TILE_DATA,
  PROTO_PROC_RUN,
  PROTO_PROC_RETURN,
  PROTO_TEMP_PROC_RUN,
  PROTO_TEMP_PROC_RETURN,
  PROTO_PROC_INSTALL,
  PROTO_PROC_UNINSTALL,
  PROTO_EXTENSION_ACK,
  PROTO_TYPE_12              // carries nothing; accepted and ignored
};

// The protocol's version and tile edges, as the configuration announces them.
inline constexpr gint32 PROTO_VERSION = 3;
inline constexpr gint32 PROTO_TILE_WIDTH = 64;
inline constexpr gint32 PROTO_TILE_HEIGHT = 64;
inline constexpr gint32 PROTO_MAX_BPP = 4;

// Most parameters of one list, and elements of one array, a peer may send.
inline constexpr gint32 PROTO_MAX_PARAMS = 1 << 16;
inline constexpr gint32 PROTO_MAX_ARRAY = 1 << 24;

struct ProtoConfig
{
  gint32 version;
  gint32 tile_width;
  gint32 tile_height;
  gint32 shm_ID;
  gdouble gamma;
  gint8 install_cmap;
  gint8 use_xshm;            // not transmitted
  guint8 color_cube[4];      // the fourth is not transmitted
  gint32 display_ID;
};

struct ProtoTileReq
{
  gint32 drawable_ID;        // -1: the plug-in sends a tile
  gint32 tile_num;
  gint32 shadow;
};

struct ProtoTileData
{
  gint32 drawable_ID;
  gint32 tile_num;
  gint32 shadow;
  gint32 bpp;
  gint32 width;
  gint32 height;
  gint32 use_shm;
  guint8 *data;              // bpp × width × height bytes; nullptr when none were sent
};

struct ProtoParasite
{
  char *name;
  gint32 flags;
  gint32 size;
  gpointer data;             // nullptr when size is 0
};

struct ProtoParam
{
  gint32 type;               // PDBArgType
  union
  {
    gint32 d_int32;          // also every ID and the status
    gint16 d_int16;
    gint8 d_int8;
    gdouble d_float;
    char *d_string;
    gint32 *d_int32array;
    gint16 *d_int16array;
    gint8 *d_int8array;
    gdouble *d_floatarray;
    char **d_stringarray;
    struct { guint8 red, green, blue; } d_color;
    ProtoParasite d_parasite;
  } data;
};

// Also the body of proc return, temp proc run and temp proc return.
struct ProtoProcRun
{
  char *name;
  gint32 nparams;
  ProtoParam *params;
};

struct ProtoParamDef
{
  gint32 type;
  char *name;
  char *description;
};

struct ProtoProcInstall
{
  char *name;
  char *blurb;
  char *help;
  char *author;
  char *copyright;
  char *date;
  char *menu_path;
  char *image_types;
  gint32 type;               // PDBProcType
  gint32 nparams;
  gint32 nreturn_vals;
  ProtoParamDef *params;
  ProtoParamDef *return_vals;
};

struct ProtoProcUninstall
{
  char *name;
};

// Registers the codecs of all thirteen types with the wire layer.
void proto_init ();

// Each writes its message and flushes; TRUE only when both succeed.
gboolean proto_quit_write (GIOChannel *channel);
gboolean proto_config_write (GIOChannel *channel, ProtoConfig *config);
gboolean proto_tile_req_write (GIOChannel *channel, ProtoTileReq *tile_req);
gboolean proto_tile_ack_write (GIOChannel *channel);
gboolean proto_tile_data_write (GIOChannel *channel, ProtoTileData *tile_data);
gboolean proto_proc_run_write (GIOChannel *channel, ProtoProcRun *proc_run);
gboolean proto_proc_return_write (GIOChannel *channel, ProtoProcRun *proc_return);
gboolean proto_temp_proc_run_write (GIOChannel *channel, ProtoProcRun *proc_run);
gboolean proto_temp_proc_return_write (GIOChannel *channel, ProtoProcRun *proc_return);
gboolean proto_proc_install_write (GIOChannel *channel, ProtoProcInstall *proc_install);
gboolean proto_proc_uninstall_write (GIOChannel *channel, ProtoProcUninstall *proc_uninstall);
gboolean proto_extension_ack_write (GIOChannel *channel);
gboolean proto_type_12_write (GIOChannel *channel);

// A TILE_DATA body read in two steps, so that its pixels can go straight to
// where they belong: the seven fields, checked as the message's reader
// checks them (data stays none), then proto_tile_data_bytes bytes of pixels
// (0 when use_shm is set), which the caller reads from the channel.
gboolean proto_tile_data_read_head (GIOChannel *channel, ProtoTileData *tile_data);
gint32 proto_tile_data_bytes (const ProtoTileData *tile_data);
// A TILE_REQ body read into the caller's record, for a reader that must not
// allocate a message per tile.
gboolean proto_tile_req_read_body (GIOChannel *channel, ProtoTileReq *tile_req);

// A parameter list: an int32 count, then each parameter's type and value.
// An array takes its length from the parameter before it, which must be a
// PDB_INT32 of 0..PROTO_MAX_ARRAY.  Reading answers nullptr for no
// parameters and keeps nothing when it fails.
gboolean proto_params_read (GIOChannel *channel, ProtoParam **params, gint32 *nparams);
gboolean proto_params_write (GIOChannel *channel, ProtoParam *params, gint32 nparams);
void proto_params_destroy (ProtoParam *params, gint32 nparams);
