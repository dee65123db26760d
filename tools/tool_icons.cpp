// Toolbox pictures of the tools: 22 rows of 22 keys each.  "." is the
// background; the letters are keys into the toolbox's palette.  Equal
// rows are stored once.

#include "tools/tool_icons.h"

namespace {

// Rows and columns count from 0 in these comments. Each literal must hold exactly 22 keys: its
// array takes its size from the text, so the compiler accepts a shorter or longer row. Pictures
// share rows by pointer, so an edit shows in every picture that lists the row. row_0 is margin,
// but also the gap between dashes, as in rows 7 and 14 of rect_select_icon.
constexpr char row_0[] = "......................";
constexpr char row_1[] = "...aa..aa.aa..aa..a...";
constexpr char row_2[] = "..................a...";
constexpr char row_3[] = "...a..................";
constexpr char row_4[] = "...a..............a...";
constexpr char row_5[] = "...a..aa..a..aa..aa...";
constexpr char row_6[] = "..........a...........";
constexpr char row_7[] = ".......aa.aa..a.......";
constexpr char row_8[] = "......a.......aa......";
constexpr char row_9[] = "....aa...........a....";
constexpr char row_10[] = "....a............a....";
constexpr char row_11[] = ".................a....";
constexpr char row_12[] = ".................aa...";
constexpr char row_13[] = "....aa................";
constexpr char row_14[] = "..............aa......";
constexpr char row_15[] = ".......aa.aaa.a.......";
// The stem of text_icon, but also part of the arrowheads of move_icon, the lower end of ink_icon
// and the top of free_select_icon, so widening the stem here would change the other three.
constexpr char row_16[] = "..........aaa.........";
constexpr char row_17[] = "........aa...aa.......";
constexpr char row_18[] = "......aa.......aa.....";
constexpr char row_19[] = "......a.........a.....";
constexpr char row_20[] = ".....a...........a....";
constexpr char row_21[] = ".....a............a...";
constexpr char row_22[] = "....a.............a...";
constexpr char row_23[] = "................a.....";
constexpr char row_24[] = ".........aaaa..a......";
constexpr char row_25[] = "........a...aaa.......";
constexpr char row_26[] = "........a.............";
constexpr char row_27[] = ".......a..............";
constexpr char row_28[] = "......a...............";
constexpr char row_29[] = ".....a................";
constexpr char row_30[] = "................d.....";
constexpr char row_31[] = "..............d.d.d...";
constexpr char row_32[] = "...............ddd....";
constexpr char row_33[] = ".............ddddddd..";
constexpr char row_34[] = ".............aa.d.....";
constexpr char row_35[] = "............aa........";
constexpr char row_36[] = "...........aa.........";
constexpr char row_37[] = "..........aa..........";
constexpr char row_38[] = ".........aa...........";
constexpr char row_39[] = "........aa............";
constexpr char row_40[] = ".......aa.............";
constexpr char row_41[] = "......aa..............";
constexpr char row_42[] = ".....aa...............";
constexpr char row_43[] = "...aa.................";
constexpr char row_44[] = "...eee..........eee...";
constexpr char row_45[] = "....d............d....";
constexpr char row_46[] = "....d...aaaaaa...d....";
constexpr char row_47[] = "....d..a......a..d....";
constexpr char row_48[] = "....daa........aad....";
constexpr char row_49[] = "...dda..........add...";
constexpr char row_50[] = "...da............ad...";
constexpr char row_51[] = "...d..............d...";
constexpr char row_52[] = "......a........a......";
constexpr char row_53[] = ".......a......a.......";
constexpr char row_54[] = "........a....a........";
constexpr char row_55[] = ".........a..a.........";
constexpr char row_56[] = "....aaaa.....aaaa.....";
constexpr char row_57[] = "....a...aa...a...aa...";
constexpr char row_58[] = "...a.....a..a.....a...";
constexpr char row_59[] = ".....aaa......aaa.....";
constexpr char row_60[] = "...........a..........";
constexpr char row_61[] = ".........aaaaa........";
constexpr char row_62[] = "........aaaaaaa.......";
constexpr char row_63[] = ".....a.....a....a.....";
constexpr char row_64[] = "....aa.....a....aa....";
constexpr char row_65[] = "...aaa.....a....aaa...";
constexpr char row_66[] = "..aaaaaaaaaaaaaaaaaa..";
constexpr char row_67[] = ".......aaaaa..........";
constexpr char row_68[] = ".....aafffffaa........";
constexpr char row_69[] = "....aafffffffaa.......";
constexpr char row_70[] = "....afffffffffa.......";
constexpr char row_71[] = "...aaffffffffffa......";
constexpr char row_72[] = "...afffffffffffa......";
constexpr char row_73[] = ".....aafffffaaaa......";
constexpr char row_74[] = ".......aaaaa...aa.....";
constexpr char row_75[] = "................aa....";
constexpr char row_76[] = "..................aa..";
constexpr char row_77[] = "...................aa.";
constexpr char row_78[] = ".aaaaaaaaaaaaaaaa.....";
constexpr char row_79[] = ".....a..........a.....";
constexpr char row_80[] = ".....aaaaaaaaaaaaaaaa.";
constexpr char row_81[] = "..........a.a.........";
constexpr char row_82[] = ".........a...a........";
constexpr char row_83[] = "........a.....a.......";
constexpr char row_84[] = "......dad.dd.d.da.....";
constexpr char row_85[] = ".....ad........d.a....";
constexpr char row_86[] = "...a..d........d...a..";
constexpr char row_87[] = "..a...d........d....a.";
constexpr char row_88[] = "...a...............a..";
constexpr char row_89[] = "....a.d........d..a...";
constexpr char row_90[] = "......d.d.dd.d.da.....";
constexpr char row_91[] = "...........d..........";
constexpr char row_92[] = ".........aa.c.........";
constexpr char row_93[] = ".........a.dcc........";
constexpr char row_94[] = "........aa..ccc.......";
constexpr char row_95[] = "........aa.dccc.......";
constexpr char row_96[] = ".......aaa..cccc......";
constexpr char row_97[] = "......aaaa.dccccc.....";
constexpr char row_98[] = ".....aaaaa..cccccc....";
constexpr char row_99[] = "....aaaaaa.dccccccc...";
constexpr char row_100[] = "....aaaaaa..ccccccc...";
constexpr char row_101[] = "...aaaaaaa.dcccccccc..";
constexpr char row_102[] = "..aaaaaaaa..ccccccccc.";
constexpr char row_103[] = "...aaaaaaaaaaaaaaaa...";
constexpr char row_104[] = ".......aaaaaaaaa......";
constexpr char row_105[] = ".............aaaa.....";
constexpr char row_106[] = "...........a.aaaa.....";
constexpr char row_107[] = "............aaaaa.....";
constexpr char row_108[] = "............aaa.......";
constexpr char row_109[] = "...........aa..a......";
constexpr char row_110[] = "..cca.................";
constexpr char row_111[] = "..c...................";
constexpr char row_112[] = ".........aa.a.........";
constexpr char row_113[] = ".......aa.....a.......";
constexpr char row_114[] = ".....aa........a......";
constexpr char row_115[] = "....a...........a.....";
constexpr char row_116[] = "....a.ccccccccccca....";
constexpr char row_117[] = "....a.ccccccccccc.c...";
constexpr char row_118[] = ".....a.ccccccccc.ac...";
constexpr char row_119[] = "......accccccccca.c...";
constexpr char row_120[] = ".......accccccca..cc..";
constexpr char row_121[] = "........ccccccc....c..";
constexpr char row_122[] = ".........ccccc.....c..";
constexpr char row_123[] = "..........a.a......c..";
constexpr char row_124[] = "...........a.......cc.";
constexpr char row_125[] = "....................c.";
// Columns 2 to 18 run a, c, d, e, f, g, h with widths 3, 3, 2, 3, 2, 3, 1, and the a in column 19
// closes the frame. No other row here uses g or h.
constexpr char row_126[] = "..aaacccddeeeffgggha..";
constexpr char row_127[] = "...............a.a....";
constexpr char row_128[] = "..............a...a...";
constexpr char row_129[] = ".............a...a....";
constexpr char row_130[] = "............a...a.....";
constexpr char row_131[] = "...........a...a......";
constexpr char row_132[] = "..........a...a.......";
constexpr char row_133[] = "........a...a.........";
constexpr char row_134[] = ".......a...a..........";
constexpr char row_135[] = "......a...a...........";
constexpr char row_136[] = ".....a...a............";
constexpr char row_137[] = "....d...a.............";
constexpr char row_138[] = "...dda.a..............";
constexpr char row_139[] = "..d.ddd...............";
constexpr char row_140[] = "..ddd.................";
constexpr char row_141[] = "...................a..";
constexpr char row_142[] = "..................a.a.";
constexpr char row_143[] = ".................a.a..";
constexpr char row_144[] = "................a.a...";
constexpr char row_145[] = "...............aaa....";
constexpr char row_146[] = "..............a.a.....";
constexpr char row_147[] = ".............a.a......";
constexpr char row_148[] = "............a.a.......";
constexpr char row_149[] = "......aaaaa..a........";
constexpr char row_150[] = ".....aacccaa..........";
constexpr char row_151[] = "....aacccccaa.........";
constexpr char row_152[] = "....accccccca.........";
constexpr char row_153[] = "....a.aaaaa...........";
constexpr char row_154[] = ".......a.......a......";
constexpr char row_155[] = "......a.ccccccc.a.....";
constexpr char row_156[] = ".....a..ccccccc..a....";
constexpr char row_157[] = "....a...ccccccc...a...";
constexpr char row_158[] = "...a....ccccccc....a..";
constexpr char row_159[] = "....aa...........aa...";
constexpr char row_160[] = ".........aa.aa........";
constexpr char row_161[] = "...............d......";
constexpr char row_162[] = ".................d....";
// Rows 163 to 169 repeat one body from column 3, and differ in where, or whether, a d key falls. A
// change to the body has to be made in all seven.
constexpr char row_163[] = "...aaaaaaaa........d..";
constexpr char row_164[] = "...aaaaaaaa....d......";
constexpr char row_165[] = "...aaaaaaaaaaa....d...";
constexpr char row_166[] = "...aaaaaaaa...d.......";
constexpr char row_167[] = "...aaaaaaaa.....d.....";
constexpr char row_168[] = "...aaaaaaaa......d....";
constexpr char row_169[] = "...aaaaaaaa...........";
constexpr char row_170[] = "........aaaaaa........";
constexpr char row_171[] = "....aaaaaaaaaaaaaa....";
constexpr char row_172[] = "...cccccccccccccccc...";
constexpr char row_173[] = "..........aca.........";
constexpr char row_174[] = "........ccacacc.......";
constexpr char row_175[] = ".......ccacccacc......";
constexpr char row_176[] = "......cccaaaaaccc.....";
constexpr char row_177[] = "......caacccccaac.....";
constexpr char row_178[] = "......aacccccccaa.....";
constexpr char row_179[] = "......accccccccca.....";
constexpr char row_180[] = ".....aacccccccccaa....";
constexpr char row_181[] = ".....a....ccc....a....";
constexpr char row_182[] = ".....accccccccccca....";
constexpr char row_183[] = ".....aacccccccccca....";
constexpr char row_184[] = ".......aacccccaa......";
constexpr char row_185[] = ".......a..ddd..a......";
constexpr char row_186[] = ".......a..dad..a......";
constexpr char row_187[] = "......a...ddd...a.....";
constexpr char row_188[] = "......a....a....a.....";
constexpr char row_189[] = ".....a.....a.....a....";
constexpr char row_190[] = ".......a...a...a......";
constexpr char row_191[] = "........a..a..a.......";
constexpr char row_192[] = ".........a.a.a........";
constexpr char row_193[] = "......aaaaa...........";
constexpr char row_194[] = "...accccccccca........";
constexpr char row_195[] = ".....aacccaaaa........";
constexpr char row_196[] = "......aaaaa..aa.......";
constexpr char row_197[] = "...............aa.....";
constexpr char row_198[] = "......aacaa...........";
constexpr char row_199[] = ".........c............";
constexpr char row_200[] = "..........c.c..c......";
constexpr char row_201[] = "...........c..........";
constexpr char row_202[] = "...........cc.c.......";
constexpr char row_203[] = ".............c........";
constexpr char row_204[] = "..............c.c.....";
constexpr char row_205[] = "................d.a...";
constexpr char row_206[] = "...............a.daa..";
constexpr char row_207[] = "..............a...d.a.";
constexpr char row_208[] = ".............d.....a..";
constexpr char row_209[] = "............a.d...a...";
constexpr char row_210[] = "...........a...d.a....";
constexpr char row_211[] = "..........d.....a.....";
constexpr char row_212[] = ".........aad...a......";
constexpr char row_213[] = "........a...d.a.......";
constexpr char row_214[] = ".......d....aa........";
constexpr char row_215[] = "......a.d...a.........";
constexpr char row_216[] = ".....a...d.a..........";
constexpr char row_217[] = "....d.....a...........";
constexpr char row_218[] = "...a.d...a............";
constexpr char row_219[] = "..a...d.a.............";
constexpr char row_220[] = "...aa..a..............";
constexpr char row_221[] = "....a.a...............";
constexpr char row_222[] = ".....a..............e.";
constexpr char row_223[] = "....a.........e.......";
constexpr char row_224[] = "....a...........e.....";
constexpr char row_225[] = "...aaaaaaa........e...";
constexpr char row_226[] = "...aaaaaaa....e.......";
constexpr char row_227[] = "...aaaaaaaaaa....e.e..";
constexpr char row_228[] = "...aaaaaaa...e........";
constexpr char row_229[] = "...aaaaaaa.....e......";
constexpr char row_230[] = "................e.....";
constexpr char row_231[] = "....................e.";
constexpr char row_232[] = ".................ddd..";
constexpr char row_233[] = "......ddd........ddd..";
constexpr char row_234[] = "......ddd........a....";
constexpr char row_235[] = "......ddd.......a.....";
constexpr char row_236[] = "......a..a.....aa.....";
constexpr char row_237[] = "......a...a....a......";
constexpr char row_238[] = "......a....a..a.......";
constexpr char row_239[] = ".....a......ddd.......";
constexpr char row_240[] = "....a.......ddd.......";
constexpr char row_241[] = "....a.................";

} // namespace

