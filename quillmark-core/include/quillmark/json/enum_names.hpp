// The hook through which an enumeration names its values in JSON: specialise
// EnumNames<E> with `type_name` and `names`, index = the value's number.
#pragma once

namespace quillmark::json {

template <class E>
struct EnumNames;

}  // namespace quillmark::json
