// Planted include against the order: sessions sits above files, so this must not compile with the
// include roots that the files library sees.
#include "sessions/session_commands.hpp"
