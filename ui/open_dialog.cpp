#include "ui/open_dialog.h"

namespace ui {

std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* parent) {
  auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("Открыть HTML-страницу"));
  dialog->setObjectName("OD1");
  // Qt's own dialog, whose name filters can ignore letter case (the desktop's
  // dialogs match them case-sensitively): "*.HTM*" must find index.htm.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setSizeGripEnabled(true);
  // The type box shows the names alone. "*" and not "*.*", which in Qt needs a
  // dot in the name.
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  const QStringList filters = {QStringLiteral("HTML-страницы (*.HTM*)"),
                               QStringLiteral("Все файлы (*)")};
  dialog->setNameFilters(filters);
  dialog->selectNameFilter(filters.front());
  // The default extension belongs to the pages' type: under "Все файлы" a
  // chosen name without a dot is taken as it is.
  const auto suffix_for = [dialog = dialog.get(), filters](const QString& filter) {
    dialog->setDefaultSuffix(filter == filters.front() ? QStringLiteral("HTM") : QString());
  };
  suffix_for(filters.front());
  QObject::connect(dialog.get(), &QFileDialog::filterSelected, dialog.get(), suffix_for);
  return dialog;
}

}  // namespace ui
