// What a window's batch did, counted as its files are reported: the facts its
// end box gives under "Готово !!!", and the full report, a line per file.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <string>

#include "convert/batch.h"

namespace ui {

class RunTally {
 public:
  // A file the run is done with (not one that failed).
  void Add(const std::string& path, const convert::RecodeResult& result);
  // A page outside the list whose links to renamed files the run rewrote, or
  // could not.
  void AddLinkingIn(const std::string& path, const convert::RecodeResult& result);
  // A server file the run made name the target.
  void AddServer(const std::string& file);

  // Files written: what an undo of the run puts back.
  std::size_t Written() const { return written_; }
  std::size_t Done() const { return done_; }
  // A line per skipped file: its path and why.
  const QStringList& Skipped() const { return skipped_; }
  // The counts, a line each, the first few skipped files with their reasons
  // after theirs.
  QString Facts() const;
  // A line per file, in list order.
  QString Report() const { return report_.join(u'\n'); }

 private:
  std::size_t done_ = 0;
  std::size_t converted_ = 0;
  std::size_t unconverted_ = 0;  // nothing to convert: written back or left as it was
  std::size_t written_ = 0;
  std::size_t renamed_ = 0;
  std::size_t references_ = 0;
  std::size_t links_ = 0;
  std::size_t repaired_ = 0;
  std::size_t linking_in_ = 0;    // pages outside the list whose links followed
  std::size_t server_files_ = 0;  // .htaccess files made to name the target
  QStringList skipped_;
  QStringList links_not_followed_;
  QStringList report_;
};

}  // namespace ui