// Const arrays are private to their file in C++ unless declared extern first, so each picture
// needs its declaration in the included header to be linkable elsewhere. A list of more than 22
// rows does not compile, but a shorter one does and ends in null pointers. This drawing covers
// rows 5 to 16 and looks the same turned by 180 degrees: row_1 read backwards is row_5.
const char *const rect_select_icon[22] = {
  row_0, row_0, row_0, row_0, row_0, row_1,
  row_2, row_0, row_3, row_4, row_2, row_3,
  row_4, row_2, row_0, row_3, row_5, row_0,
  row_0, row_0, row_0, row_0,
};

// The sides borrow row_2, row_3 and row_4 from the rectangle's dashes, so a new dash pattern for
// one of the two needs separate rows.
const char *const ellipse_select_icon[22] = {
  row_0, row_0, row_6, row_7, row_8, row_9,
  row_10, row_11, row_3, row_4, row_4, row_2,
  row_4, row_3, row_12, row_10, row_13, row_14,
  row_15, row_0, row_0, row_0,
};

// The outline stays open: its left side stops in row 12 at column 4, while the lower line runs out
// as a tail to column 5 in row 19.
const char *const free_select_icon[22] = {
  row_0, row_0, row_0, row_0, row_16, row_17,
  row_18, row_19, row_20, row_20, row_21, row_22,
  row_10, row_23, row_24, row_25, row_26, row_27,
  row_28, row_29, row_0, row_0,
};

