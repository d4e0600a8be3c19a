#pragma once
// The interface's language for everything the web engine and Qt draw themselves: the engine's
// own controls ("Choose File"), its dialogs and Qt's, whatever language the desktop runs in.
#include <QString>

#include <string>

namespace quorvane::shell::qt {

// Before the application exists: Qt's default locale, so dates, file types and the web engine's
// locale follow it. `language` is a BCP 47 tag ("ru").
void use_interface_language(const std::string& language);

// The web engine's command-line switch for its own texts.
std::string engine_language_switch(const std::string& language);

// Once the application exists: Qt's translations and the web engine's, the few texts that the
// system's catalogs leave out, and file dialogs that list sizes and dates in the default locale,
// in columns that fit them. False when Qt's own catalog is missing.
bool install_interface_translations(const std::string& language);

// A file's size as the file dialogs list it, in the default locale.
QString file_size_text(qint64 bytes);

}  // namespace quorvane::shell::qt
