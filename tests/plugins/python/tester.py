#!/usr/bin/env python3
"""A plug-in program on the Python codec (vesk_wire).  Its procedures are
those of the C++ tester, named plug_in_py_...:

  py_echo      answers every argument it is given, one of every type
  py_invert    inverts a drawable tile by tile into its shadow, asking the
               editor's "test_drawable_info" for the drawable's size, has
               "test_merge_shadow" merge it, reads the first shadow tile back
               and puts the first tile back as it was
  py_callback  calls procedures of the editor: "test_sum", an unknown one,
               and "test_sum" with arguments of the wrong types
  py_temp      installs py_temp_double and has the editor run it through
               "test_call_temp"
  py_server    an extension serving py_serve_double and py_serve_echo
  py_load      a load handler, registered during the query
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import vesk_wire as w  # noqa: E402

PREFIX = "py"

ALL_TYPES = [
    (w.INT32, "int32"), (w.INT16, "int16"), (w.INT8, "int8"), (w.FLOAT, "float"),
    (w.STRING, "string"), (w.INT32, "n1"), (w.INT32ARRAY, "int32s"), (w.INT32, "n2"),
    (w.INT16ARRAY, "int16s"), (w.INT32, "n3"), (w.INT8ARRAY, "int8s"), (w.INT32, "n4"),
    (w.FLOATARRAY, "floats"), (w.INT32, "n5"), (w.STRINGARRAY, "strings"),
    (w.COLOR, "color"), (w.DISPLAY, "display"), (w.IMAGE, "image"), (w.LAYER, "layer"),
    (w.CHANNEL, "channel"), (w.DRAWABLE, "drawable"), (w.SELECTION, "selection"),
    (w.BOUNDARY, "boundary"), (w.PATH, "path"), (w.PARASITE, "parasite"),
    (w.STATUS, "status"),
]


def name(suffix):
    return "plug_in_" + PREFIX + "_" + suffix


def rows(pairs):
    return [w.ParamDef(t, n, "") for t, n in pairs]


class PlugIn:
    def __init__(self, read_fd, write_fd):
        self.wire = w.Wire(read_fd, write_fd)

    def install(self, proc, menu_path, image_types, kind, params, returns):
        self.wire.send(w.Message(w.PROC_INSTALL, w.ProcInstall(
            proc, "test procedure", "", "vesk", "vesk", "2024", menu_path, image_types,
            kind, rows(params), rows(returns))))

    def run_procedure(self, proc, params, temp_handler=None):
        """Runs a procedure of the editor; serves temporary runs meanwhile."""
        self.wire.send(w.Message(w.PROC_RUN, w.ProcRun(proc, params)))
        while True:
            msg = self.wire.recv()
            if msg.type == w.PROC_RETURN:
                return msg.body.params
            if msg.type == w.TEMP_PROC_RUN and temp_handler:
                self.serve_temp(msg.body, temp_handler)
                continue
            raise w.WireError("unexpected message %d" % msg.type)

    def serve_temp(self, run, handler):
        self.wire.send(w.Message(w.TEMP_PROC_RETURN, w.ProcRun(run.name, handler(run))))

    def get_tile(self, drawable, tile_num, shadow):
        self.wire.send(w.Message(w.TILE_REQ, w.TileReq(drawable, tile_num, shadow)))
        msg = self.wire.recv()
        if msg.type != w.TILE_DATA:
            raise w.WireError("expected tile data")
        self.wire.send(w.Message(w.TILE_ACK))
        return msg.body

    def put_tile(self, drawable, tile_num, shadow, bpp, width, height, data):
        self.wire.send(w.Message(w.TILE_REQ, w.TileReq(-1, 0, 0)))
        if self.wire.recv().type != w.TILE_DATA:
            raise w.WireError("expected the go-ahead")
        self.wire.send(w.Message(w.TILE_DATA, w.TileData(
            drawable, tile_num, shadow, bpp, width, height, 0, data)))
        if self.wire.recv().type != w.TILE_ACK:
            raise w.WireError("expected the tile's acknowledgement")

    # Query ----------------------------------------------------------------

    def query(self):
        self.install(name("echo"), None, None, w.PLUGIN, ALL_TYPES, ALL_TYPES)
        self.install(name("invert"), "<Image>/Filters/Test/%s invert" % PREFIX,
                     "RGB*, GRAY*", w.PLUGIN,
                     [(w.INT32, "run_mode"), (w.IMAGE, "image"), (w.DRAWABLE, "drawable")], [])
        self.install(name("callback"), None, None, w.PLUGIN,
                     [(w.INT32, "a"), (w.INT32, "b")],
                     [(w.INT32, "sum"), (w.INT32, "unknown_count"), (w.INT32, "unknown_type"),
                      (w.INT32, "wrong_status"), (w.INT32, "wrong_count")])
        self.install(name("temp"), None, None, w.PLUGIN, [(w.INT32, "value")],
                     [(w.INT32, "result")])
        self.install(name("server"), None, None, w.EXTENSION, [], [])
        self.install(name("load"), "<Load>/%s test" % PREFIX, None, w.PLUGIN,
                     [(w.INT32, "run_mode"), (w.STRING, "filename"),
                      (w.STRING, "raw_filename")],
                     [(w.IMAGE, "image")])
        self.run_procedure("vesk_register_magic_load_handler",
                           [w.Param(w.STRING, name("load")), w.Param(w.STRING, "tst,tist"),
                            w.Param(w.STRING, ""), w.Param(w.STRING, "0,string,TST")])
        self.wire.send(w.Message(w.QUIT))

    # Procedures -----------------------------------------------------------

    @staticmethod
    def echo(params):
        return [w.Param(w.STATUS, w.SUCCESS)] + list(params)

    def invert(self, params):
        drawable = params[2].value
        info = self.run_procedure("test_drawable_info", [w.Param(w.DRAWABLE, drawable)])
        if len(info) != 4 or info[0].value != w.SUCCESS:
            return [w.Param(w.STATUS, w.EXECUTION_ERROR)]
        width, height = info[1].value, info[2].value
        # Every tile inverted into the shadow, which the editor then merges
        # into the drawable.
        tiles = ((width + 63) // 64) * ((height + 63) // 64)
        first = first_inverted = None
        for t in range(tiles):
            tile = self.get_tile(drawable, t, 0)
            inverted = bytes(255 - b for b in tile.data)
            if t == 0:
                first, first_inverted = tile, inverted
            self.put_tile(drawable, t, 1, tile.bpp, tile.width, tile.height, inverted)
        merged = self.run_procedure("test_merge_shadow", [w.Param(w.DRAWABLE, drawable)])
        if not merged or merged[0].value != w.SUCCESS:
            return [w.Param(w.STATUS, w.EXECUTION_ERROR)]
        # The shadow reads back as written; the first tile goes back into
        # the drawable itself as it was.
        if self.get_tile(drawable, 0, 1).data != first_inverted:
            return [w.Param(w.STATUS, w.EXECUTION_ERROR)]
        self.put_tile(drawable, 0, 0, first.bpp, first.width, first.height, first.data)
        return [w.Param(w.STATUS, w.SUCCESS)]

    def callback(self, params):
        a, b = params[0], params[1]
        total = self.run_procedure("test_sum", [a, b])[1].value
        unknown = self.run_procedure("no_such_procedure", [])
        wrong = self.run_procedure("test_sum", [w.Param(w.STRING, "x"), b])
        values = [total, len(unknown), unknown[0].type, wrong[0].value, len(wrong)]
        return [w.Param(w.STATUS, w.SUCCESS)] + [w.Param(w.INT32, v) for v in values]

    @staticmethod
    def serve_double(run):
        return [w.Param(w.STATUS, w.SUCCESS), w.Param(w.INT32, 2 * run.params[1].value)]

    def temp(self, params):
        temp_name = name("temp_double")
        self.install(temp_name, "<Toolbox>/Xtns/%s temp double" % PREFIX, None, w.TEMPORARY,
                     [(w.INT32, "run_mode"), (w.INT32, "x")], [(w.INT32, "doubled")])
        result = self.run_procedure("test_call_temp",
                                    [w.Param(w.STRING, temp_name), params[0]],
                                    self.serve_double)
        return [w.Param(w.STATUS, w.SUCCESS), w.Param(w.INT32, result[1].value)]

    def serve(self):
        self.install(name("serve_double"), None, None, w.TEMPORARY,
                     [(w.INT32, "run_mode"), (w.INT32, "x")], [(w.INT32, "doubled")])
        self.install(name("serve_echo"), None, None, w.TEMPORARY, ALL_TYPES, ALL_TYPES)
        self.wire.send(w.Message(w.EXTENSION_ACK))
        while True:
            msg = self.wire.recv()
            if msg.type == w.QUIT:
                return 0
            if msg.type != w.TEMP_PROC_RUN:
                return 1
            if msg.body.name == name("serve_double"):
                self.serve_temp(msg.body, self.serve_double)
            else:
                self.serve_temp(msg.body, lambda run: self.echo(run.params))

    def run(self):
        if self.wire.recv().type != w.CONFIG:
            return 1
        msg = self.wire.recv()
        if msg.type != w.PROC_RUN:
            return 1
        proc, params = msg.body.name, msg.body.params
        if proc == name("server"):
            return self.serve()
        if proc == name("echo"):
            values = self.echo(params)
        elif proc == name("invert"):
            values = self.invert(params)
        elif proc == name("callback"):
            values = self.callback(params)
        elif proc == name("temp"):
            values = self.temp(params)
        elif proc == name("load"):
            values = [w.Param(w.STATUS, w.SUCCESS), w.Param(w.IMAGE, 7)]
        else:
            values = [w.Param(w.STATUS, w.CALLING_ERROR)]
        self.wire.send(w.Message(w.PROC_RETURN, w.ProcRun(proc, values)))
        return 0


def main(argv):
    if len(argv) < 5 or argv[1] != "-vesk":
        sys.stderr.write("%s is a plug-in of the editor\n" % argv[0])
        return 1
    plug_in = PlugIn(int(argv[2]), int(argv[3]))
    if argv[4] == "-query":
        plug_in.query()
        return 0
    return plug_in.run()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
