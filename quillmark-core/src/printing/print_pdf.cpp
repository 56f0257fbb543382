/*
 * Renders a document to a PDF file, embedding the first usable monospace font or falling back to
 * the built-in Courier writer. render_document_pdf lays the pages out, tries the font candidates
 * in order and opens an atomic writer for the output. With a font, cairo draws the pages and
 * passes its bytes through write_to_sink; without one, write_courier_pdf hands its bytes to the
 * same writer. Either route keeps a write error in the shared StreamSink. The file is committed if
 * nothing failed and abandoned otherwise.
 */
#include "quillmark/printing/print_pdf.hpp"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <ft2build.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <memory>
#include <mutex>

#include "printing/courier_pdf.hpp"
#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/child_process.hpp"
#include "quillmark/base/read_at_most.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// FreeType's library object is not safe to share between threads; every face is created and
// released under this lock. It lives as long as the process, since cairo may release a face late.
struct FreeTypeLibrary {
    std::mutex lock;
    // Stays null when FreeType could not start; parse_font then refuses every candidate and
    // printing falls back to Courier.
    FT_Library library = nullptr;
};

FreeTypeLibrary& freetype() {
    // The object is deliberately not destroyed, so a face released during process exit still finds
    // its lock and library.
    static FreeTypeLibrary* shared = [] {
        auto made = std::make_unique<FreeTypeLibrary>();
        if (FT_Init_FreeType(&made->library) != 0) made->library = nullptr;
        return made.release();
    }();
    return *shared;
}

// A parsed face and the bytes it reads from; cairo releases it through the face's user data.
struct LoadedFace {
    // FreeType reads from this buffer without copying it, so it has to live as long as the face.
    // The destructor body releases the face before the members are destroyed, which keeps that
    // order.
    std::string bytes;
    FT_Face face = nullptr;
    ~LoadedFace() {
        if (face != nullptr) {
            const std::scoped_lock guard(freetype().lock);
            FT_Done_Face(face);
        }
    }
};

// Returns null when the bytes are not a usable font, so the caller can go on to the next
// candidate.
std::unique_ptr<LoadedFace> parse_font(std::string bytes) {
    // Declared before the guard on purpose: on an early return the guard goes first and unlocks,
    // and the LoadedFace destructor can then take the same mutex. The other way round it would
    // deadlock.
    auto loaded = std::make_unique<LoadedFace>();
    loaded->bytes = std::move(bytes);
    FreeTypeLibrary& ft = freetype();
    const std::scoped_lock guard(ft.lock);
    if (ft.library == nullptr) return nullptr;
    // Index 0 selects the first face, which also makes a collection such as a .ttc file usable.
    if (FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(loaded->bytes.data()),
                           static_cast<FT_Long>(loaded->bytes.size()), 0, &loaded->face) != 0) {
        // Makes sure the destructor does not release a face that was not opened.
        loaded->face = nullptr;
        return nullptr;
    }
    // Only TrueType and OpenType outlines can be embedded.
    if (!FT_IS_SFNT(loaded->face) || !FT_IS_SCALABLE(loaded->face)) return nullptr;
    return loaded;
}

// cairo identifies user data by the address of this key; its content plays no part.
const cairo_user_data_key_t loaded_face_key{};

// Called by cairo when it drops its last reference to the font face, which may be later than the
// end of the drawing.
void release_loaded_face(void* data) { std::unique_ptr<LoadedFace>(static_cast<LoadedFace*>(data)).reset(); }