// The d star mirrors about row_33, and its last row, row_34, already carries the top of the stick.
// The stick then moves one column left per row, down to columns 3 and 4 in row 18.
const char *const fuzzy_select_icon[22] = {
  row_0, row_0, row_30, row_31, row_32, row_33,
  row_32, row_31, row_34, row_35, row_36, row_37,
  row_38, row_39, row_40, row_41, row_42, row_13,
  row_43, row_0, row_0, row_0,
};

// Each row reads the same backwards, so a key at column 3 needs its partner at 21 - 3 = 18.
const char *const bezier_select_icon[22] = {
  row_0, row_0, row_44, row_44, row_44, row_45,
  row_45, row_46, row_47, row_48, row_49, row_50,
  row_50, row_50, row_51, row_51, row_51, row_51,
  row_0, row_0, row_0, row_0,
};

// The blades close in from columns 6 and 15, cross in the doubled row_37 at rows 8 and 9, and open
// again through row_55 and row_54 in reverse order.
const char *const iscissors_icon[22] = {
  row_0, row_0, row_0, row_52, row_53, row_53,
  row_54, row_55, row_37, row_37, row_55, row_54,
  row_54, row_56, row_57, row_58, row_58, row_58,
  row_57, row_59, row_0, row_0,
};

// The arms cross at row 11, column 11, and reach 9 keys up and left but 8 down and right. That is
// why row_60 stands twice between the upper head and the middle part, and once below it.
const char *const move_icon[22] = {
  row_0, row_0, row_60, row_16, row_61, row_62,
  row_60, row_60, row_63, row_64, row_65, row_66,
  row_65, row_64, row_63, row_60, row_62, row_61,
  row_16, row_60, row_0, row_0,
};

