// Faces are matched by fontconfig (through Pango) and sized the way the
// program's layouts expect: the requested height is the whole cell (the
// face's Windows ascent plus descent), so a 20-pixel font fills a 20-pixel
// row however the face distributes its em square. Pango shapes the text with
// HarfBuzz, takes characters the face lacks from fallback fonts and orders
// right-to-left runs; cairo draws the glyphs.
#include "platform/fonts.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <pango/pangocairo.h>
#include <cairo-ft.h>
#include <pango/pangofc-font.h>
#include <unicode/utf8.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "shell/text_coding.h"
#include "platform/printing.h"

namespace qf {
namespace {

// Windows faces the program names, and what stands in for them here.
std::string family_for(const std::string& face) {
    if (face == "Sans Expert" || face == "MS Sans Serif" || face == "Microsoft Sans Serif" ||
        face == "Arial" || face.empty())
        return "Liberation Sans";
    if (face == "Times New Roman") return "Liberation Serif";
    if (face == "Courier New") return "Liberation Mono";
    return face;
}

// Heights beyond this are drawn at this height (Pango sizes are ints in
// 1/1024 pixel).
constexpr int max_height = 100000;

// Face metrics in em units.
struct FaceMetrics {
    double ascent = 0.905, descent = 0.212;
    double underline_position = -0.1, underline_thickness = 0.07;
};

// Reads the metrics of the face in `match` (a matched fontconfig pattern):
// the cell is the Windows ascent and descent (OS/2), or the face's ascender
// and descender where the face has no OS/2 table.
FaceMetrics read_metrics(FT_Library library, FcPattern* match) {
    FaceMetrics metrics;
    std::string file;
    int index = 0;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = reinterpret_cast<const char*>(path);
    if (match) FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FT_Face ft = nullptr;
    if (file.empty() || FT_New_Face(library, file.c_str(), index, &ft) != 0) return metrics;
    double units = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
    metrics.ascent = ft->ascender / units;
    metrics.descent = -ft->descender / units;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    if (os2 && os2->usWinAscent > 0) {
        metrics.ascent = os2->usWinAscent / units;
        metrics.descent = os2->usWinDescent / units;
    }
    if (ft->underline_thickness > 0) {
        metrics.underline_position = ft->underline_position / units;
        metrics.underline_thickness = ft->underline_thickness / units;
    }
    FT_Done_Face(ft);
    return metrics;
}

// The characters Windows-1252 has, and the control characters: they are laid
// out as the program always laid them out, one glyph after the other without
// kerning or ligatures.
bool plain_character(UChar32 c) {
    if (c >= 0 && c <= 0xFF) return true;
    switch (c) {
    case 0x20AC: case 0x201A: case 0x0192: case 0x201E: case 0x2026: case 0x2020: case 0x2021:
    case 0x02C6: case 0x2030: case 0x0160: case 0x2039: case 0x0152: case 0x017D: case 0x2018:
    case 0x2019: case 0x201C: case 0x201D: case 0x2022: case 0x2013: case 0x2014: case 0x02DC:
    case 0x2122: case 0x0161: case 0x203A: case 0x0153: case 0x017E: case 0x0178:
        return true;
    default:
        return false;
    }
}

constexpr const char* plain_features = "kern=0, liga=0, clig=0, calt=0";

// Characters a text can be drawn with: not ill-formed (negative), not a zero
// byte (Pango's texts end there) and not a noncharacter (U+FDD0 to U+FDEF,
// U+FFFE and U+FFFF of every plane), which cairo refuses in the text of a
// PDF and then draws nothing more.
bool drawable(UChar32 c) { return c > 0 && !U_IS_UNICODE_NONCHAR(c); }

// Texts are laid out up to this many bytes (Pango counts in ints).
constexpr size_t max_text_bytes = size_t{1} << 24;

// A text as Pango takes it: well-formed UTF-8 of drawable characters. A text
// that already is one is used where it lies; otherwise each ill-formed piece,
// zero byte and noncharacter becomes U+FFFD, and two tables lead from byte
// offsets in one text to the other.
class CleanText {
public:
    explicit CleanText(const std::string& text) : source_(text) {
        const size_t ascii = ascii_prefix_length(text.data(), text.size());
        ascii_ = ascii == text.size();
        if (text.size() <= max_text_bytes &&
            (ascii_ ? std::memchr(text.data(), 0, text.size()) == nullptr : well_formed(text)))
            return;
        ascii_ = false;
        const int32_t length = static_cast<int32_t>(std::min(text.size(), max_text_bytes));
        clean_at_.assign(static_cast<size_t>(length) + 1, 0);
        int32_t i = 0;
        while (i < length) {
            const int32_t start = i;
            UChar32 c = 0;
            U8_NEXT(text.data(), i, length, c);
            if (!drawable(c)) c = 0xFFFD;
            for (int32_t b = start; b < i; ++b) clean_at_[b] = storage_.size();
            char bytes[4];
            int32_t n = 0;
            U8_APPEND_UNSAFE(bytes, n, c);
            storage_.append(bytes, static_cast<size_t>(n));
            original_at_.resize(storage_.size(), static_cast<size_t>(start));
        }
        clean_at_[static_cast<size_t>(length)] = storage_.size();
        original_at_.push_back(static_cast<size_t>(length));
        replaced_ = true;
    }

