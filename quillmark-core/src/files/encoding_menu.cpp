/*
 * Supplies the encoding menus with their entries and carries out a choice to read a file in a
 * given encoding. reopen_with_encoding first offers the choice to a file that is still waiting for
 * one, and turns to the active document only if there is none. A document with a path is read
 * again from disk, after a save if it has changes, while one without a path just has its encoding
 * set. The reads are only submitted here, so a status text ending in "…" means the request was
 * accepted, not that the text has been replaced.
 */
#include "quillmark/files/encoding_menu.hpp"

#include <array>

#include "quillmark/base/paths.hpp"
#include "quillmark/commands/menu_labels.hpp"
#include "quillmark/files/document_save.hpp"

namespace quillmark {

namespace {

using enum TextEncoding;

constexpr std::array<EncodingMenuEntry, 5> top_entries{{
    {"ANSI", windows1252},
    {"UTF-8", utf8},
    {"UTF-8-BOM", utf8_bom},
    {"UTF-16 BE BOM", utf16_be},
    {"UTF-16 LE BOM", utf16_le},
}};

// Same encodings in the same order as top_entries, but with labels for converting; a change to one
// table usually belongs in the other too.
constexpr std::array<EncodingMenuEntry, 5> convert_entries{{
    {"Convert to ANSI", windows1252},
    {"Convert to UTF-8", utf8},
    {"Convert to UTF-8-BOM", utf8_bom},
    {"Convert to UTF-16 BE BOM", utf16_be},
    {"Convert to UTF-16 LE BOM", utf16_le},
}};

constexpr std::array<EncodingMenuEntry, 3> arabic{
    {{"ISO 8859-6", iso8859_6}, {"OEM 720", oem720}, {"Windows-1256", windows1256}}};
constexpr std::array<EncodingMenuEntry, 4> baltic{
    {{"ISO 8859-4", iso8859_4}, {"ISO 8859-13", iso8859_13}, {"OEM 775", oem775}, {"Windows-1257", windows1257}}};
constexpr std::array<EncodingMenuEntry, 1> celtic{{{"ISO 8859-14", iso8859_14}}};
constexpr std::array<EncodingMenuEntry, 7> cyrillic{{{"ISO 8859-5", iso8859_5},
                                                     {"KOI8-R", koi8_r},
                                                     {"KOI8-U", koi8_u},
                                                     {"Macintosh", mac_cyrillic},
                                                     {"OEM 855", oem855},
                                                     {"OEM 866", oem866},
                                                     {"Windows-1251", windows1251}}};
constexpr std::array<EncodingMenuEntry, 2> central_european{{{"OEM 852", oem852}, {"Windows-1250", windows1250}}};
constexpr std::array<EncodingMenuEntry, 3> chinese{
    {{"Big5 (Traditional)", big5}, {"GB2312 (Simplified)", gb2312}, {"GB18030 (Extended)", gb18030}}};
constexpr std::array<EncodingMenuEntry, 1> eastern_european{{{"ISO 8859-2", iso8859_2}}};
constexpr std::array<EncodingMenuEntry, 4> greek{
    {{"ISO 8859-7", iso8859_7}, {"OEM 737", oem737}, {"OEM 869", oem869}, {"Windows-1253", windows1253}}};
constexpr std::array<EncodingMenuEntry, 3> hebrew{
    {{"ISO 8859-8", iso8859_8}, {"OEM 862", oem862}, {"Windows-1255", windows1255}}};
constexpr std::array<EncodingMenuEntry, 3> japanese{
    {{"EUC-JP", euc_jp}, {"ISO-2022-JP", iso2022_jp}, {"Shift-JIS", shift_jis}}};
constexpr std::array<EncodingMenuEntry, 2> korean{{{"Windows 949", windows949}, {"EUC-KR", euc_kr}}};
constexpr std::array<EncodingMenuEntry, 2> north_european{
    {{"OEM 861 : Icelandic", oem861}, {"OEM 865 : Nordic", oem865}}};
constexpr std::array<EncodingMenuEntry, 1> thai{{{"TIS-620", tis620}}};
constexpr std::array<EncodingMenuEntry, 4> turkish{
    {{"ISO 8859-3", iso8859_3}, {"ISO 8859-9", iso8859_9}, {"OEM 857", oem857}, {"Windows-1254", windows1254}}};
constexpr std::array<EncodingMenuEntry, 8> western_european{{{"ISO 8859-1", iso8859_1},
                                                             {"ISO 8859-15", iso8859_15},
                                                             {"OEM 850", oem850},
                                                             {"OEM 858", oem858},
                                                             {"OEM 860 : Portuguese", oem860},
                                                             {"OEM 863 : French", oem863},
                                                             {"OEM-US", oem437},
                                                             {"Windows-1252", windows1252}}};
constexpr std::array<EncodingMenuEntry, 1> vietnamese{{{"Windows-1258", windows1258}}};

// Ties each region name to its table above. The tables and this array have static storage, so the
// spans handed out by the accessors below stay valid for the whole run.
const std::array<EncodingRegion, 16> regions{{
    {"Arabic", arabic},
    {"Baltic", baltic},
    {"Celtic", celtic},
    {"Cyrillic", cyrillic},
    {"Central European", central_european},
    {"Chinese", chinese},
    {"Eastern European", eastern_european},
    {"Greek", greek},
    {"Hebrew", hebrew},
    {"Japanese", japanese},
    {"Korean", korean},
    {"North European", north_european},
    {"Thai", thai},
    {"Turkish", turkish},
    {"Western European", western_european},
    {"Vietnamese", vietnamese},
}};

std::string name_of(TextEncoding encoding) { return std::string(encoding_display_name(encoding)); }

}  // namespace

std::span<const EncodingMenuEntry> top_encoding_entries() { return top_entries; }
std::span<const EncodingRegion> encoding_regions() { return regions; }
std::span<const EncodingMenuEntry> convert_encoding_entries() { return convert_entries; }

// With no current encoding the comparison with nullopt is false, so the item is left unchecked.
std::string encoding_item_label(const EncodingMenuEntry& entry, std::optional<TextEncoding> current) {
    return checked_menu_label(current == entry.encoding, entry.label);
}

// The opposite test to the check mark: the document's own encoding is disabled, and with no
// current encoding each item stays enabled, since nullopt differs from any value.
bool convert_item_enabled(const EncodingMenuEntry& entry, std::optional<TextEncoding> current) {
    return current != entry.encoding;
}

// Returns whether a waiting file took the choice, not whether the read could be sent. A refused
// submission therefore also returns true, which keeps reopen_with_encoding from going on to change
// the active document with the same click.
bool retry_open_with_encoding(FileCommandHost& host, FileOperations& files, TextEncoding encoding) {
    if (!files.encoding_choice) return false;
    // The choice is taken out before the read is submitted, so it no longer counts as waiting once
    // the request is on its way; a refusal puts it back below.
    PendingEncodingChoice choice = std::move(*files.encoding_choice);
    files.encoding_choice.reset();
    const std::string shown = display_path(choice.path) + " as " + name_of(encoding);
    auto submitted = submit_file_read(files, choice.path, static_cast<std::uint8_t>(encoding), choice.operation);
    if (!submitted) {
        // The file still waits for an encoding that can be sent.
        files.encoding_choice = std::move(choice);
        host.set_status_text("Could not open " + shown + ": " + submitted.error().message());
        return true;
    }
    host.set_status_text("Opening " + shown + "…");
    return true;
}

// Submits the read with the chosen encoding as its number, in the parameter where other callers
// pass detect_encoding_value. The operation carries the encoding's name, the document and the text
// revision at this moment, so that the result can be matched to the state it was asked for. If the
// document has gone, nothing is sent.
void reopen_document_with_encoding(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
                                   DocumentId id, TextEncoding encoding) {
    const DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr) return;
    const std::string name = name_of(encoding);
    auto submitted = submit_file_read(files, path, static_cast<std::uint8_t>(encoding),
                                      ReloadOperation{name, id, entry->text_revision});
    if (!submitted) {
        host.set_status_text("Could not reopen as " + name + ": " + submitted.error().message());
        return;
    }
    host.set_status_text("Reopening as " + name + "…");
}

