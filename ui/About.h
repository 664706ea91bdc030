// The About box: product, version, purpose and the project's credit lines.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  // Modal results: 1 for OK or Enter, 2 for the close box or Esc.
  enum Result { kOk = 1, kClosed = 2 };

  explicit TAboutBox(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QLabel* Comments;
  QPushButton* OKButton;
  QLabel* Label1;

  void reject() override { done(kClosed); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool placed_ = false;
};
