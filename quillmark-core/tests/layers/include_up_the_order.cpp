// Planted include against the order: base sits below settings, so this must not compile with
// the include roots that base's library sees.
#include "quillmark/settings/settings.hpp"