    const std::string& text() const { return replaced_ ? storage_ : source_; }
    bool ascii() const { return ascii_; }
    // Byte offset in the clean text of the character holding `offset` in
    // the source (its size past the end).
    size_t to_clean(size_t offset) const {
        if (!replaced_) return snap(std::min(offset, source_.size()));
        return clean_at_[std::min(offset, clean_at_.size() - 1)];
    }
    size_t to_source(size_t clean_offset) const {
        if (!replaced_) return clean_offset;
        return original_at_[std::min(clean_offset, original_at_.size() - 1)];
    }

private:
    static bool well_formed(const std::string& text) {
        const auto length = static_cast<int32_t>(text.size());
        int32_t i = 0;
        while (i < length) {
            UChar32 c = 0;
            U8_NEXT(text.data(), i, length, c);
            if (!drawable(c)) return false;
        }
        return true;
    }
    // The start of the character that holds the byte at `offset`.
    size_t snap(size_t offset) const {
        while (offset > 0 && offset < source_.size() && (static_cast<unsigned char>(source_[offset]) & 0xC0) == 0x80)
            --offset;
        return offset;
    }

    const std::string& source_;
    std::string storage_;
    std::vector<size_t> clean_at_;     // source byte -> clean byte
    std::vector<size_t> original_at_;  // clean byte -> source byte
    bool replaced_ = false;
    bool ascii_ = false;
};

// A text laid out in one font. A text of Windows-1252 characters that the
// font's own face has (most texts) is laid out without Pango: its glyphs are
// the face's, one per character, each advancing by its cairo width, which is
// exactly what Pango's line holds for such a text here (see
// take_windows_1252_runs), for a tenth of the work. Its Pango layout is made
// only when a caret or a click asks where a character lies.
struct LaidOutText {
    PangoLayout* layout = nullptr;
    std::string text;  // the clean text the layout holds
    bool ascii = false;
    PangoLayoutLine* line = nullptr;  // its one line, taken writable; null until laid out by Pango
    // A plain text's face at the font's em size, its glyphs (x from the
    // text's left edge, y 0) and clusters; null face for a text Pango lays out.
    cairo_scaled_font_t* plain_face = nullptr;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    LaidOutText() = default;
    LaidOutText(const LaidOutText&) = delete;
    LaidOutText& operator=(const LaidOutText&) = delete;
    ~LaidOutText() {
        if (layout) g_object_unref(layout);
    }
    // For each run of the line, in visual order: the face at exactly the
    // font's em size that draws it (a Windows-1252 run), or null where Pango
    // draws it.
    std::vector<cairo_scaled_font_t*> run_fonts;
    double advance = 0;  // the line's width in pixels
    uint64_t used = 0;  // when it was last asked for
};

// Texts laid out in each font are kept, the most recently used ones, so
// measuring a text and then drawing it, or drawing the same screen again,
// lays each text out once. A long text is kept only until the next one.
constexpr size_t kept_texts = 128;
constexpr size_t long_text_bytes = 1024;

struct LoadedFont {
    PangoFontDescription* description = nullptr;
    std::string family;
    bool bold = false;
    double pango_size = 1;  // pixels, as Pango sizes it (whole 1/1024 pixels)
    bool exact = false;  // print metrics (else screen: hinted, whole pixels)
    double em = 1;  // pixels
    double ascent = 0;  // pixels from the cell top to the baseline
    double underline_offset = 0;  // pixels from the cell top to the underline's top
    double underline_thickness = 1;
    // The faces of the font's runs at exactly `em` (a scaled font keeps its
    // face alive).
    std::vector<std::pair<cairo_font_face_t*, cairo_scaled_font_t*>> em_fonts;
    std::vector<std::unique_ptr<LaidOutText>> texts;
    std::unordered_map<std::string_view, LaidOutText*> by_text;  // keys are the texts' own
    std::unique_ptr<LaidOutText> long_text;
    uint64_t clock = 0;
    // The face Pango puts first for the font, at `em` (null: none found yet).
    cairo_scaled_font_t* first_face = nullptr;
    bool first_face_looked_for = false;
};

class FontCache {
public:
    static FontCache& instance() {
        // Never destroyed: fonts may be drawn until the very end.
        static FontCache* cache = new FontCache;
        return *cache;
    }

