/*
 * Hands out a value-initialised settings record or a plain copy.
 */
#include "quillmark/settings/settings.hpp"

namespace quillmark {

Settings default_settings() { return Settings{}; }

Settings clone_settings(const Settings& settings) { return settings; }

}  // namespace quillmark
