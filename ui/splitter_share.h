// A two-pane splitter that keeps its first pane at a share of its width as
// the window is resized: the share it opens with until the user drags the
// handle, then the share the user chose.
#pragma once

#include <QSplitter>

namespace ui {

class ShareSplitter : public QSplitter {
 public:
  // share of the width for the first pane, never less than least pixels.
  ShareSplitter(double share, int least, QWidget* parent);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  double share_;
  const int least_;
};

}  // namespace ui