    // Every use of the cache and its layouts happens under this lock.
    std::mutex& mutex() { return mutex_; }

    LoadedFont& get(const FontRequest& font, bool exact) {
        auto key = std::make_tuple(font.face, std::clamp(font.height, 1, max_height), font.weight >= 600, exact);
        auto it = fonts_.find(key);
        if (it != fonts_.end()) return it->second;
        return fonts_.emplace(key, load(font, exact)).first->second;
    }

    // The text laid out in the font: one kept from before, or the least
    // recently used one laid out anew.
    LaidOutText& laid_out(LoadedFont& font, const CleanText& clean) {
        const std::string& text = clean.text();
        LaidOutText* slot = nullptr;
        if (text.size() > long_text_bytes) {
            if (!font.long_text) font.long_text = new_slot(font);
            slot = font.long_text.get();
            if ((slot->line || slot->plain_face) && slot->text == text) return *slot;
        } else if (auto known = font.by_text.find(text); known != font.by_text.end()) {
            known->second->used = ++font.clock;
            return *known->second;
        } else if (font.texts.size() < kept_texts) {
            font.texts.push_back(new_slot(font));
            slot = font.texts.back().get();
        } else {
            slot = std::min_element(font.texts.begin(), font.texts.end(),
                                    [](const auto& a, const auto& b) { return a->used < b->used; })
                       ->get();
            font.by_text.erase(slot->text);
        }
        slot->text = text;
        slot->ascii = clean.ascii();
        slot->line = nullptr;
        if (!lay_out_plain(font, *slot)) lay_out_with_pango(font, *slot);
        slot->used = ++font.clock;
        if (slot != font.long_text.get()) font.by_text.emplace(slot->text, slot);
        return *slot;
    }

    // The same, with its Pango line (for a caret or a click).
    LaidOutText& laid_out_by_pango(LoadedFont& font, const CleanText& clean) {
        LaidOutText& laid = laid_out(font, clean);
        if (!laid.line) lay_out_with_pango(font, laid);
        return laid;
    }

private:
    std::unique_ptr<LaidOutText> new_slot(const LoadedFont& font) {
        auto slot = std::make_unique<LaidOutText>();
        slot->layout = pango_layout_new(context(font.exact));
        pango_layout_set_font_description(slot->layout, font.description);
        pango_layout_set_single_paragraph_mode(slot->layout, TRUE);
        return slot;
    }

    FontCache() {
        FT_Init_FreeType(&library_);
        for (int exact = 0; exact < 2; ++exact) {
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
            cairo_font_options_set_hint_style(options, exact ? CAIRO_HINT_STYLE_NONE : CAIRO_HINT_STYLE_SLIGHT);
            cairo_font_options_set_hint_metrics(options, exact ? CAIRO_HINT_METRICS_OFF : CAIRO_HINT_METRICS_ON);
            options_[exact] = options;
        }
        plain_ = pango_attr_list_new();
        pango_attr_list_insert(plain_, pango_attr_font_features_new(plain_features));
    }

    // Pango's font map and its two contexts (screen and print) are made
    // when a text first needs Pango: a screen of Windows-1252 texts never
    // does, and Pango's fonts sort every font on the system for each size.
    PangoContext* context(bool exact) {
        if (!map_) {
            map_ = pango_cairo_font_map_new();
            pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map_), 72);
            for (int e = 0; e < 2; ++e) {
                PangoContext* c = pango_font_map_create_context(map_);
                pango_cairo_context_set_font_options(c, options_[e]);
                pango_context_set_round_glyph_positions(c, e == 0);
                contexts_[e] = c;
            }
        }
        return contexts_[exact ? 1 : 0];
    }