// The lens mirrors about row 9, except that row_73 stands where row_68 would, with two more keys
// to start the handle.
const char *const magnify_icon[22] = {
  row_0, row_0, row_0, row_67, row_68, row_69,
  row_70, row_71, row_72, row_72, row_72, row_71,
  row_70, row_69, row_73, row_74, row_75, row_12,
  row_76, row_77, row_0, row_0,
};

// The picture is the same turned by 180 degrees: column 5 answers column 16, and row_78 answers
// row_80. The bars reach rows and columns 1 and 20, which leaves a margin of one key.
const char *const crop_icon[22] = {
  row_0, row_29, row_29, row_29, row_29, row_78,
  row_79, row_79, row_79, row_79, row_79, row_79,
  row_79, row_79, row_79, row_79, row_80, row_23,
  row_23, row_23, row_23, row_0,
};

// The outline reaches 9 keys each way from row 11, column 11, around a dashed square of d keys.
// Rows 7, 9, 12 and 14 hold no d and make the gaps in its sides.
const char *const transform_icon[22] = {
  row_0, row_0, row_60, row_81, row_82, row_83,
  row_84, row_19, row_85, row_22, row_86, row_87,
  row_88, row_89, row_20, row_90, row_18, row_83,
  row_82, row_81, row_60, row_0,
};

