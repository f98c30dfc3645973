/*
 * Defines functions of fontconfig's C interface under their own names, so that callers use them as
 * if linked to the library itself. Each one hands its arguments unchanged to Forward, with itself
 * as the template argument and its name as a string. The two must name the same function: the
 * compiler does not compare them, so a slip between functions of like prototype would still build.
 * Ownership rules are fontconfig's own, as nothing is copied or freed here.
 */
#include "ui/freetype/fontconfig_library.h"

using ui::freetype::fontconfig::Forward;

extern "C" {

// --- configuration -------------------------------------------------------------

int FcGetVersion() { return Forward<FcGetVersion>("FcGetVersion"); }
// Null stands both for a failed load and for a missing library; the engine's Config() keeps that
// null and treats it as having no configuration.
FcConfig* FcInitLoadConfigAndFonts() { return Forward<FcInitLoadConfigAndFonts>("FcInitLoadConfigAndFonts"); }
FcConfig* FcConfigCreate() { return Forward<FcConfigCreate>("FcConfigCreate"); }
void FcConfigDestroy(FcConfig* config) { return Forward<FcConfigDestroy>("FcConfigDestroy", config); }
FcBool FcConfigParseAndLoad(FcConfig* config, const FcChar8* file, FcBool complain) {
  return Forward<FcConfigParseAndLoad>("FcConfigParseAndLoad", config, file, complain);
}
FcBool FcConfigBuildFonts(FcConfig* config) { return Forward<FcConfigBuildFonts>("FcConfigBuildFonts", config); }
// The caller must finish the list with FcStrListDone. Null is possible, so Sources tests for it
// before walking the list.
FcStrList* FcConfigGetConfigDirs(FcConfig* config) {
  return Forward<FcConfigGetConfigDirs>("FcConfigGetConfigDirs", config);
}
FcStrList* FcConfigGetConfigFiles(FcConfig* config) {
  return Forward<FcConfigGetConfigFiles>("FcConfigGetConfigFiles", config);
}
FcStrList* FcConfigGetFontDirs(FcConfig* config) { return Forward<FcConfigGetFontDirs>("FcConfigGetFontDirs", config); }
// The set belongs to the configuration and must not be destroyed by the caller, unlike one from
// FcFontSort.
FcFontSet* FcConfigGetFonts(FcConfig* config, FcSetName set) {
  return Forward<FcConfigGetFonts>("FcConfigGetFonts", config, set);
}
// Null ends the walk. The strings belong to the list, so Sources copies each one before it calls
// FcStrListDone.
FcChar8* FcStrListNext(FcStrList* list) { return Forward<FcStrListNext>("FcStrListNext", list); }
void FcStrListDone(FcStrList* list) { return Forward<FcStrListDone>("FcStrListDone", list); }

// --- patterns ------------------------------------------------------------------

FcPattern* FcPatternCreate() { return Forward<FcPatternCreate>("FcPatternCreate"); }
void FcPatternDestroy(FcPattern* p) { return Forward<FcPatternDestroy>("FcPatternDestroy", p); }
FcBool FcPatternAddBool(FcPattern* p, const char* object, FcBool b) {
  return Forward<FcPatternAddBool>("FcPatternAddBool", p, object, b);
}
// The pattern keeps its own reference to the set, which is why FallbackFamily can destroy its set
// right after adding it.
FcBool FcPatternAddCharSet(FcPattern* p, const char* object, const FcCharSet* c) {
  return Forward<FcPatternAddCharSet>("FcPatternAddCharSet", p, object, c);
}
FcBool FcPatternAddInteger(FcPattern* p, const char* object, int i) {
  return Forward<FcPatternAddInteger>("FcPatternAddInteger", p, object, i);
}
FcBool FcPatternAddString(FcPattern* p, const char* object, const FcChar8* s) {
  return Forward<FcPatternAddString>("FcPatternAddString", p, object, s);
}
// For look-ups the fallback must be FcResultNoMatch and not a plain 0, since 0 is FcResultMatch
// and callers would then read an output that was not filled in.
FcResult FcPatternGetCharSet(const FcPattern* p, const char* object, int n, FcCharSet** c) {
  return Forward<FcPatternGetCharSet>("FcPatternGetCharSet", p, object, n, c);
}
FcResult FcPatternGetInteger(const FcPattern* p, const char* object, int n, int* i) {
  return Forward<FcPatternGetInteger>("FcPatternGetInteger", p, object, n, i);
}
// n picks one of several values for the object: HasFamily counts up from 0 until the result is no
// longer FcResultMatch. The string stays the pattern's, so callers copy it.
FcResult FcPatternGetString(const FcPattern* p, const char* object, int n, FcChar8** s) {
  return Forward<FcPatternGetString>("FcPatternGetString", p, object, n, s);
}
// Runs before FcDefaultSubstitute, and both before a match or sort, as StylePattern does; the
// configuration's rules must see the request before defaults fill its gaps.
FcBool FcConfigSubstitute(FcConfig* config, FcPattern* p, FcMatchKind kind) {
  return Forward<FcConfigSubstitute>("FcConfigSubstitute", config, p, kind);
}
void FcDefaultSubstitute(FcPattern* pattern) { return Forward<FcDefaultSubstitute>("FcDefaultSubstitute", pattern); }

// --- matching ------------------------------------------------------------------

FcPattern* FcFontMatch(FcConfig* config, FcPattern* p, FcResult* result) {
  return Forward<FcFontMatch>("FcFontMatch", config, p, result);
}
// The caller owns the set and frees it with FcFontSetDestroy. Its fonts are not yet merged with
// the request; OpenDefault passes each through FcFontRenderPrepare for that.
FcFontSet* FcFontSort(FcConfig* config, FcPattern* p, FcBool trim, FcCharSet** csp, FcResult* result) {
  return Forward<FcFontSort>("FcFontSort", config, p, trim, csp, result);
}
FcPattern* FcFontRenderPrepare(FcConfig* config, FcPattern* pat, FcPattern* font) {
  return Forward<FcFontRenderPrepare>("FcFontRenderPrepare", config, pat, font);
}
void FcFontSetDestroy(FcFontSet* s) { return Forward<FcFontSetDestroy>("FcFontSetDestroy", s); }

// --- character sets ------------------------------------------------------------

FcCharSet* FcCharSetCreate() { return Forward<FcCharSetCreate>("FcCharSetCreate"); }
void FcCharSetDestroy(FcCharSet* fcs) { return Forward<FcCharSetDestroy>("FcCharSetDestroy", fcs); }
FcBool FcCharSetAddChar(FcCharSet* fcs, FcChar32 ucs4) {
  return Forward<FcCharSetAddChar>("FcCharSetAddChar", fcs, ucs4);
}
FcBool FcCharSetHasChar(const FcCharSet* fcs, FcChar32 ucs4) {
  return Forward<FcCharSetHasChar>("FcCharSetHasChar", fcs, ucs4);
}
// Merges b into a in place; changed may be null, as InstalledHave passes it.
FcBool FcCharSetMerge(FcCharSet* a, const FcCharSet* b, FcBool* changed) {
  return Forward<FcCharSetMerge>("FcCharSetMerge", a, b, changed);
}

}  // extern "C"
