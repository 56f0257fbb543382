/*
 * Turns a language setting into a concrete language and looks labels up in it, converting between
 * Qt strings and the UTF-8 of the translation table.
 */
#include "widgets/ui_language.hpp"

#include <QLocale>

#include "quillmark/ui/translations.hpp"

namespace quillmark::app {

std::vector<std::string> preferred_ui_language_names() {
    std::vector<std::string> names;
    for (const QString& name : QLocale::system().uiLanguages()) names.push_back(name.toStdString());
    return names;
}

UiLanguage effective_language(UiLanguage setting) {
    // An explicit choice returns before the system is asked for its list.
    if (setting != UiLanguage::system) return setting;
    return effective_ui_language(setting, preferred_ui_language_names());
}

QString translate_label(UiLanguage setting, std::string_view english_label) {
    const std::string_view text = quillmark::translate_label(english_label, effective_language(setting));
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace quillmark::app
