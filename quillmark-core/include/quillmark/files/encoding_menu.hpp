// The Encoding menu's model and its action: the five top encodings, the character sets by region,
// the five Convert targets, their marks and enabled states for the active document's encoding, and
// what choosing an encoding does (retry a pending undecodable open, set the encoding of an untitled
// document, or read the file again in the chosen encoding). Window thread only.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quillmark/files/file_operations.hpp"
#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

struct EncodingMenuEntry {
    std::string_view label;
    TextEncoding encoding;
};

struct EncodingRegion {
    std::string_view name;
    std::span<const EncodingMenuEntry> entries;
};

// "ANSI", "UTF-8", "UTF-8-BOM", "UTF-16 BE BOM", "UTF-16 LE BOM".
[[nodiscard]] std::span<const EncodingMenuEntry> top_encoding_entries();
// The "Character sets" submenus in order, each with its encodings in order.
[[nodiscard]] std::span<const EncodingRegion> encoding_regions();
// "Convert to ANSI" … "Convert to UTF-16 LE BOM".
[[nodiscard]] std::span<const EncodingMenuEntry> convert_encoding_entries();

// The entry's label behind "● " when it is the document's encoding, else behind three spaces.
[[nodiscard]] std::string encoding_item_label(const EncodingMenuEntry& entry, std::optional<TextEncoding> current);
// A Convert item is greyed only for the document's own encoding.
[[nodiscard]] bool convert_item_enabled(const EncodingMenuEntry& entry, std::optional<TextEncoding> current);

// Opens the pending undecodable file again in the encoding ("Opening … as ……"); when the read
// cannot be sent the choice stays pending. False when nothing was pending.
bool retry_open_with_encoding(FileCommandHost& host, FileOperations& files, TextEncoding encoding);

// Reads the document's file again decoded in the encoding; the reload reply applies it.
void reopen_document_with_encoding(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
                                   DocumentId id, TextEncoding encoding);

// An encoding item chosen: retries a pending open first, else acts on the active document.
// `writable` is the window's guard of edits to the active document (it reports a refusal); it runs
// only where the document would change without a read of its file.
void reopen_with_encoding(FileCommandHost& host, FileOperations& files, TextEncoding encoding,
                          const std::function<bool()>& writable);

}  // namespace quillmark
