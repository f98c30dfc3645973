/*
 * Gives the text engine real C-linkage definitions of the FreeType and HarfBuzz functions it
 * calls, so nothing has to bind to the libraries when the program is linked or started. Each
 * definition hands its arguments to a forwarder with its own name twice: as a template argument,
 * which carries the exact prototype, and as a string. The forwarder adds the library's soname and
 * the result that stands for failure. Arguments travel by value, so a pointer still refers to the
 * caller's object and the library writes results straight into it. No state is kept here.
 */
#include "ui/freetype/text_libraries.h"

#include <hb-ft.h>

#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

using ui::freetype::libraries::ForwardFreeType;
using ui::freetype::libraries::ForwardHarfBuzz;

extern "C" {

// --- FreeType: the library and faces ------------------------------------------

FT_Error FT_Init_FreeType(FT_Library* alibrary) {
  return ForwardFreeType<FT_Init_FreeType>("FT_Init_FreeType", alibrary);
}
// The library object takes its faces with it, so no face may be used after this call.
FT_Error FT_Done_FreeType(FT_Library library) { return ForwardFreeType<FT_Done_FreeType>("FT_Done_FreeType", library); }
FT_Error FT_Property_Set(FT_Library library, const FT_String* module_name, const FT_String* property_name,
                         const void* value) {
  // The value is untyped: it must point to the type that the named property expects, which the
  // compiler can't check.
  return ForwardFreeType<FT_Property_Set>("FT_Property_Set", library, module_name, property_name, value);
}
FT_Error FT_New_Face(FT_Library library, const char* filepathname, FT_Long face_index, FT_Face* aface) {
  // The low 16 bits of the index choose the face in the file and the bits above them a named
  // instance of a variable font: 0x10002 is face 2, instance 1.
  return ForwardFreeType<FT_New_Face>("FT_New_Face", library, filepathname, face_index, aface);
}
// Drops one reference; the face lives on while a HarfBuzz font made by
// hb_ft_font_create_referenced still holds another.
FT_Error FT_Done_Face(FT_Face face) { return ForwardFreeType<FT_Done_Face>("FT_Done_Face", face); }
FT_Error FT_Set_Pixel_Sizes(FT_Face face, FT_UInt pixel_width, FT_UInt pixel_height) {
  // A zero width or height takes the value of the other: 0 and 12 give 12 by 12.
  return ForwardFreeType<FT_Set_Pixel_Sizes>("FT_Set_Pixel_Sizes", face, pixel_width, pixel_height);
}
FT_Error FT_Select_Size(FT_Face face, FT_Int strike_index) {
  return ForwardFreeType<FT_Select_Size>("FT_Select_Size", face, strike_index);
}
FT_UInt FT_Get_Char_Index(FT_Face face, FT_ULong charcode) {
  // Failure gives 0, the same as a character the face lacks, so callers need only one test.
  return ForwardFreeType<FT_Get_Char_Index>("FT_Get_Char_Index", face, charcode);
}
void* FT_Get_Sfnt_Table(FT_Face face, FT_Sfnt_Tag tag) {
  // The table belongs to the face: it must not be freed, nor read once the face is gone.
  return ForwardFreeType<FT_Get_Sfnt_Table>("FT_Get_Sfnt_Table", face, tag);
}
// Multiplies by a 16.16 factor: at 16 pixels for a 2048-unit em the scale is 32768, so 1900 units
// become 950, which is 14.8 pixels in 26.6 form.
FT_Long FT_MulFix(FT_Long a, FT_Long b) { return ForwardFreeType<FT_MulFix>("FT_MulFix", a, b); }

// --- FreeType: glyphs ------------------------------------------------------------

FT_Error FT_Load_Glyph(FT_Face face, FT_UInt glyph_index, FT_Int32 load_flags) {
  // A face has one glyph slot, so each load overwrites the glyph before it; its bitmap must be
  // used or copied first.
  return ForwardFreeType<FT_Load_Glyph>("FT_Load_Glyph", face, glyph_index, load_flags);
}
FT_Error FT_Render_Glyph(FT_GlyphSlot slot, FT_Render_Mode render_mode) {
  return ForwardFreeType<FT_Render_Glyph>("FT_Render_Glyph", slot, render_mode);
}
void FT_Outline_Transform(const FT_Outline* outline, const FT_Matrix* matrix) {
  // Changes the points in place despite the const pointer, and leaves the slot's advance alone. It
  // has to come before rendering.
  return ForwardFreeType<FT_Outline_Transform>("FT_Outline_Transform", outline, matrix);
}
void FT_GlyphSlot_Embolden(FT_GlyphSlot slot) {
  // Widens the slot's advance along with the outline, so advances read before and after it differ.
  return ForwardFreeType<FT_GlyphSlot_Embolden>("FT_GlyphSlot_Embolden", slot);
}
// Has to run before the first FT_Bitmap_Convert into the bitmap, which would otherwise take stray
// bytes for a buffer to reuse.
void FT_Bitmap_Init(FT_Bitmap* abitmap) { return ForwardFreeType<FT_Bitmap_Init>("FT_Bitmap_Init", abitmap); }
FT_Error FT_Bitmap_Convert(FT_Library library, const FT_Bitmap* source, FT_Bitmap* target, FT_Int alignment) {
  // Unpacks to one byte per pixel without stretching the values: a 1-bit source gives 0 and 1, not
  // 0 and 255.
  return ForwardFreeType<FT_Bitmap_Convert>("FT_Bitmap_Convert", library, source, target, alignment);
}
FT_Error FT_Bitmap_Done(FT_Library library, FT_Bitmap* bitmap) {
  return ForwardFreeType<FT_Bitmap_Done>("FT_Bitmap_Done", library, bitmap);
}

// --- HarfBuzz: buffers -----------------------------------------------------------

hb_buffer_t* hb_buffer_create() { return ForwardHarfBuzz<hb_buffer_create>("hb_buffer_create"); }
void hb_buffer_destroy(hb_buffer_t* buffer) { return ForwardHarfBuzz<hb_buffer_destroy>("hb_buffer_destroy", buffer); }
void hb_buffer_reset(hb_buffer_t* buffer) { return ForwardHarfBuzz<hb_buffer_reset>("hb_buffer_reset", buffer); }
void hb_buffer_add_utf8(hb_buffer_t* buffer, const char* text, int text_length, unsigned int item_offset,
                        int item_length) {
  // Clusters count bytes here: "aéb" gets 0, 1 and 3, whereas hb_buffer_add_codepoints numbers the
  // same text 0, 1 and 2.
  return ForwardHarfBuzz<hb_buffer_add_utf8>("hb_buffer_add_utf8", buffer, text, text_length, item_offset, item_length);
}
void hb_buffer_add_codepoints(hb_buffer_t* buffer, const hb_codepoint_t* text, int text_length,
                              unsigned int item_offset, int item_length) {
  return ForwardHarfBuzz<hb_buffer_add_codepoints>("hb_buffer_add_codepoints", buffer, text, text_length, item_offset,
                                                   item_length);
}
void hb_buffer_guess_segment_properties(hb_buffer_t* buffer) {
  // Works from the buffer's text, so it belongs after the text is added and before hb_shape.
  return ForwardHarfBuzz<hb_buffer_guess_segment_properties>("hb_buffer_guess_segment_properties", buffer);
}
unsigned int hb_buffer_get_length(const hb_buffer_t* buffer) {
  return ForwardHarfBuzz<hb_buffer_get_length>("hb_buffer_get_length", buffer);
}
hb_glyph_info_t* hb_buffer_get_glyph_infos(hb_buffer_t* buffer, unsigned int* length) {
  // The array is the buffer's own and runs parallel to the positions; after shaping, its codepoint
  // field holds a glyph index.
  return ForwardHarfBuzz<hb_buffer_get_glyph_infos>("hb_buffer_get_glyph_infos", buffer, length);
}
hb_glyph_position_t* hb_buffer_get_glyph_positions(hb_buffer_t* buffer, unsigned int* length) {
  return ForwardHarfBuzz<hb_buffer_get_glyph_positions>("hb_buffer_get_glyph_positions", buffer, length);
}
void hb_buffer_get_segment_properties(const hb_buffer_t* buffer, hb_segment_properties_t* props) {
  return ForwardHarfBuzz<hb_buffer_get_segment_properties>("hb_buffer_get_segment_properties", buffer, props);
}
void hb_buffer_set_segment_properties(hb_buffer_t* buffer, const hb_segment_properties_t* props) {
  return ForwardHarfBuzz<hb_buffer_set_segment_properties>("hb_buffer_set_segment_properties", buffer, props);
}

// --- HarfBuzz: fonts and shaping -------------------------------------------------

hb_font_t* hb_ft_font_create_referenced(FT_Face ft_face) {
  // Takes its scale from the face's current size, so the size must be set first.
  return ForwardHarfBuzz<hb_ft_font_create_referenced>("hb_ft_font_create_referenced", ft_face);
}
void hb_ft_font_set_load_flags(hb_font_t* font, int load_flags) {
  // These flags should match those given to FT_Load_Glyph, or the advances shaped with won't fit
  // the glyphs drawn.
  return ForwardHarfBuzz<hb_ft_font_set_load_flags>("hb_ft_font_set_load_flags", font, load_flags);
}
void hb_font_destroy(hb_font_t* font) { return ForwardHarfBuzz<hb_font_destroy>("hb_font_destroy", font); }
void hb_shape(hb_font_t* font, hb_buffer_t* buffer, const hb_feature_t* features, unsigned int num_features) {
  // Replaces the buffer's characters with glyphs in place, so the length may change.
  return ForwardHarfBuzz<hb_shape>("hb_shape", font, buffer, features, num_features);
}
hb_unicode_funcs_t* hb_unicode_funcs_get_default() {
  return ForwardHarfBuzz<hb_unicode_funcs_get_default>("hb_unicode_funcs_get_default");
}
hb_unicode_general_category_t hb_unicode_general_category(hb_unicode_funcs_t* ufuncs, hb_codepoint_t unicode) {
  return ForwardHarfBuzz<hb_unicode_general_category>("hb_unicode_general_category", ufuncs, unicode);
}

}  // extern "C"
