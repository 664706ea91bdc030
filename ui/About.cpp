/*
 * Builds a small dialog of fixed size whose widgets sit at pixel positions, with no layout to move
 * them. The constructor makes everything once, and the same dialog can then be shown repeatedly.
 * OK ends it with kOk, while Esc and the close box go through reject and end it with kClosed.
 * showEvent picks a position for the first showing only.
 */
#include "ui/About.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "ui/program_icon.h"

namespace {

QLabel* MakeLabel(const char* name, const QString& text, QWidget* parent, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(x, y);
  // No layout sizes these labels, so a label takes the size of its text here; a longer text set
  // later needs another adjustSize.
  label->adjustSize();
  return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setFixedSize(298, 234);

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(2);
  Panel1->setGeometry(8, 8, 281, 185);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setGeometry(8, 8, 65, 57);
  ProgramIcon->setScaledContents(true);
  ProgramIcon->setPixmap(ui::ProgramIcon().pixmap(32, 32));

  ProductName = MakeLabel("ProductName", QStringLiteral("Tarvolin"), Panel1, 88, 16);
  Version = MakeLabel("Version", QStringLiteral("Версия  1.00 от 18.12.1998"), Panel1, 88, 40);
  Copyright =
      MakeLabel("Copyright", QStringLiteral("© Разработчики проекта Tarvolin"), Panel1, 8, 80);
  Label1 = MakeLabel("Label1", QStringLiteral("Связь: трекер проекта Tarvolin"), Panel1, 8, 104);
  Comments = new QLabel(
      QStringLiteral("Конвертация HTML-документов по списку :  Windows-1251 <=> Koi8-r"), Panel1);
  Comments->setObjectName("Comments");
  Comments->setGeometry(8, 136, 265, 41);
  Comments->setAlignment(Qt::AlignCenter);
  Comments->setWordWrap(true);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName("OKButton");
  // (298 - 75) / 2 gives 111, which centres the button across the dialog's fixed width.
  OKButton->setGeometry(111, 204, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, [this] { done(kOk); });
}

void TAboutBox::showEvent(QShowEvent* event) {
  // Centred on the screen the first time; afterwards it opens where it was left.
  if (!placed_) {
    placed_ = true;
    // The screen the main window is on, not necessarily the primary one.
    QScreen* on = parentWidget() != nullptr ? parentWidget()->screen() : screen();
    if (on == nullptr) on = QGuiApplication::primaryScreen();
    if (on != nullptr) {
      // move places the corner of the window frame, so the frame's rectangle is what gets centred,
      // within the part of the screen that task bars leave free.
      QRect frame = frameGeometry();
      frame.moveCenter(on->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  QDialog::showEvent(event);
}
