#include "ui/splitter_share.h"

#include <QEvent>
#include <QSplitter>
#include <algorithm>
#include <cmath>

namespace ui {

SplitterShare::SplitterShare(QSplitter* splitter, double share, int least)
    : QObject(splitter), splitter_(splitter), share_(share), least_(least) {
  splitter_->installEventFilter(this);
  connect(splitter_, &QSplitter::splitterMoved, this, [this] {
    const QList<int> sizes = splitter_->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total > 0) share_ = static_cast<double>(sizes.value(0)) / total;
  });
}

bool SplitterShare::eventFilter(QObject* watched, QEvent* event) {
  // After the splitter has laid its panes out for the new width.
  if (watched == splitter_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    QMetaObject::invokeMethod(this, &SplitterShare::Apply, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void SplitterShare::Apply() {
  const QList<int> sizes = splitter_->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  if (total <= 0) return;
  const int first =
      std::min(total, std::max(least_, static_cast<int>(std::lround(share_ * total))));
  if (sizes.value(0) == first) return;
  const double share = share_;
  splitter_->setSizes({first, total - first});
  share_ = share;  // what the splitter made of it is no choice of the user's
}

}  // namespace ui
