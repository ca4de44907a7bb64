// Faces are matched by fontconfig and sized the way the program's layouts
// expect: the requested height is the whole cell (the face's Windows ascent
// plus descent), so a 20-pixel font fills a 20-pixel row however the face
// distributes its em square.
#include "platform/fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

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

// Face metrics in em units.
struct FaceMetrics {
    double ascent = 0.905, descent = 0.212;
    double underline_position = -0.1, underline_thickness = 0.07;
};

struct LoadedFont {
    cairo_font_face_t* face = nullptr;
    cairo_scaled_font_t* scaled = nullptr;
    double ascent = 0;  // pixels from the cell top to the baseline
    double underline_offset = 0;  // pixels from the cell top to the underline's top
    double underline_thickness = 1;
};

class FontCache {
public:
    static FontCache& instance() {
        static FontCache cache;
        return cache;
    }

    // The cache hands out fonts for one thread at a time (the interface thread).
    const LoadedFont& get(const FontRequest& font, bool exact) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto key = std::make_tuple(font.face, std::max(font.height, 1), font.weight >= 600, exact);
        auto it = fonts_.find(key);
        if (it != fonts_.end()) return it->second;
        return fonts_.emplace(key, load(font, exact)).first->second;
    }

private:
    FontCache() { FT_Init_FreeType(&library_); }

    static std::string match_file(const FontRequest& font, int& index) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(family_for(font.face).c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT,
                            font.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        std::string file;
        index = 0;
        if (match) {
            FcChar8* path = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
                file = reinterpret_cast<char*>(path);
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        return file;
    }

    cairo_font_face_t* open_face(const FontRequest& font, FaceMetrics& metrics) {
        int index = 0;
        std::string file = match_file(font, index);
        FT_Face ft = nullptr;
        if (file.empty() || FT_New_Face(library_, file.c_str(), index, &ft) != 0)
            return cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                              font.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD
                                                                 : CAIRO_FONT_WEIGHT_NORMAL);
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
        cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
        static const cairo_user_data_key_t key{};
        cairo_font_face_set_user_data(face, &key, ft,
                                      [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); });
        return face;
    }

    LoadedFont load(const FontRequest& font, bool exact) {
        LoadedFont loaded;
        FaceMetrics m;
        loaded.face = open_face(font, m);
        double height = std::max(font.height, 1);
        double cell = m.ascent + m.descent > 0.1 ? m.ascent + m.descent : 1.0;
        double em = height / cell;

        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, exact ? CAIRO_HINT_STYLE_NONE : CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, exact ? CAIRO_HINT_METRICS_OFF : CAIRO_HINT_METRICS_ON);
        cairo_matrix_t matrix, identity;
        cairo_matrix_init_scale(&matrix, em, em);
        cairo_matrix_init_identity(&identity);
        loaded.scaled = cairo_scaled_font_create(loaded.face, &matrix, &identity, options);
        cairo_font_options_destroy(options);

        loaded.ascent = std::round(m.ascent * em);
        loaded.underline_thickness = std::max(1.0, std::round(m.underline_thickness * em));
        loaded.underline_offset = loaded.ascent + std::max(1.0, std::round(-m.underline_position * em));
        return loaded;
    }

    FT_Library library_ = nullptr;
    std::mutex mutex_;
    std::map<std::tuple<std::string, int, bool, bool>, LoadedFont> fonts_;
};

int advance_width(cairo_scaled_font_t* scaled, const std::string& utf8) {
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(scaled, utf8.c_str(), &te);
    return static_cast<int>(std::lround(te.x_advance));
}

}  // namespace

TextExtent font_measure(const FontRequest& font, const std::string& text, bool exact) {
    TextExtent extent;
    extent.height = std::max(font.height, 1);
    if (text.empty()) return extent;
    const LoadedFont& f = FontCache::instance().get(font, exact);
    extent.width = advance_width(f.scaled, repaired_utf8(text));
    return extent;
}

void font_draw(cairo_t* cr, const FontRequest& font, int x, int y, uint32_t colour,
               const std::string& text, bool exact) {
    const LoadedFont& f = FontCache::instance().get(font, exact);
    const std::string utf8 = repaired_utf8(text);
    cairo_save(cr);
    cairo_set_scaled_font(cr, f.scaled);
    cairo_set_source_rgb(cr, red_of(colour) / 255.0, green_of(colour) / 255.0,
                         blue_of(colour) / 255.0);
    cairo_move_to(cr, x, y + f.ascent);
    cairo_show_text(cr, utf8.c_str());
    if (font.underline) {
        int width = advance_width(f.scaled, utf8);
        cairo_rectangle(cr, x, y + f.underline_offset, width, f.underline_thickness);
        cairo_fill(cr);
    }
    cairo_restore(cr);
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
