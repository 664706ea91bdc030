// The production services: QMessageBox, QDialog::exec and QApplication::beep.
#pragma once

#include <QMessageBox>
#include <memory>

#include "ui/services.h"

class QWidget;

namespace ui {

enum class BoxKind { kInformation, kConfirm, kError, kPlain, kErrorReport };

// Builds the box of the given kind, ready to exec; used by QtServices and by the
// test that inspects the real boxes.
std::unique_ptr<QMessageBox> MakeMessageBox(BoxKind kind, const QString& text, QWidget* parent,
                                            const QString& informative = {});

class QtServices : public Services {
 public:
  explicit QtServices(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void Information(const QString& text) override;
  bool Confirm(const QString& text) override;
  bool YesNo(const QString& text) override;
  Answer Ask(const Question& question) override;
  void Error(const QString& text) override;
  void Plain(const QString& text, const QString& details = {},
             const QString& informative = {}) override;
  void ErrorReport(const QString& text, const QString& informative = {}) override;
  int Exec(QDialog& dialog) override;
  void Beep() override;
  void ErrorBeep() override;

 private:
  int Show(BoxKind kind, const QString& text, const QString& details = {},
           const QString& informative = {});
  QWidget* parent_;
};

}  // namespace ui