    // The face fontconfig gives for the family, boldness and pixel size, as
    // Pango asks for the first face of a font: the same pattern (family,
    // weight, slant, width, size at 72 dpi, the language), the
    // configuration's substitutions, then the font options, then the
    // defaults. Null when nothing matched.
    FcPattern* match_face(const std::string& family, bool bold, double pixels, bool exact) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(bold ? 700 : 400));
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
        FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
        FcPatternAddDouble(pattern, FC_SIZE, pixels);
        FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
        FcPatternAddDouble(pattern, FC_DPI, 72);
        FcPatternAddString(pattern, FC_LANG,
                           reinterpret_cast<const FcChar8*>(pango_language_to_string(pango_language_get_default())));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        cairo_ft_font_options_substitute(options_[exact ? 1 : 0], pattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        return match;
    }

    void lay_out_with_pango(LoadedFont& font, LaidOutText& laid) {
        pango_layout_set_text(laid.layout, laid.text.data(), static_cast<int>(laid.text.size()));
        PangoAttrList* attributes = laid.ascii ? pango_attr_list_ref(plain_) : attributes_for(laid.text);
        pango_layout_set_attributes(laid.layout, attributes);
        pango_attr_list_unref(attributes);
        take_windows_1252_runs(font, laid, laid.ascii || laid.plain_face);
    }

    // Lays a text out without Pango when every character is a Windows-1252
    // one (or a control character) that the font's first face has: Pango
    // would take that face for every character, shape each to the glyph of
    // the face's character map (no kerning, no ligatures for them) and we
    // would give each glyph its cairo advance. False, with nothing laid out,
    // for any other text.
    bool lay_out_plain(LoadedFont& font, LaidOutText& laid) {
        laid.plain_face = nullptr;
        laid.glyphs.clear();
        laid.clusters.clear();
        const std::string& text = laid.text;
        if (!plain_layouts_ || text.size() > long_text_bytes || (!laid.ascii && !plain_only(text, 0, static_cast<int>(text.size()))))
            return false;
        cairo_scaled_font_t* face = first_face(font);
        if (!face) return false;
        cairo_glyph_t* glyphs = nullptr;
        cairo_text_cluster_t* clusters = nullptr;
        int glyph_count = 0, cluster_count = 0;
        cairo_text_cluster_flags_t flags{};
        const cairo_status_t status =
            cairo_scaled_font_text_to_glyphs(face, 0, 0, text.data(), static_cast<int>(text.size()), &glyphs,
                                             &glyph_count, &clusters, &cluster_count, &flags);
        bool whole = status == CAIRO_STATUS_SUCCESS && glyph_count == cluster_count && flags == 0;
        for (int i = 0; whole && i < glyph_count; ++i) whole = glyphs[i].index != 0 && clusters[i].num_glyphs == 1;
        if (whole) {
            double pen = 0;
            laid.glyphs.assign(glyphs, glyphs + glyph_count);
            laid.clusters.assign(clusters, clusters + cluster_count);
            for (cairo_glyph_t& g : laid.glyphs) {
                const double advance = glyph_advance(face, g.index);
                g.x = pen;
                g.y = 0;
                pen += font.exact ? advance : std::round(advance);
            }
            laid.advance = pen;
            laid.plain_face = face;
        }
        cairo_glyph_free(glyphs);
        cairo_text_cluster_free(clusters);
        return whole;
    }

    cairo_scaled_font_t* first_face(LoadedFont& font) {
        if (font.first_face_looked_for) return font.first_face;
        font.first_face_looked_for = true;
        FcPattern* match = match_face(font.family, font.bold, font.pango_size, font.exact);
        if (!match) return nullptr;
        cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
        FcPatternDestroy(match);
        cairo_matrix_t matrix, identity;
        cairo_matrix_init_scale(&matrix, font.em, font.em);
        cairo_matrix_init_identity(&identity);
        cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &matrix, &identity, options_[font.exact ? 1 : 0]);
        cairo_font_face_destroy(face);  // the scaled font keeps it
        if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
            cairo_scaled_font_destroy(scaled);
            return nullptr;
        }
        font.first_face = scaled;
        return scaled;
    }

    // Windows-1252 characters lose kerning and ligatures, the others keep
    // everything their script needs.
    static PangoAttrList* attributes_for(const std::string& text) {
        PangoAttrList* list = pango_attr_list_new();
        const int32_t length = static_cast<int32_t>(text.size());
        int32_t i = 0, run = -1;
        auto close_run = [&](int32_t end) {
            if (run < 0) return;
            PangoAttribute* a = pango_attr_font_features_new(plain_features);
            a->start_index = static_cast<guint>(run);
            a->end_index = static_cast<guint>(end);
            pango_attr_list_insert(list, a);
            run = -1;
        };
        while (i < length) {
            const int32_t start = i;
            UChar32 c = 0;
            U8_NEXT(text.data(), i, length, c);
            if (plain_character(c)) {
                if (run < 0) run = start;
            } else {
                close_run(start);
            }
        }
        close_run(length);
        return list;
    }

    // Windows-1252 characters are drawn as the program always drew them:
    // with the face at the exact em size, each glyph advancing by the width
    // cairo gives it (on screen hinted and whole pixels, in print the design
    // width). Pango's own advances are the design widths at an em size
    // rounded to 1/1024 pixel, and on screen those rounded to whole pixels,
    // which differ by a pixel for some glyphs of some faces and sizes. The
    // glyph widths are set before anything asks the layout for its extents,
    // and the line is taken writable, which keeps Pango from caching the
    // line's extents.
    void take_windows_1252_runs(LoadedFont& font, LaidOutText& laid, bool ascii) {
        laid.run_fonts.clear();
        laid.advance = 0;
        laid.line = pango_layout_get_line(laid.layout, 0);
        if (!laid.line) return;
        for (GSList* r = laid.line->runs; r; r = r->next) {
            auto* run = static_cast<PangoGlyphItem*>(r->data);
            cairo_scaled_font_t* scaled = nullptr;
            if (run && run->item && run->glyphs && PANGO_IS_CAIRO_FONT(run->item->analysis.font) &&
                (ascii || plain_only(laid.text, run->item->offset, run->item->length)))
                scaled = em_font(font, PANGO_CAIRO_FONT(run->item->analysis.font));
            laid.run_fonts.push_back(scaled);
            if (!run || !run->glyphs) continue;
            PangoGlyphString* glyphs = run->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i) {
                PangoGlyphInfo& g = glyphs->glyphs[i];
                bool real = g.glyph != PANGO_GLYPH_EMPTY && (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0;
                // A control character (a tab, a line break) gets what the
                // face's own character map gives it, as it always did,
                // instead of Pango's tab stop or box.
                if (scaled && !real) real = face_glyph(scaled, laid.text, run->item->offset + glyphs->log_clusters[i], g);
                if (!scaled || !real) {
                    // Pango draws a run with spaces it made or boxes.
                    if (scaled) laid.run_fonts.back() = nullptr;
                    laid.advance += g.geometry.width / static_cast<double>(PANGO_SCALE);
                    continue;
                }
                const double advance = glyph_advance(scaled, g.glyph);
                laid.advance += font.exact ? advance : std::round(advance);
                g.geometry.width = font.exact ? static_cast<int>(std::lround(advance * PANGO_SCALE))
                                              : static_cast<int>(std::lround(advance)) * PANGO_SCALE;
            }
        }
    }

    // The glyph the face's character map gives the character at `at`.
    static bool face_glyph(cairo_scaled_font_t* scaled, const std::string& text, int at, PangoGlyphInfo& g) {
        if (at < 0 || static_cast<size_t>(at) >= text.size()) return false;
        int32_t end = at;
        UChar32 c = 0;
        U8_NEXT(text.data(), end, static_cast<int32_t>(text.size()), c);
        if (c < 0) return false;
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        const cairo_status_t status = cairo_scaled_font_text_to_glyphs(
            scaled, 0, 0, text.data() + at, end - at, &glyphs, &count, nullptr, nullptr, nullptr);
        const bool one = status == CAIRO_STATUS_SUCCESS && count == 1;
        if (one) g.glyph = static_cast<PangoGlyph>(glyphs[0].index);
        cairo_glyph_free(glyphs);
        return one;
    }

    static double glyph_advance(cairo_scaled_font_t* scaled, PangoGlyph id) {
        cairo_glyph_t glyph{id, 0, 0};
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(scaled, &glyph, 1, &extents);
        return extents.x_advance;
    }

    // The face of a Pango font at the font's exact em size, with the font's
    // options.
    cairo_scaled_font_t* em_font(LoadedFont& font, PangoCairoFont* pango_font) {
        cairo_scaled_font_t* pango_scaled = pango_cairo_font_get_scaled_font(pango_font);
        if (!pango_scaled || cairo_scaled_font_status(pango_scaled) != CAIRO_STATUS_SUCCESS) return nullptr;
        cairo_font_face_t* face = cairo_scaled_font_get_font_face(pango_scaled);
        for (const auto& [known, scaled] : font.em_fonts)
            if (known == face) return scaled;
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_scaled_font_get_font_options(pango_scaled, options);
        cairo_matrix_t matrix, identity;
        cairo_matrix_init_scale(&matrix, font.em, font.em);
        cairo_matrix_init_identity(&identity);
        cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &matrix, &identity, options);
        cairo_font_options_destroy(options);
        if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
            cairo_scaled_font_destroy(scaled);
            return nullptr;
        }
        font.em_fonts.emplace_back(face, scaled);
        return scaled;
    }

    static bool plain_only(const std::string& text, int offset, int length) {
        if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > text.size())
            return false;
        int32_t i = offset;
        const int32_t end = offset + length;
        while (i < end) {
            UChar32 c = 0;
            U8_NEXT(text.data(), i, end, c);
            if (!plain_character(c)) return false;
        }
        return true;
    }

    LoadedFont load(const FontRequest& font, bool exact) {
        LoadedFont loaded;
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, family_for(font.face).c_str());
        pango_font_description_set_weight(description, font.weight >= 600 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(description, PANGO_STYLE_NORMAL);
        // The metrics belong to the face, whatever the size.
        const auto face_key = std::make_pair(family_for(font.face), font.weight >= 600);
        auto known = metrics_.find(face_key);
        if (known == metrics_.end()) {
            FcPattern* match = match_face(face_key.first, face_key.second, 64, exact);
            known = metrics_.emplace(face_key, read_metrics(library_, match)).first;
            if (match) FcPatternDestroy(match);
        }
        const FaceMetrics m = known->second;

        double height = std::clamp(font.height, 1, max_height);
        double cell = m.ascent + m.descent > 0.1 ? m.ascent + m.descent : 1.0;
        double em = height / cell;
        const double pango_units = std::max(1.0, std::round(em * PANGO_SCALE));
        pango_font_description_set_absolute_size(description, pango_units);

        loaded.exact = exact;
        loaded.em = em;
        loaded.description = description;
        loaded.family = face_key.first;
        loaded.bold = face_key.second;
        loaded.pango_size = pango_units / PANGO_SCALE;

        loaded.ascent = std::round(m.ascent * em);
        loaded.underline_thickness = std::max(1.0, std::round(m.underline_thickness * em));
        loaded.underline_offset = loaded.ascent + std::max(1.0, std::round(-m.underline_position * em));
        return loaded;
    }

