// Qt's own texts (the file dialog, the text boxes' context menus) in Russian.
#pragma once

class QCoreApplication;

namespace ui {

// Installs Qt's Russian translation into app. False when it is not installed
// (Debian package qt6-translations-l10n): Qt's texts then stay English. The
// message boxes set their captions and buttons themselves, so they keep them.
bool InstallQtTranslation(QCoreApplication& app);

}  // namespace ui
