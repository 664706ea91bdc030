/*
 * Applies a stored share at each resize and updates it when the handle is dragged.
 */
#include "ui/splitter_share.h"

#include <algorithm>
#include <cmath>

namespace ui {

ShareSplitter::ShareSplitter(double share, int least, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), share_(share), least_(least) {
  // setSizes does not emit splitterMoved, so a width raised to least_ in resizeEvent leaves the
  // share alone.
  connect(this, &QSplitter::splitterMoved, this, [this] {
    const QList<int> panes = sizes();
    const int total = panes.value(0) + panes.value(1);
    if (total > 0) share_ = static_cast<double>(panes.value(0)) / total;
  });
}

void ShareSplitter::resizeEvent(QResizeEvent* event) {
  QSplitter::resizeEvent(event);
  const QList<int> panes = sizes();
  const int total = panes.value(0) + panes.value(1);
  if (panes.size() != 2 || total <= 0) return;
  // With share 0.3 and least 200, a total of 1000 gives 300, 500 gives 200 and 150 gives 150.
  const int first =
      std::min(total, std::max(least_, static_cast<int>(std::lround(share_ * total))));
  if (panes.value(0) != first) setSizes({first, total - first});
}

}  // namespace ui