using FontFace = std::unique_ptr<cairo_font_face_t, decltype(&cairo_font_face_destroy)>;
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// A cairo face over the parsed font, or none when cairo refuses it.
std::optional<FontFace> cairo_face(std::unique_ptr<LoadedFace> loaded) {
    FontFace face(cairo_ft_font_face_create_for_ft_face(loaded->face, 0), &cairo_font_face_destroy);
    if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    // Until this succeeds, loaded still owns the FreeType face. On failure the local cairo face is
    // destroyed first and the font under it afterwards, as parameters outlive local variables.
    if (cairo_font_face_set_user_data(face.get(), &loaded_face_key, loaded.get(), &release_loaded_face) !=
        CAIRO_STATUS_SUCCESS) {
        return std::nullopt;
    }
    // Ownership has passed to cairo; keeping it here as well would free the face twice.
    loaded.release();
    return face;
}

struct ChosenFont {
    std::string name;
    FontFace face;
};

// A candidate that cannot be read, parsed or taken by cairo is skipped without a message. The
// result is empty when none is left, and the caller then adds the warning.
std::optional<ChosenFont> choose_font(const PrintRenderEnvironment& environment) {
    for (const std::filesystem::path& candidate : print_font_candidates(environment)) {
        auto bytes = read_print_font_file(candidate);
        if (!bytes) continue;
        auto loaded = parse_font(std::move(*bytes));
        if (!loaded) continue;
        auto face = cairo_face(std::move(loaded));
        if (!face) continue;
        return ChosenFont{candidate.filename().string(), std::move(*face)};
    }
    return std::nullopt;
}

// cairo refuses a text holding NUL or a noncharacter, and a refused text puts the whole drawing
// into an error state that drops every later page; those characters print as U+FFFD. Texts from
// names and paths may also hold bytes that do not decode.
bool cairo_accepts(char32_t c) { return c != 0 && !(c >= 0xFDD0 && c <= 0xFDEF) && (c & 0xFFFE) != 0xFFFE; }

// Works in two passes: the first looks for something that needs replacing and stops at the first
// find, the second rebuilds the text. Ordinary text is therefore copied unchanged.
std::string cairo_text(std::string_view text) {
    bool clean = true;
    for (std::size_t i = 0; i < text.size() && clean;) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            clean = text[i] != '\0';
            ++i;
            continue;
        }
        const Utf8Scalar decoded = decode_utf8_at(text, i);
        clean = decoded.well_formed && cairo_accepts(decoded.value);
        i += decoded.length;
    }
    if (clean) return std::string(text);
    std::string out;
    // A replacement can be longer than what it replaces: a NUL is one byte, U+FFFD is three.
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Scalar decoded = decode_utf8_at(text, i);
        append_utf8(out, cairo_accepts(decoded.value) ? decoded.value : U'\uFFFD');
        i += decoded.length;
    }
    return out;
}

