// Keeps the first pane of a two-pane splitter at a share of the splitter's
// width as the window is resized: the share it opens with until the user
// drags the handle, then the share the user chose.
#pragma once

#include <QObject>

class QSplitter;

namespace ui {

class SplitterShare : public QObject {
 public:
  // share of the width for the first pane, never less than least pixels.
  SplitterShare(QSplitter* splitter, double share, int least);

  double Share() const { return share_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Apply();

  QSplitter* splitter_;
  double share_;
  const int least_;
};

}  // namespace ui