public:
    // Whether plain texts skip Pango; every kept layout is forgotten.
    void use_plain_layouts(bool on) {
        plain_layouts_ = on;
        for (auto& [key, font] : fonts_) {
            font.by_text.clear();
            font.texts.clear();
            font.long_text.reset();
        }
    }

private:
    bool plain_layouts_ = true;
    FT_Library library_ = nullptr;
    PangoFontMap* map_ = nullptr;
    PangoContext* contexts_[2] = {nullptr, nullptr};
    cairo_font_options_t* options_[2] = {nullptr, nullptr};
    PangoAttrList* plain_ = nullptr;
    std::mutex mutex_;
    std::map<std::tuple<std::string, int, bool, bool>, LoadedFont> fonts_;
    std::map<std::pair<std::string, bool>, FaceMetrics> metrics_;  // by family and boldness
};

int pixels(int pango_units) { return static_cast<int>(std::lround(pango_units / static_cast<double>(PANGO_SCALE))); }

// Glyphs of plain runs (Windows-1252 and control characters), drawn with
// their face at the exact em size, each at its cairo advance from the last,
// with the text they stand for (a PDF keeps it). Runs that follow each other
// left to right in one face are drawn by one cairo call, as cairo's own text
// drawing drew a whole text: where the edges of two glyphs share a pixel,
// one call and two give it slightly different shades.
class PlainGlyphs {
public:
    PlainGlyphs(cairo_t* cr, const std::string& text, bool exact) : cr_(cr), text_(text), exact_(exact) {}
    ~PlainGlyphs() { flush(); }
    PlainGlyphs(const PlainGlyphs&) = delete;
    PlainGlyphs& operator=(const PlainGlyphs&) = delete;

