// What each listed page declares and reads as, found once per path in small
// slices while the window is idle, and shown on the list: the full path as
// every entry's tooltip, and a mark on an entry whose page contradicts its
// declaration.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <optional>
#include <string>

#include "convert/page/page_encoding.h"

class QListWidget;
class QListWidgetItem;

namespace ui {

class EncodingMarks : public QObject {
  Q_OBJECT

 public:
  // Follows the entries added to list from now on.
  explicit EncodingMarks(QListWidget* list);

  // What the page at path declares and reads as; read now unless known. Nothing
  // for a path that names no readable text page.
  std::optional<convert::PageEncoding> Of(const std::string& path);
  // The pages may have changed (a batch ran): every entry is looked at again.
  void ForgetAll();
  // While paused (a batch runs) no page is read for the marks.
  void SetPaused(bool paused);

  // The status line's text for a page: what it declares and what it reads as.
  static QString Describe(const convert::PageEncoding& page);

 private:
  void Schedule();
  void MarkSome();
  void Mark(QListWidgetItem& item);

  QListWidget* list_;
  QTimer idle_;
  bool paused_ = false;
  std::map<std::string, std::optional<convert::PageEncoding>> known_;
};

}  // namespace ui
