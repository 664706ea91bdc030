/*
 * Keeps running counts and finished report lines for a batch, so that its end box and full report
 * need no second pass over the results. Listed pages come in through Add, pages outside the list
 * through AddLinkingIn and server files through AddServer; each call appends one line to report_,
 * so call order is report order. A branch that stands for a file put on disk has to raise
 * written_, the number Facts gives as open to undoing.
 */
#include "ui/run_tally.h"

#include "ui/message_texts.h"
#include "ui/win1251_codec.h"

namespace ui {
namespace {

// The facts name this many skipped files; the report names them all.
constexpr qsizetype kSkippedInFacts = 3;

const QString kBaseElsewhere =
    QStringLiteral("ссылки отсчитываются от <base href> вне сайта, оставлены как есть");

}  // namespace

// A page is done once but may land in several places: a converted page whose name was kept raises
// converted_ and also joins skipped_, so the figures in Facts can add up to more than done_.
void RunTally::Add(const std::string& path, const convert::RecodeResult& result) {
  ++done_;
  const QString shown = DisplayPath(path);
  const bool moved = !result.saved_path.empty() && result.saved_path != path;
  const QString to = moved ? QStringLiteral(" -> ") + DisplayPath(result.saved_path) : QString();
  QString line;
  switch (result.outcome) {
    case convert::Outcome::kConverted:
      ++converted_;
      ++written_;
      line = QStringLiteral("перекодирован ") + shown + to;
      break;
    case convert::Outcome::kSaved:
      ++unconverted_;
      ++written_;
      line = QStringLiteral("записан без перекодирования ") + shown + to;
      break;
    case convert::Outcome::kAlreadyRight:
      ++unconverted_;
      line = QStringLiteral("уже как надо, не записан ") + shown;
      break;
    case convert::Outcome::kSkipped:
      // A page moving to its UTF-8 name is written there unconverted.
      if (!result.saved_path.empty()) ++written_;
      skipped_ << shown + QStringLiteral(": ") + SkipReasonText(result.reason);
      line = QStringLiteral("пропущен ") + skipped_.back() + to;
      break;
  }
  if (result.name_kept != convert::NameKept::kNo) {
    const QString kept = shown + QStringLiteral(": ") + NameKeptText(result.name_kept);
    // A skipped page is in skipped_ already; a second entry would count it twice.
    if (result.outcome != convert::Outcome::kSkipped) skipped_ << kept;
    line += QStringLiteral(" (") + NameKeptText(result.name_kept) + u')';
  }
  if (result.absolute_base) {
    // Its links count from elsewhere, so those to renamed files were not followed.
    links_not_followed_ << shown + QStringLiteral(": ") + kBaseElsewhere;
    line += QStringLiteral(" (") + kBaseElsewhere + u')';
  }
  if (moved) ++renamed_;
  references_ += result.references;
  links_ += result.links;
  repaired_ += result.repaired;
  report_ << line;
}

// Each failing branch adds an entry to links_not_followed_ and falls through to the last line,
// which reads that entry back; the successful one returns before it. done_ is left alone, as it
// counts only what Add is given.
void RunTally::AddLinkingIn(const std::string& path, const convert::RecodeResult& result) {
  const QString shown = DisplayPath(path);
  if (result.outcome == convert::Outcome::kSkipped) {
    links_not_followed_ << shown + QStringLiteral(": ") + SkipReasonText(result.reason);
  } else if (result.absolute_base) {
    links_not_followed_ << shown + QStringLiteral(": ") + kBaseElsewhere;
  } else if (result.links == 0) {
    links_not_followed_ << shown + QStringLiteral(": ссылки на переименованные файлы не найдены");
  } else {
    ++linking_in_;
    ++written_;
    links_ += result.links;
    report_ << QStringLiteral("исправлены ссылки (%1) ").arg(result.links) + shown;
    return;
  }
  report_ << QStringLiteral("ссылки не исправлены ") + links_not_followed_.back();
}

void RunTally::AddServer(const std::string& file) {
  ++server_files_;
  ++written_;
  report_ << QStringLiteral("объявление сервера исправлено ") + DisplayPath(file);
}

QString RunTally::Facts() const {
  QStringList lines{
      QStringLiteral("Перекодировано: %1").arg(converted_),
      QStringLiteral("Перекодировать было нечего: %1").arg(unconverted_),
      QStringLiteral("Пропущено: %1").arg(skipped_.size()),
  };
  // With 5 entries, three are shown and the line after them says 5 - 3 = 2 more; with exactly 3
  // that line is left out.
  for (qsizetype i = 0; i < skipped_.size() && i < kSkippedInFacts; ++i) {
    lines << QStringLiteral("    ") + skipped_[i];
  }
  if (skipped_.size() > kSkippedInFacts) {
    lines
        << QStringLiteral("    … и ещё %1 (все — в отчёте)").arg(skipped_.size() - kSkippedInFacts);
  }
  lines << QStringLiteral("Переименовано файлов: %1").arg(renamed_)
        << QStringLiteral("Символов записано ссылками: %1").arg(references_)
        << QStringLiteral("Исправлено ссылок на переименованные файлы: %1").arg(links_);
  if (server_files_ != 0) {
    lines << QStringLiteral("Исправлено файлов .htaccess: %1").arg(server_files_);
  }
  // Also appears with a 0 when links_not_followed_ has entries, which Add makes too, for listed
  // pages with a base outside the site.
  if (linking_in_ != 0 || !links_not_followed_.isEmpty()) {
    lines << QStringLiteral("Страниц вне списка с исправленными ссылками: %1").arg(linking_in_);
  }
  if (!links_not_followed_.isEmpty()) {
    lines
        << QStringLiteral("Ссылки не исправлены на страницах: %1").arg(links_not_followed_.size());
    // Stops at three without a line for the rest; the count above gives the full number.
    for (qsizetype i = 0; i < links_not_followed_.size() && i < kSkippedInFacts; ++i) {
      lines << QStringLiteral("    ") + links_not_followed_[i];
    }
  }
  if (repaired_ != 0) {
    lines
        << QStringLiteral("Исправлено участков дважды перекодированного текста: %1").arg(repaired_);
  }
  lines << QStringLiteral("Записано файлов (их можно отменить): %1").arg(written_);
  return lines.join(u'\n');
}

}  // namespace ui