    // A run whose left edge is at pen_x (a run that carries on the one
    // before carries on from where that one ended).
    void add(cairo_scaled_font_t* scaled, const PangoGlyphItem* run, double pen_x, double baseline) {
        const PangoItem* item = run->item;
        const PangoGlyphString* g = run->glyphs;
        const int n = g->num_glyphs;
        const bool backward = (item->analysis.level & 1) != 0;
        if (scaled != font_ || backward || backward_ || static_cast<size_t>(item->offset) != text_end_) flush();
        if (glyphs_.empty()) {
            font_ = scaled;
            backward_ = backward;
            clustered_ = true;
            text_start_ = text_end_ = static_cast<size_t>(std::max(item->offset, 0));
            x_ = pen_x;
        }
        for (int i = 0; i < n; ++i) {
            const PangoGlyphInfo& info = g->glyphs[i];
            glyphs_.push_back({info.glyph, x_ + info.geometry.x_offset / static_cast<double>(PANGO_SCALE),
                               baseline + info.geometry.y_offset / static_cast<double>(PANGO_SCALE)});
            cairo_glyph_t one{info.glyph, 0, 0};
            cairo_text_extents_t extents;
            cairo_scaled_font_glyph_extents(scaled, &one, 1, &extents);
            x_ += exact_ ? extents.x_advance : std::round(extents.x_advance);
        }
        // Clusters in the text's order: glyphs that share a cluster start,
        // and the bytes up to the next cluster's start. A right-to-left run
        // lists its glyphs from the end of its text.
        if (item->offset < 0 || item->length <= 0 ||
            static_cast<size_t>(item->offset) + static_cast<size_t>(item->length) > text_.size())
            clustered_ = false;
        bool first = true;
        for (int k = 0; k < n && clustered_; first = false) {
            auto at = [&](int i) { return g->log_clusters[backward ? n - 1 - i : i]; };
            const int start = at(k);
            int m = k;
            while (m < n && at(m) == start) ++m;
            const int next = m < n ? at(m) : item->length;
            if (start < 0 || next <= start || (first && start != 0)) clustered_ = false;
            clusters_.push_back({next - start, m - k});
            k = m;
        }
        text_end_ = static_cast<size_t>(std::max(item->offset, 0) + std::max(item->length, 0));
    }