// Four outcomes are tried in order: a waiting file, an encoding already in use, a document without
// a path, and a reread from disk. writable is asked only on the branches that set the encoding
// directly or save changes; rereading an unchanged file does not call it.
void reopen_with_encoding(FileCommandHost& host, FileOperations& files, TextEncoding encoding,
                          const std::function<bool()>& writable) {
    if (retry_open_with_encoding(host, files, encoding)) return;
    const DocumentEntry* entry = host.documents().active_document_entry();
    if (entry == nullptr) {
        host.set_status_text("No active editor");
        return;
    }
    const DocumentId id = entry->id;
    const std::string name = name_of(encoding);
    if (entry->encoding == encoding) {
        host.set_status_text("Document already uses " + name);
        host.refocus_active_editor();
        return;
    }
    if (!entry->path) {
        // Nothing to read again: only the encoding the next save writes changes.
        if (!writable()) return;
        if (!host.documents().set_document_encoding(id, encoding)) {
            host.set_status_text("Encoding was not changed");
            host.refocus_active_editor();
            return;
        }
        host.document_state_changed();
        host.refocus_active_editor();
        host.set_status_text("Encoding set to " + name);
        return;
    }
    // A copy, because the question and the save below run before the path is last used, and the
    // entry may change meanwhile.
    const std::filesystem::path path = *entry->path;
    // The reread takes its bytes from disk, so unsaved changes have to be written first or they
    // would be missing from the reopened text. Any answer but yes leaves the document and its
    // encoding as they were.
    if (entry->dirty) {
        if (!writable()) return;
        const QuestionAnswer answer = host.ask(Question{
            "Save current modification",
            "Save the current changes before reopening this file as " + name + "? This reload cannot be undone.",
            QuestionButtons::yes_no, MessageLevel::warning});
        if (answer != QuestionAnswer::yes) {
            host.set_status_text("Encoding change cancelled");
            host.refocus_active_editor();
            return;
        }
        // Runs before the encoding is touched, so the file is written in the encoding the document
        // has now. If the save does not succeed, no read is submitted and the changes stay in the
        // editor.
        if (!save_document_to_path(host, id, path)) {
            host.refocus_active_editor();
            return;
        }
        // The save may have canonicalised the path.
        entry = host.documents().find_document_entry(id);
        // The pointer from before the save is not used again; the entry is looked up by id, and
        // the reread uses the path it holds now.
        if (entry == nullptr || !entry->path) return;
        reopen_document_with_encoding(host, files, *entry->path, id, encoding);
        return;
    }
    reopen_document_with_encoding(host, files, path, id, encoding);
}

}  // namespace quillmark
