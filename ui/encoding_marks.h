// What each listed page declares and reads as, read off the window's thread
// (visible entries first) and shown on the list as they come in: a mark and a
// further tooltip line on an entry whose page contradicts its declaration, or
// holds text decoded twice.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <string>
#include <unordered_map>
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

  // What the page at path declares and reads as; read now unless known. Nothing
  // for a path that names no readable text page.
  std::optional<convert::PageEncoding> Of(const std::string& path);
  // The pages may have changed (a batch ran): every entry is read again.
  void ForgetAll();
  // While paused (a batch runs) no page is read for the marks.
  void SetPaused(bool paused);
  // Reads, here and now, the pages not read yet, so every entry has its mark
  // of the encoding; text decoded twice is still looked for in the background.
  void ReadAll();
  // Every listed page has been read and its mark shown.
  bool AllRead() const;
  // Listed entries whose page contradicts its declaration.
  std::vector<std::string> MarkedPaths() const;
  bool IsMarked(const std::string& path) const;

  // The status line's text for a page: what it declares and what it reads as.
  static QString Describe(const convert::PageEncoding& page);

 private:
  void ScheduleRestart();
  // Hands the reader every entry not read yet, visible ones first.
  void Restart();
  void TakeResults();
  // Every entry in view has been read.
  bool InViewRead() const;
  // What the list shows of the page at path; read now unless known.
  const std::optional<PageMarks>& MarksOf(const std::string& path);
  void Show(int row, const std::optional<PageMarks>& page);

  FileListBox* list_;
  MarkReader reader_;
  QTimer restart_;
  QTimer collect_;
  bool paused_ = false;
  std::unordered_map<std::string, std::optional<PageMarks>> known_;
};

}  // namespace ui