    void flush() {
        if (glyphs_.empty()) return;
        cairo_set_scaled_font(cr_, font_);
        const int n = static_cast<int>(glyphs_.size());
        if (clustered_ && text_end_ <= text_.size())
            cairo_show_text_glyphs(cr_, text_.data() + text_start_, static_cast<int>(text_end_ - text_start_),
                                   glyphs_.data(), n, clusters_.data(), static_cast<int>(clusters_.size()),
                                   backward_ ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : static_cast<cairo_text_cluster_flags_t>(0));
        else
            cairo_show_glyphs(cr_, glyphs_.data(), n);
        glyphs_.clear();
        clusters_.clear();
        font_ = nullptr;
    }

private:
    cairo_t* cr_;
    const std::string& text_;
    bool exact_;
    cairo_scaled_font_t* font_ = nullptr;
    bool backward_ = false, clustered_ = true;
    size_t text_start_ = 0, text_end_ = 0;  // the bytes the glyphs stand for
    double x_ = 0;  // where the next glyph goes
    std::vector<cairo_glyph_t> glyphs_;
    std::vector<cairo_text_cluster_t> clusters_;
};

}  // namespace

TextExtent font_measure(const FontRequest& font, const std::string& text, bool exact) {
    TextExtent extent;
    extent.height = std::max(font.height, 1);
    if (text.empty()) return extent;
    FontCache& cache = FontCache::instance();
    std::lock_guard<std::mutex> lock(cache.mutex());
    CleanText clean(text);
    extent.width = static_cast<int>(std::lround(cache.laid_out(cache.get(font, exact), clean).advance));
    return extent;
}