// Carries the writer, which it does not own, and the first write error through cairo's C callback.
struct StreamSink {
    AtomicFileWriter* writer = nullptr;
    std::optional<std::string> error;
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<StreamSink*>(closure);
    // After one failure further blocks are refused, so nothing is written past a gap and the first
    // message is kept.
    if (sink->error) return CAIRO_STATUS_WRITE_ERROR;
    if (auto written = sink->writer->write(std::string_view(reinterpret_cast<const char*>(data), length)); !written) {
        sink->error = written.error().message;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

// Shows one text with its left baseline end at (x, y) in cairo's top-down space. The glyphs keep
// their source characters as clusters, so copying text out of the PDF gives the row back, and a
// NUL or control character shows as the font's missing glyph instead of ending the text.
void show_text(cairo_t* cr, cairo_scaled_font_t* font, double x, double y, std::string_view utf8) {
    // An empty text has no glyphs to place, so blank rows cost nothing in the output.
    if (utf8.empty()) return;
    // Null pointers ask cairo to allocate the arrays itself.
    cairo_glyph_t* glyphs = nullptr;
    int glyph_count = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int cluster_count = 0;
    cairo_text_cluster_flags_t flags{};
    if (cairo_scaled_font_text_to_glyphs(font, x, y, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &glyph_count,
                                         &clusters, &cluster_count, &flags) == CAIRO_STATUS_SUCCESS) {
        cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyph_count, clusters,
                               cluster_count, flags);
    }
    // Also reached when the conversion failed; both calls accept null.
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
}

// Draws every page with the embedded font; a cairo failure as its text.
std::optional<std::string> draw_cairo_pdf(const PrintLayout& layout, const std::string& title, cairo_font_face_t* face,
                                          StreamSink& sink) {
    const PrintGeometry& g = layout.geometry;
    Surface surface(cairo_pdf_surface_create_for_stream(&write_to_sink, &sink, g.page_width, g.page_height),
                    &cairo_surface_destroy);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Quillmark");
    Context cr(cairo_create(surface.get()), &cairo_destroy);
    cairo_set_font_face(cr.get(), face);
    cairo_set_font_size(cr.get(), g.font_size);
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    // Fetched after the face and size are set, since it reflects the context at this moment. The
    // context owns it, so it is not released here and must not be used once cr is gone.
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr.get());
    const double x = g.margin_left;
    // PDF space grows upwards from the bottom edge, cairo's downwards from the top.
    const auto down = [&](float y) { return static_cast<double>(g.page_height) - y; };
    // The header line is set aside by the geometry flag, not by the page's own text, so the body
    // starts at the same height on each page even if a header expands to nothing.
    const float body_top = g.page_height - g.margin_top - (g.header_band ? g.line_height : 0.0F);
    for (const PrintPage& page : layout.pages) {
        if (!page.header.empty())
            show_text(cr.get(), font, x, down(g.page_height - g.margin_top), cairo_text(page.header));
        std::size_t k = 0;
        for (const PrintRow& row : page_rows(layout, page)) {
            // Row k sits k line heights below the first baseline; multiplying instead of adding up
            // keeps rounding errors from growing down the page.
            show_text(cr.get(), font, x, down(body_top - static_cast<float>(k) * g.line_height),
                      cairo_text(printed_row_text(layout, row)));
            ++k;
        }
        if (!page.footer.empty()) show_text(cr.get(), font, x, down(g.margin_bottom), cairo_text(page.footer));
        cairo_show_page(cr.get());
        // The bytes cannot be delivered any more, so drawing the remaining pages would be wasted
        // work.
        if (sink.error) break;
    }
    // Read before the context is released, because the status goes with it.
    const cairo_status_t drawing = cairo_status(cr.get());
    cr.reset();
    // Finishing writes out what cairo still holds and may call write_to_sink again, so the sink
    // error is looked at after this call.
    cairo_surface_finish(surface.get());
    // Comes before cairo's own status because it holds the system's message, where cairo would
    // just report a write error.
    if (sink.error) return sink.error;
    if (drawing != CAIRO_STATUS_SUCCESS) return std::string(cairo_status_to_string(drawing));
    if (const cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS) {
        return std::string(cairo_status_to_string(status));
    }
    return std::nullopt;
}

}  // namespace

// The order is the order of preference; paths that do not exist on this system are passed over by
// choose_font.
std::vector<std::filesystem::path> default_print_font_paths() {
    return {"/System/Library/Fonts/Menlo.ttc", "/System/Library/Fonts/SFNSMono.ttf", "/Library/Fonts/Courier New.ttf",
            "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
            "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"};
}

// Leaves the time unset, which makes render_document_pdf use the current local time.
PrintRenderEnvironment system_print_render_environment() {
    PrintRenderEnvironment environment;
    if (const char* windir = std::getenv("WINDIR")) environment.windir = std::string(windir);
    environment.fixed_font_paths = default_print_font_paths();
    return environment;
}