// The d keys in column 11 make a dashed axis in every other row. row_97 is listed twice, in rows
// 10 and 11, so that the dashes mirror from top to bottom as well: 2, 4, 6, 8, 10 against 19, 17,
// 15, 13, 11.
const char *const flip_icon[22] = {
  row_0, row_0, row_91, row_0, row_91, row_92,
  row_93, row_94, row_95, row_96, row_97, row_97,
  row_98, row_99, row_100, row_101, row_102, row_91,
  row_0, row_91, row_0, row_0,
};

// Three rows of bar, twelve of stem and two of foot make 17, in rows 3 to 19.
const char *const text_icon[22] = {
  row_0, row_0, row_0, row_103, row_103, row_103,
  row_16, row_16, row_16, row_16, row_16, row_16,
  row_16, row_16, row_16, row_16, row_16, row_16,
  row_104, row_104, row_0, row_0,
};

// Rows 11 to 17 are the same seven rows, at the same places, as in fuzzy_select_icon, so a change
// to that slanting line shows in both.
const char *const color_picker_icon[22] = {
  row_0, row_0, row_0, row_0, row_0, row_105,
  row_106, row_107, row_105, row_108, row_109, row_37,
  row_38, row_39, row_40, row_41, row_42, row_13,
  row_110, row_111, row_0, row_0,
};

// The c keys inside the outline and those of the trail on the right share one palette key. The
// trail starts at column 18 in row 10 and reaches column 20 in row 18.
const char *const bucket_fill_icon[22] = {
  row_0, row_0, row_0, row_60, row_112, row_54,
  row_113, row_114, row_115, row_116, row_117, row_118,
  row_119, row_120, row_121, row_122, row_123, row_124,
  row_125, row_0, row_0, row_0,
};

// row_66 closes the box above and below twelve copies of row_126. Both span columns 2 to 19, so
// neither can change width alone, and row_66 is also the horizontal arm of move_icon.
const char *const blend_icon[22] = {
  row_0, row_0, row_0, row_0, row_66, row_126,
  row_126, row_126, row_126, row_126, row_126, row_126,
  row_126, row_126, row_126, row_126, row_126, row_66,
  row_0, row_0, row_0, row_0,
};

// The shaft's two edges stay four columns apart and move one column left per row from row 8 to row
// 16. row_82, shared with transform_icon, is the step at row 12.
const char *const pencil_icon[22] = {
  row_0, row_0, row_0, row_0, row_0, row_23,
  row_127, row_128, row_129, row_130, row_131, row_132,
  row_82, row_133, row_134, row_135, row_136, row_137,
  row_138, row_139, row_140, row_0,
};

// The head mirrors about row 14. dodgeburn_icon also uses row_150 and row_152, so reshaping the
// head in place would change that picture too.
const char *const paintbrush_icon[22] = {
  row_0, row_0, row_141, row_142, row_143, row_144,
  row_145, row_146, row_147, row_148, row_149, row_150,
  row_151, row_152, row_152, row_152, row_151, row_150,
  row_153, row_3, row_0, row_0,
};