void font_draw(cairo_t* cr, const FontRequest& font, int x, int y, uint32_t colour,
               const std::string& text, bool exact) {
    if (text.empty()) return;
    FontCache& cache = FontCache::instance();
    std::lock_guard<std::mutex> lock(cache.mutex());
    CleanText clean(text);
    const LoadedFont& f = cache.get(font, exact);
    const LaidOutText& t = cache.laid_out(cache.get(font, exact), clean);
    if (!t.line && !t.plain_face) return;
    cairo_save(cr);
    cairo_set_source_rgb(cr, red_of(colour) / 255.0, green_of(colour) / 255.0,
                         blue_of(colour) / 255.0);
    // The origin goes through cairo's current point, which keeps 1/256 of a
    // device unit, as cairo's own text drawing did (a PDF's unit is a point).
    cairo_move_to(cr, x, y + f.ascent);
    double pen_x = x, baseline = y + f.ascent;
    cairo_get_current_point(cr, &pen_x, &baseline);
    if (t.plain_face) {
        // As one run of plain glyphs (PlainGlyphs) would be drawn.
        std::vector<cairo_glyph_t> glyphs(t.glyphs);
        for (cairo_glyph_t& g : glyphs) {
            g.x += pen_x;
            g.y = baseline;
        }
        cairo_set_scaled_font(cr, t.plain_face);
        cairo_show_text_glyphs(cr, t.text.data(), static_cast<int>(t.text.size()), glyphs.data(),
                               static_cast<int>(glyphs.size()), t.clusters.data(), static_cast<int>(t.clusters.size()),
                               static_cast<cairo_text_cluster_flags_t>(0));
    } else {
        PlainGlyphs plain(cr, t.text, exact);
        size_t k = 0;
        for (GSList* r = t.line->runs; r; r = r->next, ++k) {
            auto* run = static_cast<PangoGlyphItem*>(r->data);
            if (!run || !run->glyphs || !run->item) continue;
            cairo_scaled_font_t* scaled = k < t.run_fonts.size() ? t.run_fonts[k] : nullptr;
            if (scaled) {
                plain.add(scaled, run, pen_x, baseline);
            } else {
                plain.flush();
                cairo_move_to(cr, pen_x, baseline);
                pango_cairo_show_glyph_item(cr, t.text.c_str(), run);
            }
            pen_x += pango_glyph_string_get_width(run->glyphs) / static_cast<double>(PANGO_SCALE);
        }
    }
    if (font.underline) {
        cairo_new_path(cr);
        cairo_rectangle(cr, x, y + f.underline_offset, std::lround(t.advance), f.underline_thickness);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

size_t text_offset_at(const FontRequest& font, const std::string& text, int x, bool exact) {
    if (text.empty()) return 0;
    FontCache& cache = FontCache::instance();
    std::lock_guard<std::mutex> lock(cache.mutex());
    CleanText clean(text);
    const LaidOutText& t = cache.laid_out_by_pango(cache.get(font, exact), clean);
    if (!t.line) return 0;
    int index = 0, trailing = 0;
    const int64_t units = static_cast<int64_t>(x) * PANGO_SCALE;
    pango_layout_line_x_to_index(t.line, static_cast<int>(std::clamp<int64_t>(units, INT32_MIN / 2, INT32_MAX / 2)),
                                 &index, &trailing);
    const std::string& laid = clean.text();
    size_t at = std::min(static_cast<size_t>(std::max(index, 0)), laid.size());
    for (; trailing > 0 && at < laid.size(); --trailing)
        at = static_cast<size_t>(g_utf8_next_char(laid.data() + at) - laid.data());
    return clean.to_source(std::min(at, laid.size()));
}

int text_offset_x(const FontRequest& font, const std::string& text, size_t byte_offset, bool exact) {
    if (text.empty()) return 0;
    FontCache& cache = FontCache::instance();
    std::lock_guard<std::mutex> lock(cache.mutex());
    CleanText clean(text);
    const LaidOutText& t = cache.laid_out_by_pango(cache.get(font, exact), clean);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(t.layout, static_cast<int>(clean.to_clean(byte_offset)), &strong, nullptr);
    return pixels(strong.x);
}

void use_plain_text_layouts(bool on) {
    FontCache& cache = FontCache::instance();
    std::lock_guard<std::mutex> lock(cache.mutex());
    cache.use_plain_layouts(on);
}

int font_missing_glyphs(const FontRequest& font, const std::string& text, bool exact) {
    if (text.empty()) return 0;
    FontCache& cache = FontCache::instance();
    std::lock_guard<std::mutex> lock(cache.mutex());
    CleanText clean(text);
    const LaidOutText& t = cache.laid_out(cache.get(font, exact), clean);
    // A plain text's face has every one of its characters.
    if (t.plain_face) return 0;
    return pango_layout_get_unknown_glyphs_count(t.layout);
}

}  // namespace qf

namespace qf {

std::vector<FontFamily> scalable_font_families(size_t limit, size_t max_name) {
    std::vector<FontFamily> families;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont && families.size() < limit; ++i) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
            const std::string name = reinterpret_cast<const char*>(family);
            // A face name goes into the print profile's fixed slot, in
            // Windows-1252 there; a name that cannot be kept whole is left out.
            std::string stored;
            if (name.empty() || !utf8_to_cp1252_exact(name, stored) || stored.size() > max_name) continue;
            bool known = std::any_of(families.begin(), families.end(),
                                     [&](const FontFamily& f) { return f.name == name; });
            if (known) continue;
            int spacing = FC_PROPORTIONAL;
            FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
            FontFamily f;
            f.name = name;
            f.fixed_pitch = spacing == FC_MONO;
            f.serif = name.find("Serif") != std::string::npos && name.find("Sans") == std::string::npos;
            families.push_back(f);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return families;
}

}  // namespace qf