// The Windows fonts, if there are any, come before the fixed paths.
std::vector<std::filesystem::path> print_font_candidates(const PrintRenderEnvironment& environment) {
    std::vector<std::filesystem::path> candidates;
    // A relative WINDIR would make fonts load from whatever folder is current.
    if (environment.windir && std::filesystem::path(*environment.windir).is_absolute()) {
        const std::filesystem::path fonts = std::filesystem::path(*environment.windir) / "Fonts";
        for (const char* name : {"consola.ttf", "lucon.ttf", "cour.ttf"}) candidates.push_back(fonts / name);
    }
    candidates.insert(candidates.end(), environment.fixed_font_paths.begin(), environment.fixed_font_paths.end());
    return candidates;
}

// Returns the whole file, or nothing if it is missing, not a regular file, empty or over the size
// limit.
std::optional<std::string> read_print_font_file(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from hanging on a named pipe, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return std::nullopt;
    struct stat info {};
    // Asks the open descriptor rather than the path, so the file that is checked is the file that
    // is read.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<std::uint64_t>(info.st_size) > print_font_file_limit) return std::nullopt;
    // The size may change under us: read one byte past the limit to see a file that grew.
    auto bytes = read_at_most(fd.get(), print_font_file_limit + 1, static_cast<std::size_t>(info.st_size));
    if (!bytes || bytes->size() > print_font_file_limit || bytes->empty()) return std::nullopt;
    return std::move(*bytes);
}

std::expected<PrintRenderSummary, std::string> render_document_pdf(const std::filesystem::path& output,
                                                                   const PrintDocumentSource& source,
                                                                   const PrintPreferences& preferences,
                                                                   const PrintRenderEnvironment& environment) {
    // The time is taken once, so the date texts agree on all pages.
    const PrintDateTexts dates = print_date_texts(environment.now.value_or(local_time_now()));
    // A copy is normalized, which leaves the caller's preferences as they were.
    PrintPreferences normalized = preferences;
    normalize_print_preferences(normalized);
    // Laid out before a font is chosen, so page breaks and page count are the same with an
    // embedded font and with Courier.
    const PrintLayout layout = layout_print_document(source, normalized, dates);
    std::optional<ChosenFont> font = choose_font(environment);

    PrintRenderSummary summary;
    summary.pages = layout.pages.size();
    summary.font_name = font ? font->name : std::string(builtin_courier_name);
    if (!font) summary.warnings.emplace_back(no_monospace_font_warning);
    // cairo takes the title as a C string, where a NUL would cut it short; cairo_text replaces
    // that character first.
    const std::string title = cairo_text(source.display_name);
    const std::string path_text = output.string();

    auto writer = AtomicFileWriter::create(output, SymlinkPolicy::follow);
    if (!writer) return std::unexpected("could not create " + path_text + ": " + writer.error().message);
    // Holds a pointer into writer, which therefore has to stay in place until the drawing is done.
    StreamSink sink{&*writer, std::nullopt};
    std::optional<std::string> failure;
    if (font) {
        failure = draw_cairo_pdf(layout, title, font->face.get(), sink);
    } else {
        const bool written = printing_detail::write_courier_pdf(layout, title, [&](std::string_view bytes) {
            if (auto result = writer->write(bytes); !result) {
                // Stored in the same sink as cairo's errors, so the failure message below is built
                // alike for both routes.
                sink.error = result.error().message;
                return false;
            }
            return true;
        });
        if (!written) failure = sink.error.value_or("write failed");
    }
    if (failure) {
        // Gives up the partial output before returning, so it does not get committed.
        writer->abandon();
        return std::unexpected("could not write " + path_text + ": " + *failure);
    }
    // The summary is returned after this succeeds; a failed commit is an error even though all
    // pages were written.
    if (auto committed = writer->commit(); !committed) {
        return std::unexpected("could not finish " + path_text + ": " + committed.error().message);
    }
    return summary;
}

std::expected<PrintRenderSummary, std::string> render_document_pdf(const std::filesystem::path& output,
                                                                   const PrintDocumentSource& source,
                                                                   const PrintPreferences& preferences) {
    return render_document_pdf(output, source, preferences, system_print_render_environment());
}

}  // namespace quillmark