// The c block keeps columns 8 to 14 in rows 11 to 14 while the outline widens around it, from
// columns 6 and 16 to 3 and 19.
const char *const eraser_icon[22] = {
  row_0, row_0, row_0, row_0, row_0, row_0,
  row_60, row_81, row_82, row_83, row_154, row_155,
  row_156, row_157, row_158, row_159, row_19, row_154,
  row_83, row_160, row_60, row_0,
};

// The body fills rows 10 to 17, and just row 12, row_165, reaches on to column 13.
const char *const airbrush_icon[22] = {
  row_0, row_0, row_0, row_0, row_0, row_0,
  row_0, row_0, row_161, row_162, row_163, row_164,
  row_165, row_166, row_167, row_163, row_168, row_169,
  row_0, row_0, row_0, row_0,
};

// The blank row 15 belongs to the drawing: it parts the a shape from the c bar, which is one key
// wider on each side.
const char *const clone_icon[22] = {
  row_0, row_0, row_0, row_170, row_170, row_170,
  row_170, row_170, row_170, row_170, row_170, row_171,
  row_171, row_171, row_171, row_0, row_172, row_172,
  row_0, row_0, row_0, row_0,
};

// row_178 and row_179 come back in reverse order at rows 16 and 17 to narrow the shape again. Row
// 12 is shared with eraser_icon.
const char *const convolve_icon[22] = {
  row_0, row_0, row_0, row_60, row_173, row_174,
  row_175, row_176, row_177, row_178, row_179, row_180,
  row_156, row_181, row_182, row_183, row_179, row_178,
  row_184, row_61, row_0, row_0,
};

// The axis is column 11, not the middle of the 22 columns, so a key at column 5 needs its partner
// at 22 - 5 = 17.
const char *const ink_icon[22] = {
  row_0, row_0, row_60, row_81, row_81, row_82,
  row_82, row_83, row_185, row_186, row_187, row_188,
  row_189, row_188, row_188, row_190, row_191, row_192,
  row_16, row_16, row_60, row_0,
};

// Rows 16 to 19 are the handle of magnify_icon. The handle shifts one column per row from row 13
// on, so a row added or dropped there would break the line.
const char *const dodgeburn_icon[22] = {
  row_0, row_0, row_0, row_193, row_150, row_152,
  row_194, row_194, row_194, row_194, row_194, row_152,
  row_195, row_196, row_14, row_197, row_75, row_12,
  row_76, row_77, row_0, row_0,
};

// The nine copies of row_135 set the length of the upright box; the c key in row_198 opens its
// lower end.
const char *const smudge_icon[22] = {
  row_0, row_0, row_193, row_135, row_135, row_135,
  row_135, row_135, row_135, row_135, row_135, row_135,
  row_198, row_199, row_200, row_201, row_202, row_203,
  row_204, row_0, row_0, row_0,
};

// The strip's upper left edge moves one column left per row, from 16 in row 3 to 2 in row 17. Each
// d mark slants the other way for three rows, as from column 13 in row 6 to 15 in row 8, so five
// marks fill those fifteen rows.
const char *const measure_icon[22] = {
  row_0, row_0, row_11, row_205, row_206, row_207,
  row_208, row_209, row_210, row_211, row_212, row_213,
  row_214, row_215, row_216, row_217, row_218, row_219,
  row_220, row_221, row_29, row_0,
};

// Close to airbrush_icon, but the body is one column narrower and the specks are e keys, so the
// two share no row but the blank one.
const char *const xinput_airbrush_icon[22] = {
  row_0, row_0, row_0, row_0, row_0, row_27,
  row_28, row_28, row_222, row_223, row_224, row_225,
  row_226, row_227, row_228, row_229, row_225, row_230,
  row_231, row_0, row_0, row_0,
};

// Four squares of three by three d keys are joined by lines of a. row_233 holds the end of one
// square and the start of another, and row_239 holds a line and a square, so moving a square there
// means redrawing its neighbour too.
const char *const path_icon[22] = {
  row_0, row_0, row_0, row_232, row_232, row_233,
  row_234, row_235, row_236, row_237, row_238, row_239,
  row_239, row_240, row_241, row_241, row_140, row_140,
  row_140, row_0, row_0, row_0,
};
