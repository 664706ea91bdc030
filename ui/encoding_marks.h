// What each listed page declares and reads as, read off the window's thread
// (visible entries first) and shown on the list as they come in: a mark and a
// further tooltip line on an entry whose page contradicts its declaration, or
// holds text decoded twice.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "convert/page/page_encoding.h"
#include "ui/mark_reader.h"

namespace ui {

class FileListBox;

class EncodingMarks : public QObject {
  Q_OBJECT

 public:
  // Follows the entries of list from now on.
  explicit EncodingMarks(FileListBox* list);

  // What the page of the entry at row declares and reads as; read now unless
  // known. Nothing for a path that names no readable text page.
  std::optional<convert::PageEncoding> Of(int row);
  // The pages may have changed (a batch ran): every entry is read again.
  void ForgetAll();
  // While paused (a batch runs) no page is read for the marks.
  void SetPaused(bool paused);
  // Reads, here and now, the pages not read yet, so every entry has its mark
  // of the encoding; text decoded twice is still looked for in the background.
  void ReadAll();
  // Every listed page has been read and its mark shown.
  bool AllRead() const;
  // The entries whose page contradicts its declaration, in list order.
  std::vector<int> MarkedRows() const;

  // The status line's text for a page: what it declares and what it reads as.
  static QString Describe(const convert::PageEncoding& page);

 private:
  void ScheduleRestart();
  // Goes over the entries not read yet again, visible ones first.
  void Restart();
  // Hands the reader the next entries not read yet, a few thousand at a time,
  // so that the jobs held are few whatever the list's length.
  void Feed();
  void TakeResults();
  // Every entry in view has been read.
  bool InViewRead() const;
  // What the list shows of the page at row; read now unless known.
  std::optional<PageMarks> MarksOf(int row);
  void Know(int row, const std::optional<PageMarks>& page);

  FileListBox* list_;
  MarkReader reader_;
  QTimer restart_;
  QTimer collect_;
  bool paused_ = false;
  // The entries gone over since the last restart, from feed_first_ on, of a
  // list of feed_count_ entries.
  int feed_first_ = 0;
  int feed_count_ = 0;
  int fed_ = 0;
};

}  // namespace ui
