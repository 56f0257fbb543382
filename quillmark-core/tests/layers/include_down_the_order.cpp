// The same library roots accept an include of base's own headers.
#include "quillmark/base/utf8.hpp"
