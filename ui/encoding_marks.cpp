#include "ui/encoding_marks.h"

#include <QApplication>
#include <QListWidget>
#include <QStyle>
#include <exception>

#include "convert/batch.h"
#include "ui/win1251_codec.h"

namespace ui {
namespace {

// Pages looked at per idle slice: enough to mark a long list soon, few enough
// that the window never stalls.
constexpr int kPagesPerSlice = 8;

// Set on an entry once its mark follows its present path.
constexpr int kMarkedPathRole = Qt::UserRole + 1;

QByteArray PathOf(const QListWidgetItem& item) {
  return item.data(Qt::UserRole).toByteArray();
}

QString Name(std::string_view name) {
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

EncodingMarks::EncodingMarks(QListWidget* list) : QObject(list), list_(list) {
  idle_.setInterval(0);
  idle_.setSingleShot(true);
  connect(&idle_, &QTimer::timeout, this, &EncodingMarks::MarkSome);
  connect(list_->model(), &QAbstractItemModel::rowsInserted, this, &EncodingMarks::Schedule);
  connect(list_->model(), &QAbstractItemModel::dataChanged, this, &EncodingMarks::Schedule);
}

std::optional<convert::PageEncoding> EncodingMarks::Of(const std::string& path) {
  if (const auto found = known_.find(path); found != known_.end()) return found->second;
  std::optional<convert::PageEncoding> page;
  try {
    convert::Document doc;
    if (convert::LoadPage(path, doc) == convert::SkipReason::kNone) {
      page = convert::EncodingOfPage(doc);
    }
  } catch (const std::exception&) {
    // An unreadable page has no mark; the batch reports it when it runs.
  }
  known_.emplace(path, page);
  return page;
}

void EncodingMarks::ForgetAll() {
  known_.clear();
  for (int row = 0; row < list_->count(); ++row) {
    list_->item(row)->setData(kMarkedPathRole, QVariant());
  }
  Schedule();
}

QString EncodingMarks::Describe(const convert::PageEncoding& page) {
  const QString declared =
      page.declared ? QStringLiteral("объявлена %1").arg(Name(convert::DeclaredName(page)))
                    : QStringLiteral("не объявлена");
  return QStringLiteral("Кодировка: %1, по содержимому: %2")
      .arg(declared, Name(textlib::ReadingName(page.found.reading)));
}

void EncodingMarks::SetPaused(bool paused) {
  paused_ = paused;
  if (!paused_) Schedule();
}

void EncodingMarks::Schedule() {
  if (!paused_ && !idle_.isActive()) idle_.start();
}

void EncodingMarks::MarkSome() {
  if (paused_) return;
  int looked = 0;
  for (int row = 0; row < list_->count() && looked < kPagesPerSlice; ++row) {
    QListWidgetItem& item = *list_->item(row);
    if (item.data(kMarkedPathRole).toByteArray() == PathOf(item) &&
        item.data(kMarkedPathRole).isValid()) {
      continue;
    }
    Mark(item);
    ++looked;
  }
  if (looked == kPagesPerSlice) Schedule();
}

void EncodingMarks::Mark(QListWidgetItem& item) {
  const QByteArray bytes = PathOf(item);
  const std::string path(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  item.setData(kMarkedPathRole, bytes);
  QString tip = DisplayPath(path);
  const std::optional<convert::PageEncoding> page = Of(path);
  if (page && convert::VerdictOf(*page) == convert::Verdict::kMismatch) {
    tip += QStringLiteral("\nОбъявлена кодировка %1, а текст читается как %2")
               .arg(Name(convert::DeclaredName(*page)),
                    Name(textlib::ReadingName(page->found.reading)));
    item.setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
  } else {
    item.setIcon(QIcon());
  }
  item.setToolTip(tip);
}

}  // namespace ui
