// Value forms shared by the record readers and writers of the system's JSON files: booleans,
// unsigned and signed numbers of a width, texts, paths, single characters, optionals, lists,
// fixed-length arrays, ordered sets and maps, enumerations by name, and records described by
// a table of fields (keyed or positional form, unknown keys skipped, duplicates refused,
// required members checked). Reading never clamps or converts: ranges are the caller's.
#pragma once

#include <fmt/format.h>

#include <array>
#include <bitset>
#include <concepts>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "quillmark/base/text_excerpt.hpp"
#include "quillmark/json/json_reader.hpp"
#include "quillmark/json/json_writer.hpp"

namespace quillmark::json {

// ---- Enumerations: specialise with `type_name` and `names` (index = value).
template <class E>
struct EnumNames;

// Holds once EnumNames<E> has been specialised; for an enumeration without a specialisation it is
// false rather than a compile error. The specialisation must be visible before the first use of
// the enumeration with these templates.
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    EnumNames<E>::names;
};

// Indexes the table without a range check, so the value must be below `names.size()`. The
// enumerators therefore have to run from 0 without gaps, in the order of the table.
template <NamedEnum E>
[[nodiscard]] constexpr std::string_view enum_name(E value) {
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// Compares exactly, case included, and turns the index back into the value: with names {"left",
// "right"}, "right" gives 1 and "Right" gives none. If a name stands in the table twice, the lower
// value wins.
template <NamedEnum E>
[[nodiscard]] constexpr std::optional<E> enum_from_name(std::string_view name) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<E>(i);
    }
    return std::nullopt;
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`"
template <std::size_t N>
std::string expected_names(const std::array<std::string_view, N>& names) {
    if constexpr (N == 1) return fmt::format("`{}`", names[0]);
    if constexpr (N == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string text = "one of ";
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) text += ", ";
        text += fmt::format("`{}`", names[i]);
    }
    return text;
}

// ---- Records: specialise RecordFields<T> with `name` and a tuple `fields`.
template <class T>
struct RecordFields;

template <class T>
concept Record = requires {
    RecordFields<T>::fields;
};

// A member of a record: its key, its place, and how it deviates from the common rules.
// Custom readers and writers are part of the type so that members without a common form
// compile without one.
template <class T, class M, bool CustomRead = false, bool CustomWrite = false>
struct Field {
    using Owner = T;
    using Member = M;
    // Kept as compile-time constants so that `read_field` and the record writer can drop the
    // common form with `if constexpr`; testing the function pointers at run time would still need
    // that form to compile.
    static constexpr bool custom_read = CustomRead;
    static constexpr bool custom_write = CustomWrite;
    std::string_view name;
    M T::*member;
    bool required = false;
    // A second key accepted when reading; writing uses `name` alone. Empty means that there is no
    // alias.
    std::string_view alias = {};
    void (*read)(JsonReader&, M&) = nullptr;
    void (*write)(JsonWriter&, const M&) = nullptr;
    // When it returns true the writer leaves the member out, key included; null means always
    // written. A required member that is left out makes the text unreadable here, as reading
    // reports it missing.
    bool (*omit)(const M&) = nullptr;
    // Read only from the keyed form: a member added after the positional form was fixed, so that
    // positional texts keep their length.
    bool keyed_only = false;

    // The modifiers return changed copies, so they can be chained inside a constexpr `fields`
    // tuple.
    constexpr Field make_required() const {
        Field copy = *this;
        copy.required = true;
        return copy;
    }
    constexpr Field with_alias(std::string_view other) const {
        Field copy = *this;
        copy.alias = other;
        return copy;
    }
    // The result has another type, since the flag is a template argument, so the members are
    // passed on one by one in declaration order. A member added to Field must be added here and in
    // `with_writer`, or it silently falls back to its default.
    constexpr Field<T, M, true, CustomWrite> with_reader(void (*reader)(JsonReader&, M&)) const {
        return {name, member, required, alias, reader, write, omit, keyed_only};
    }
    constexpr Field<T, M, CustomRead, true> with_writer(void (*writer)(JsonWriter&, const M&)) const {
        return {name, member, required, alias, read, writer, omit, keyed_only};
    }
    constexpr Field omitted_when(bool (*predicate)(const M&)) const {
        Field copy = *this;
        copy.omit = predicate;
        return copy;
    }
    constexpr Field only_keyed() const {
        Field copy = *this;
        copy.keyed_only = true;
        return copy;
    }
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*member) {
    return Field<T, M>{name, member};
}

// Fits `omitted_when`: true for 0, false, an empty text or an empty list. Reading leaves an absent
// member as it was, so a member omitted this way comes back unchanged only if its default in the
// record is that same empty value.
template <class M>
constexpr bool is_empty_value(const M& value) {
    return value == M{};
}

// `std::unsigned_integral` also accepts bool, which has a form of its own and must not be read as
// a number. It accepts char32_t too, but there the non-template overloads below are preferred.
template <class U>
concept UnsignedNumber = std::unsigned_integral<U> && !std::same_as<U, bool>;

// ---- Declarations, so that every form can nest every other.
void read_value(JsonReader& reader, bool& value);
void read_value(JsonReader& reader, std::string& value);
void read_value(JsonReader& reader, std::filesystem::path& value);
void read_value(JsonReader& reader, char32_t& value);
void read_value(JsonReader& reader, std::int32_t& value);
void read_value(JsonReader& reader, std::int64_t& value);
void write_value(JsonWriter& writer, bool value);
void write_value(JsonWriter& writer, const std::string& value);
void write_value(JsonWriter& writer, const std::filesystem::path& value);
void write_value(JsonWriter& writer, char32_t value);
void write_value(JsonWriter& writer, std::int32_t value);
void write_value(JsonWriter& writer, std::int64_t value);

template <UnsignedNumber U>
void read_value(JsonReader& reader, U& value);
template <UnsignedNumber U>
void write_value(JsonWriter& writer, U value);
template <NamedEnum E>
void read_value(JsonReader& reader, E& value);
template <NamedEnum E>
void write_value(JsonWriter& writer, E value);
template <Record T>
void read_value(JsonReader& reader, T& value);
template <Record T>
void write_value(JsonWriter& writer, const T& value);
template <class T>
void read_value(JsonReader& reader, std::optional<T>& value);
template <class T>
void write_value(JsonWriter& writer, const std::optional<T>& value);
template <class T>
void read_value(JsonReader& reader, std::vector<T>& value);
template <class T>
void write_value(JsonWriter& writer, const std::vector<T>& value);
template <class T, std::size_t N>
void read_value(JsonReader& reader, std::array<T, N>& value);
template <class T, std::size_t N>
void write_value(JsonWriter& writer, const std::array<T, N>& value);
template <class T>
void read_value(JsonReader& reader, std::set<T>& value);
template <class T>
void write_value(JsonWriter& writer, const std::set<T>& value);
template <class K, class V>
void read_value(JsonReader& reader, std::map<K, V>& value);
template <class K, class V>
void write_value(JsonWriter& writer, const std::map<K, V>& value);

// ---- Numbers.
template <class U>
constexpr std::string_view unsigned_name() {
    // Chosen by width alone, so different types of the same size share a name in error messages.
    if constexpr (sizeof(U) == 1) return "u8";
    if constexpr (sizeof(U) == 2) return "u16";
    if constexpr (sizeof(U) == 4) return "u32";
    return "u64";
}

template <UnsignedNumber U>
void read_value(JsonReader& reader, U& value) {
    // Stays 0 on the "-0" path, which takes its number from the reader without storing it.
    std::uint64_t raw = 0;
    switch (reader.peek()) {
        case Token::unsigned_number:
            raw = reader.take_unsigned();
            break;
        case Token::signed_number:
            // "-0" is zero; any other negative number is refused.
            if (const std::int64_t negative = reader.take_signed(); negative != 0) {
                reader.fail(fmt::format("invalid value: integer `{}`, expected {}", negative, unsigned_name<U>()));
                return;
            }
            break;
        default:
            reader.fail_invalid_type(unsigned_name<U>());
            return;
    }
    // Checked before the cast, which would otherwise wrap: 70000 read into a 16-bit member exceeds
    // 65535 and is refused instead of becoming 4464. `value` keeps its old content on every
    // failure.
    if (raw > std::numeric_limits<U>::max()) {
        reader.fail(fmt::format("invalid value: integer `{}`, expected {}", raw, unsigned_name<U>()));
        return;
    }
    value = static_cast<U>(raw);
}

template <UnsignedNumber U>
void write_value(JsonWriter& writer, U value) {
    writer.unsigned_number(value);
}

// ---- Enumerations: a name as a string, or {"name": null}.
template <NamedEnum E>
void read_enum_name(JsonReader& reader, E& value, const std::string& name) {
    // Shared by the string form, the object form and map keys, so all three accept the same names
    // and give the same message. An unknown name leaves `value` untouched.
    if (const auto found = enum_from_name<E>(name)) {
        value = *found;
    } else {
        reader.fail(
            fmt::format("unknown variant `{}`, expected {}", error_excerpt(name), expected_names(EnumNames<E>::names)));
    }
}

template <NamedEnum E>
void read_value(JsonReader& reader, E& value) {
    switch (reader.peek()) {
        case Token::string:
            read_enum_name(reader, value, reader.take_string());
            return;
        case Token::begin_object: {
            reader.begin_object();
            std::string name;
            // An object without members has no name to offer and is refused.
            if (!reader.next_key(name)) {
                reader.fail_invalid_type("string or map");
                return;
            }
            read_enum_name(reader, value, name);
            // The name is the key and carries no data: {"left": null} reads like "left", while
            // {"left": 1} is refused.
            if (reader.peek() != Token::null) {
                reader.fail_invalid_type("unit variant");
                return;
            }
            reader.take_scalar();
            // Refuses a second member, since one value can have only one name.
            reader.expect_end_of_object();
            return;
        }
        default:
            // Peeking may itself have met broken text; that earlier error is kept rather than
            // covered by a vaguer one.
            if (reader.ok()) reader.fail("expected value");
            return;
    }
}

template <NamedEnum E>
void write_value(JsonWriter& writer, E value) {
    writer.string(enum_name(value));
}

// ---- Containers.
template <class T>
void read_value(JsonReader& reader, std::optional<T>& value) {
    // Null is taken for the empty optional before the inner type sees it, so a null form of T
    // itself is never reached through an optional.
    if (reader.peek() == Token::null) {
        reader.take_scalar();
        value.reset();
        return;
    }
    T inner{};
    read_value(reader, inner);
    // Assigned without asking whether the inner read succeeded, so after an error the optional may
    // hold a default or half-read value. The content counts only while `reader.ok()` holds.
    value = std::move(inner);
}

template <class T>
void write_value(JsonWriter& writer, const std::optional<T>& value) {
    if (value) {
        write_value(writer, *value);
    } else {
        // An empty optional is written as null; a record that should leave the key out needs
        // `omitted_when` on that field.
        writer.null();
    }
}

namespace detail {

// Lists and sets share one form: a JSON array of their elements.
template <class C, class Insert>
void read_sequence(JsonReader& reader, C& container, Insert insert) {
    if (reader.peek() != Token::begin_array) {
        reader.fail_invalid_type("a sequence");
        return;
    }
    // Elements read replace the previous content instead of being added to it. A text of the wrong
    // type returns above and leaves the container alone, while an error in a later element leaves
    // the ones before it in place.
    container.clear();
    reader.begin_array();
    while (reader.next_element()) {
        // Made anew for each element, so members absent from one record do not carry over from the
        // element before.
        typename C::value_type element{};
        read_value(reader, element);
        if (!reader.ok()) return;
        insert(container, std::move(element));
    }
}

template <class C>
void write_sequence(JsonWriter& writer, const C& container) {
    writer.begin_array();
    for (const auto& element : container) write_value(writer, element);
    writer.end_array();
}

}  // namespace detail

template <class T>
void read_value(JsonReader& reader, std::vector<T>& value) {
    detail::read_sequence(reader, value, [](std::vector<T>& list, T&& element) { list.push_back(std::move(element)); });
}

template <class T>
void write_value(JsonWriter& writer, const std::vector<T>& value) {
    detail::write_sequence(writer, value);
}

template <class T, std::size_t N>
void read_value(JsonReader& reader, std::array<T, N>& value) {
    const std::string expected = fmt::format("an array of length {}", N);
    if (reader.peek() != Token::begin_array) {
        reader.fail_invalid_type(expected);
        return;
    }
    reader.begin_array();
    for (std::size_t i = 0; i < N; ++i) {
        // `next_element` also returns false on broken text, so the length error is raised only
        // while the reader is still fine. For N = 3, the text [1, 2] stops at i = 2 with "invalid
        // length 2, expected an array of length 3".
        if (!reader.next_element()) {
            if (reader.ok()) reader.fail(fmt::format("invalid length {}, expected {}", i, expected));
            return;
        }
        read_value(reader, value[i]);
    }
    // Refuses longer arrays; without it a fourth element would be left unread for N = 3.
    reader.expect_end_of_array();
}

template <class T, std::size_t N>
void write_value(JsonWriter& writer, const std::array<T, N>& value) {
    detail::write_sequence(writer, value);
}

template <class T>
void read_value(JsonReader& reader, std::set<T>& value) {
    // Duplicates in the text are dropped without an error, and writing gives the elements in the
    // set's order, not that of the text read.
    detail::read_sequence(reader, value, [](std::set<T>& set, T&& element) { set.insert(std::move(element)); });
}

template <class T>
void write_value(JsonWriter& writer, const std::set<T>& value) {
    detail::write_sequence(writer, value);
}

template <class K>
void read_map_key(JsonReader& reader, K& key, std::string&& text) {
    // Keys are enumeration names or texts; another key type compiles only if a string can be
    // assigned to it.
    if constexpr (NamedEnum<K>) {
        read_enum_name(reader, key, text);
    } else {
        key = std::move(text);
    }
}

// For text keys the view points into `key` itself and must not outlive it; for enumerations it
// comes from the name table.
template <class K>
std::string_view map_key_text(const K& key) {
    if constexpr (NamedEnum<K>) {
        return enum_name(key);
    } else {
        return key;
    }
}

// A key given twice keeps the value read last.
template <class K, class V>
void read_value(JsonReader& reader, std::map<K, V>& value) {
    if (reader.peek() != Token::begin_object) {
        reader.fail_invalid_type("a map");
        return;
    }
    value.clear();
    reader.begin_object();
    std::string text;
    while (reader.next_key(text)) {
        K key{};
        read_map_key(reader, key, std::move(text));
        V element{};
        read_value(reader, element);
        // One check covers both key and element: an unknown enumeration key has already failed the
        // reader, and nothing is inserted under the default key.
        if (!reader.ok()) return;
        value.insert_or_assign(std::move(key), std::move(element));
    }
}

template <class K, class V>
void write_value(JsonWriter& writer, const std::map<K, V>& value) {
    writer.begin_object();
    // Members come out in key order, which for enumeration keys is the order of their values, not
    // of their names.
    for (const auto& [key, element] : value) {
        writer.key(map_key_text(key));
        write_value(writer, element);
    }
    writer.end_object();
}

// ---- Records.
template <class F, class T>
void read_field(JsonReader& reader, const F& f, T& record) {
    auto& member = record.*(f.member);
    // The discarded branch is never instantiated, so a member type without a `read_value` is fine
    // as long as its field has a custom reader.
    if constexpr (F::custom_read) {
        f.read(reader, member);
    } else {
        read_value(reader, member);
    }
}

// The fewest elements a record's positional form may have: its required members, or, where the
// record sets `positional_minimum`, that many leading members whatever their defaults.
template <Record T>
constexpr std::size_t positional_minimum() {
    if constexpr (requires { RecordFields<T>::positional_minimum; }) {
        return RecordFields<T>::positional_minimum;
    } else {
        // Zero does not make required members optional: the positional reader tests `required`
        // separately.
        return 0;
    }
}

// Records whose RecordFields set `deny_unknown_fields` refuse a member of another name and the
// positional form (signed and administrator files, where anything unexpected is a fault).
template <Record T>
constexpr bool denies_unknown_fields() {
    if constexpr (requires { RecordFields<T>::deny_unknown_fields; }) {
        return RecordFields<T>::deny_unknown_fields;
    } else {
        return false;
    }
}

// "`a`, `b`, `c`": the member names of a record, for the unknown-member message.
template <Record T>
std::string record_field_names() {
    std::string text;
    // The separator goes before every name but the first, as `text` is empty only then. Aliases
    // are not listed.
    std::apply([&](const auto&... f) { ((text += (text.empty() ? "" : ", ") + fmt::format("`{}`", f.name)), ...); },
               RecordFields<T>::fields);
    return text;
}

// Members that the text does not mention keep the values they had, so the caller's initial value
// supplies the defaults. An error part way leaves the members read so far changed.
template <Record T>
void read_value(JsonReader& reader, T& value) {
    constexpr auto& fields = RecordFields<T>::fields;
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    const Token token = reader.peek();
    if (token == Token::begin_object) {
        reader.begin_object();
        // One bit per field, numbered by its place in the `fields` tuple; the check for required
        // members below counts in the same way.
        std::bitset<count> seen;
        std::string key;
        while (reader.next_key(key)) {
            bool matched = false;
            std::apply(
                [&](const auto&... f) {
                    std::size_t index = 0;
                    (
                        [&](const auto& one) {
                            // Counted before the early return, so fields that do not match still
                            // advance the index. For the key of the third field, 0 and 1 return, 2
                            // matches, and `matched` turns the rest into no-ops.
                            const std::size_t i = index++;
                            if (matched || !(key == one.name || (!one.alias.empty() && key == one.alias))) return;
                            matched = true;
                            // Name and alias share one bit, so a text giving both is refused as a
                            // duplicate, reported under the main name.
                            if (seen[i]) {
                                reader.fail(fmt::format("duplicate field `{}`", one.name));
                                return;
                            }
                            seen[i] = true;
                            read_field(reader, one, value);
                        }(f),
                        ...);
                },
                fields);
            if (!matched) {
                if constexpr (denies_unknown_fields<T>()) {
                    reader.fail(fmt::format("unknown field `{}`, expected one of {}", error_excerpt(key),
                                            record_field_names<T>()));
                    return;
                }
                // The value must be consumed even though nobody wants it, or the next `next_key`
                // would start in front of a value instead of a key.
                reader.skip_value();
            }
        }
        // The loop also ends on an error, when later members were never reached; reporting those
        // as missing would be misleading.
        if (!reader.ok()) return;
        std::apply(
            [&](const auto&... f) {
                std::size_t index = 0;
                (
                    [&](const auto& one) {
                        const std::size_t i = index++;
                        // Asking `ok()` again means that only the first missing member is
                        // reported.
                        if (one.required && !seen[i] && reader.ok()) {
                            reader.fail(fmt::format("missing field `{}`", one.name));
                        }
                    }(f),
                    ...);
            },
            fields);
    } else if (token == Token::begin_array && !denies_unknown_fields<T>()) {
        // Adds 1 for each field that is not `keyed_only`: five fields with one of them keyed-only
        // give 4. Used only for the error message.
        constexpr std::size_t positional_count =
            std::apply([](const auto&... f) { return ((f.keyed_only ? 0u : 1u) + ... + 0u); }, fields);
        reader.begin_array();
        bool ended = false;
        std::apply(
            [&](const auto&... f) {
                std::size_t index = 0;
                (
                    [&](const auto& one) {
                        // Returns before the index is advanced, so `i` is the position in the
                        // array and a keyed-only field takes up no element.
                        if (one.keyed_only) return;
                        const std::size_t i = index++;
                        if (!reader.ok()) return;
                        // `ended` is tested first so that the reader is not asked for another
                        // element once the array has closed.
                        if (!ended && reader.next_element()) {
                            read_field(reader, one, value);
                            return;
                        }
                        ended = true;
                        // With four positional fields of which the third is required, [1, 2] fails
                        // at i = 2: "invalid length 2", 4 elements expected. If the remaining
                        // fields are optional and past the minimum, they keep their values.
                        if ((one.required || i < positional_minimum<T>()) && reader.ok()) {
                            reader.fail(fmt::format("invalid length {}, expected struct {} with {} elements", i,
                                                    RecordFields<T>::name, positional_count));
                        }
                    }(f),
                    ...);
            },
            fields);
        // Every positional field found an element, so the closing bracket has not been read yet
        // and anything before it is one element too many.
        if (!ended) reader.expect_end_of_array();
    } else {
        // An array given for a record that denies unknown fields ends up here too, reported as the
        // wrong type.
        reader.fail_invalid_type(fmt::format("struct {}", RecordFields<T>::name));
    }
}

// Writes the keyed form whatever form was read, with members in the order of the `fields` tuple,
// so reordering the tuple changes the files written.
template <Record T>
void write_value(JsonWriter& writer, const T& value) {
    writer.begin_object();
    std::apply(
        [&](const auto&... f) {
            (
                [&](const auto& one) {
                    const auto& member = value.*(one.member);
                    if (one.omit != nullptr && one.omit(member)) return;
                    writer.key(one.name);
                    // `one` is a const reference, so its type must be stripped before the static
                    // flag can be named.
                    if constexpr (std::remove_cvref_t<decltype(one)>::custom_write) {
                        one.write(writer, member);
                    } else {
                        write_value(writer, member);
                    }
                }(f),
                ...);
        },
        RecordFields<T>::fields);
    writer.end_object();
}

// A whole JSON text read as one value of T, nothing but white space after it; the reader's
// first error otherwise.
template <class T>
[[nodiscard]] std::expected<T, std::string> read_json_text(std::string_view text) {
    JsonReader reader(text);
    T value{};
    read_value(reader, value);
    // Refuses anything but white space after the value. The single check that follows covers both
    // this and the read itself, so a partly filled value is never returned.
    reader.finish();
    if (!reader.ok()) return std::unexpected(reader.error());
    return value;
}

// The name of the first member, in declaration order, whose values differ.
template <Record T>
[[nodiscard]] std::optional<std::string_view> first_difference(const T& a, const T& b) {
    std::optional<std::string_view> found;
    std::apply(
        [&](const auto&... f) {
            (
                [&](const auto& one) {
                    // Once a name is found, the later members are no longer compared. A nested
                    // record counts as one member, so a difference inside it gives the outer name.
                    // Each member type needs `==`.
                    if (!found && !(a.*(one.member) == b.*(one.member))) found = one.name;
                }(f),
                ...);
        },
        RecordFields<T>::fields);
    return found;
}

}  // namespace quillmark::json
