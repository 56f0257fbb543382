// The hook through which an enumeration names its values in JSON: specialise
// EnumNames<E> with `type_name` and `names`, index = the value's number.
#pragma once

#include <array>
#include <string_view>

namespace quillmark::json {

template <class E>
struct EnumNames;

}  // namespace quillmark::json

// Specialises EnumNames for quillmark::Type with the names in value order; used at global scope.
#define QUILLMARK_ENUM_NAMES(Type, ...)                                               \
    template <>                                                                       \
    struct quillmark::json::EnumNames<quillmark::Type> {                              \
        static constexpr std::string_view type_name = #Type;                          \
        static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__}); \
    };
