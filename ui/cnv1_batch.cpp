// The batch: recode and save every listed file. The run keeps the window
// painted and shows its progress, and takes no input but a cancel between files.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <algorithm>
#include <memory>
#include <utility>

#include "convert/batch_runner.h"
#include "convert/pages_linking_in.h"
#include "convert/run_setup.h"
#include "convert/server_step.h"
#include "platform/file_error.h"
#include "ui/cnv1.h"
#include "ui/distinct_pages.h"
#include "ui/encoding_marks.h"
#include "ui/message_texts.h"
#include "ui/report_list.h"
#include "ui/win1251_codec.h"
#include "ui/worker_jobs.h"

namespace {

// How often, at most, the list, the viewer and the progress follow the run:
// often enough to watch. Showing a large page costs time of its own, so the
// interval also grows to keep that cost to a twentieth of the run.
constexpr qint64 kViewIntervalMs = 250;
constexpr qint64 kViewCostShare = 20;

// The places of the question's own facts among the options' lines.
constexpr int kCountFact = 10;
constexpr int kTargetFact = 20;
constexpr int kMarkedFact = 40;
constexpr int kLinkingInFact = 45;
constexpr int kServerFact = 46;

}  // namespace

class TForm1::BatchRun : public QObject {
 public:
  explicit BatchRun(TForm1& form)
      : form_(form),
        auto_recode_(form.CheckBox2->isChecked()),
        focus_(QApplication::focusWidget()),
        menu_policy_(form.contextMenuPolicy()),
        list_scrolls_(form.ListBox1->hasAutoScroll()) {
    form_.batch_running_ = true;
    form_.batch_cancelled_ = false;
    form_.CheckBox2->setChecked(false);
    if (form_.BatchCancel == nullptr) MakeControls();
    SetInputEnabled(false);
    form_.BatchCancel->setFocus();
    form_.installEventFilter(this);
    // The list follows the run at each showing only (ShowBatchProgress).
    form_.ListBox1->setAutoScroll(false);
    form_.ListBox1->setUpdatesEnabled(false);
  }

  ~BatchRun() override {
    form_.removeEventFilter(this);
    form_.ListBox1->setAutoScroll(list_scrolls_);
    form_.ListBox1->setUpdatesEnabled(true);
    if (const int current = form_.ListBox1->currentRow(); current >= 0) {
      form_.ListBox1->ScrollToRow(current);
    }
    form_.CheckBox2->setChecked(auto_recode_);
    SetInputEnabled(true);
    // Still marked running, so the list hears of no focus coming back.
    if (focus_ != nullptr) focus_->setFocus();
    form_.batch_running_ = false;
  }

 protected:
  // Closing the window during a run cancels the run first; the window closes
  // once the run is over.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &form_ && event->type() == QEvent::Close) {
      form_.batch_cancelled_ = true;
      form_.close_after_batch_ = true;
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void MakeControls() {
    form_.BatchProgress = new QLabel(form_.Panel3);
    form_.BatchProgress->setObjectName("BatchProgress");
    form_.BatchCancel = new QPushButton(QStringLiteral("Прервать"), form_.Panel3);
    form_.BatchCancel->setObjectName("BatchCancel");
    form_.BatchCancel->setShortcut(Qt::Key_Escape);
    auto* bar = static_cast<QHBoxLayout*>(form_.Panel3->layout());
    bar->addWidget(form_.BatchProgress);
    bar->addWidget(form_.BatchCancel);
    TForm1* form = &form_;
    connect(form_.BatchCancel, &QPushButton::clicked, form,
            [form] { form->batch_cancelled_ = true; });
  }

  void SetInputEnabled(bool enabled) {
    form_.Panel2->setEnabled(enabled);
    form_.Panel4->setEnabled(enabled);
    form_.MainMenu1->setEnabled(enabled);
    form_.setContextMenuPolicy(enabled ? menu_policy_ : Qt::PreventContextMenu);
    form_.BatchProgress->setVisible(!enabled);
    form_.BatchCancel->setVisible(!enabled);
    form_.BatchProgress->clear();
  }

  TForm1& form_;
  const bool auto_recode_;
  QPointer<QWidget> focus_;
  const Qt::ContextMenuPolicy menu_policy_;
  const bool list_scrolls_;
};

void TForm1::N6Click() {
  const int count = ListBox1->count();
  if (count == 0) return;
  if (RG1Index() < 0) {
    services_.Information(QStringLiteral("Вы не задали кодировку"));
    return;
  }
  services_.Beep();
  BatchChoices choices;
  if (!ConfirmBatch(count, choices)) return;

  // A close asked for during the run happens once the run and its report are over.
  const auto close_when_asked = qScopeGuard([this] {
    if (!std::exchange(close_after_batch_, false)) return;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  });
  const BatchTally tally = RunBatch(choices);
  const auto pages = static_cast<int>(choices.pages.firsts.size());
  if (!tally.failure.empty()) {
    // The standard report alone; what the run did before is its informative text.
    const ui::ListedReport before =
        ui::WithListedFiles(QStringLiteral("Обработано файлов: %1 из %2, не начато: %3")
                                .arg(tally.counts.Done())
                                .arg(pages)
                                .arg(pages - tally.reported),
                            tally.counts.Skipped());
    services_.ErrorReport(ui::DisplayPath(tally.failure), before.text);
    return;
  }
  // The counts as facts under the box's own text, every file in the report.
  if (tally.reported < pages) {
    services_.Plain(QStringLiteral("Прервано !!! Обработано файлов: %1 из %2")
                        .arg(tally.counts.Done())
                        .arg(pages),
                    tally.counts.Report(), tally.counts.Facts());
  } else {
    services_.Beep();
    services_.Plain(QStringLiteral("Готово !!!"), tally.counts.Report(), tally.counts.Facts());
  }
}

bool TForm1::ConfirmBatch(int count, BatchChoices& choices) {
  // The facts count every listed page, read or not yet.
  marks_->ReadAll();
  const std::vector<int> marked = marks_->MarkedRows();
  const auto target = static_cast<convert::Charset>(RG1Index());
  const bool detect = ChosenOptions(target).detect;
  // A marked page declaring the target is left as it is; the others are
  // converted from what they declare, unless the content decides.
  const auto at_risk = std::count_if(marked.begin(), marked.end(), [&](int row) {
    const auto page = marks_->Of(row);
    return page && page->declared != target;
  });
  const convert::PathList& entries = ListBox1->Entries().Paths();
  // Entries naming one file are one page: it is counted, and run, once.
  choices.pages = ui::EntriesByPage(entries, static_cast<std::size_t>(count));
  const std::vector<std::size_t>& listed = choices.pages.firsts;
  // Each fact at its place: the window's own, then each option's line.
  std::vector<std::pair<int, QString>> facts{
      {kCountFact, QStringLiteral("Страниц в списке: %1").arg(listed.size())},
      {kTargetFact, QStringLiteral("Новая кодировка: %1")
                        .arg(RG1->findChild<QButtonGroup*>("RG1Items")->checkedButton()->text())},
      {kMarkedFact,
       QStringLiteral("Страниц с пометкой (текст читается не в объявленной кодировке): %1")
           .arg(marked.size())}};
  for (const convert::OptionRow* row : convert::WindowOptionRows()) {
    const convert::WindowOption& box = *row->window;
    const char* fact = OptionOf(box.object)->isChecked() ? box.fact_on : box.fact_off;
    if (fact != nullptr) facts.emplace_back(box.fact_place, QString::fromUtf8(fact));
  }
  // What becomes of the marked pages stands at the place of detection's line.
  const int marks_place = convert::OptionRowOf("detect").window->fact_place;
  if (const convert::RunOptions chosen = ChosenOptions(target);
      chosen.lowercase_names || chosen.names_to_utf8) {
    // Pages the list leaves out, in its folders and below, follow the renames
    // too; said after the facts of the names.
    convert::RunOptions names = chosen;
    names.dry_run = true;
    // Only here are the pages' paths all made whole at once.
    std::vector<std::string> pages;
    pages.reserve(listed.size());
    for (const std::size_t first : listed) pages.push_back(entries[first]);
    const std::unique_ptr<convert::RunPlan> plan = convert::PrepareRun(pages, names, false);
    if (plan->links) {
      choices.linking_in = convert::FindPagesLinkingIn(*plan->links, pages, ExtensionLines()).pages;
    }
    facts.emplace_back(kLinkingInFact,
                       QStringLiteral("Страниц со ссылками на переименованные файлы вне списка: %1")
                           .arg(choices.linking_in.size()));
  }
  // Pages whose server goes on naming another encoding: the run rewrites its
  // line, or overrides it in their folder.
  const convert::SiteServer server;
  const auto served_otherwise = std::count_if(listed.begin(), listed.end(), [&](std::size_t first) {
    const std::optional<convert::ServedDeclaration> served = server.ServedFor(entries[first], "");
    return served && !served->in_page && !served->line.uncertain && served->names &&
           *served->names != target;
  });
  if (served_otherwise > 0) {
    facts.emplace_back(kServerFact,
                       QStringLiteral("Страниц, чьё объявление кодировки на сервере (.htaccess) "
                                      "будет переписано или перекрыто: %1")
                           .arg(served_otherwise));
  }
  ui::Question question{QStringLiteral("Вы желаете перекодировать ?"), {}, {}};
  if (detect && !marked.empty()) {
    facts.emplace_back(
        marks_place, QStringLiteral("Помеченные страницы будут перекодированы по их содержимому."));
  } else if (!detect && at_risk > 0) {
    facts.emplace_back(
        marks_place,
        QStringLiteral("Определение кодировки по содержимому выключено: %1 из помеченных страниц "
                       "будут перекодированы из объявленной кодировки, и их текст будет испорчен.")
            .arg(at_risk));
    question.offer =
        QStringLiteral("Перекодировать помеченные страницы по их содержимому (только в этот раз)");
  }
  std::stable_sort(facts.begin(), facts.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList lines;
  for (const auto& fact : facts) lines << fact.second;
  question.facts = lines.join(u'\n');
  const ui::Answer answer = services_.Ask(question);
  if (answer.ok && answer.offer_taken) {
    for (const int row : marked) choices.by_content.insert(ListBox1->PathAt(row));
  }
  return answer.ok;
}

// How the window follows a run from its steps: the list and the progress at
// most every kViewIntervalMs, the viewer as often as showing a page allows,
// and each file's outcome in the tally and the list. The steps are the
// listed pages, then those outside the list whose links follow the renames.
class TForm1::BatchFollow {
 public:
  BatchFollow(TForm1& form, const BatchChoices& choices, BatchTally& tally, int& shown_row,
              int& failed_row)
      : form_(form),
        count_(static_cast<int>(choices.pages.firsts.size())),
        choices_(choices),
        tally_(tally),
        shown_row_(shown_row),
        failed_row_(failed_row),
        target_(form.RG1Index()) {}

  std::size_t Steps() const {
    return static_cast<std::size_t>(count_) + choices_.linking_in.size();
  }

  std::string Path(std::size_t i) const {
    return Listed(i) ? form_.ListBox1->PathAt(Row(i)) : LinkingIn(i);
  }

  // Before step i is started; false ends the run.
  bool Before(std::size_t i) {
    // Paints what the last showing changed, and lets a cancel in.
    QApplication::processEvents();
    form_.ListBox1->setUpdatesEnabled(false);
    if (form_.batch_cancelled_) return false;
    if (!Listed(i)) {
      form_.BatchProgress->setText(QStringLiteral("Ссылки вне списка: страница %1 из %2")
                                       .arg(i - count_ + 1)
                                       .arg(choices_.linking_in.size()));
      return true;
    }
    {
      // The view hears of the move at the next showing, not at every file.
      const QSignalBlocker quiet_view(form_.ListBox1->selectionModel());
      form_.SelectSilently(Row(i));
    }
    if (!since_counted_.isValid() || since_counted_.elapsed() >= kViewIntervalMs) {
      form_.ShowBatchProgress(static_cast<int>(i), count_);
      since_counted_.start();
    }
    return true;
  }

  convert::RunOptions Options(std::size_t i) {
    if (!Listed(i)) {
      // Only its links change: its encoding, its name and its line breaks stay.
      return convert::RunOptions{.line_breaks = convert::LineBreaks::kKept};
    }
    if (form_.RG1Index() >= 0) target_ = form_.RG1Index();
    convert::RunOptions options = form_.ChosenOptions(static_cast<convert::Charset>(target_));
    options.detect = options.detect || choices_.by_content.contains(Path(i));
    // The question told of the pages read otherwise and offered their
    // content: what was answered stands.
    options.by_declaration = !options.detect;
    return options;
  }

  // Files are shown as they are done, which may be a few behind the count.
  void Loaded(std::size_t i) {
    if (!Listed(i)) return;
    shown_row_ = Row(i);
    if (since_shown_.isValid() && since_shown_.elapsed() < show_interval_) return;
    QElapsedTimer cost;
    cost.start();
    form_.SetShownPath(Path(i));
    form_.PushViewerAsDeclared();
    show_interval_ = std::max(kViewIntervalMs, kViewCostShare * cost.elapsed());
    since_shown_.start();
  }

  void Done(std::size_t i, const convert::FileReport& report) {
    if (!Listed(i)) {
      if (report.failed && tally_.failure.empty()) tally_.failure = report.error;
      if (!report.failed) tally_.counts.AddLinkingIn(LinkingIn(i), report.result);
      return;
    }
    const std::string path = Path(i);
    if (report.failed) {
      if (failed_row_ < 0) failed_row_ = Row(i), tally_.failure = report.error;
      return;
    }
    tally_.counts.Add(path, report.result);
    // A skipped page may still have moved to its UTF-8 name, unconverted.
    const std::string& renamed = report.result.saved_path;
    if (renamed.empty() || renamed == path) return;
    form_.RenameEntry(Row(i), renamed);
    if (const auto repeats = choices_.pages.repeats.find(choices_.pages.firsts[i]);
        repeats != choices_.pages.repeats.end()) {
      for (const std::size_t row : repeats->second)
        form_.RenameEntry(static_cast<int>(row), renamed);
    }
    // The frame and the status panel name the page as it is now, shown or not.
    if (form_.shown_path_ == path) form_.SetShownPath(renamed);
  }

 private:
  bool Listed(std::size_t i) const { return i < static_cast<std::size_t>(count_); }
  int Row(std::size_t i) const { return static_cast<int>(choices_.pages.firsts[i]); }
  const std::string& LinkingIn(std::size_t i) const {
    return choices_.linking_in[i - static_cast<std::size_t>(count_)];
  }

  TForm1& form_;
  const int count_;
  const BatchChoices& choices_;
  BatchTally& tally_;
  int& shown_row_;
  int& failed_row_;
  int target_;
  QElapsedTimer since_counted_;
  QElapsedTimer since_shown_;
  qint64 show_interval_ = 0;
};

TForm1::BatchTally TForm1::RunBatch(const BatchChoices& choices) {
  const auto count = static_cast<int>(choices.pages.firsts.size());
  int shown_row = -1;  // the entry whose text the working text holds
  int failed_row = -1;
  // Whatever way the run ends, the viewer ends on the selected entry as it is
  // now, shown once the run has put the auto-recode option back. The run's own
  // report tells of a file that failed, so showing it says nothing more.
  const auto show_last = qScopeGuard([&] {
    if (shown_row < 0 && failed_row < 0) return;
    if (failed_row < 0) return ShowSelectedEntry();
    try {
      ShowSelectedEntryOrThrow();
    } catch (const std::exception&) {
    }
  });
  const BatchRun run(*this);
  // The pages change under the run: the marks read them again once it is over.
  marks_->SetPaused(true);
  const auto mark_again = qScopeGuard([this] {
    marks_->ForgetAll();
    marks_->SetPaused(false);
    ShowEntryEncoding();
  });
  BatchTally tally;
  SettleJournalAndReport();
  BatchFollow follow(*this, choices, tally, shown_row, failed_row);
  // The pages' paths are made whole all at once only for a run that renames.
  const std::unique_ptr<convert::RunPlan> plan = convert::PrepareRun(
      static_cast<std::size_t>(count),
      [&] {
        std::vector<std::string> pages;
        for (int i = 0; i < count; ++i) pages.push_back(follow.Path(static_cast<std::size_t>(i)));
        return pages;
      },
      ChosenOptions(static_cast<convert::Charset>(RG1Index())), true);
  if (plan->journal) own_runs_.push_back(plan->journal->Id());
  plan->brings_server_in_line = true;
  std::vector<std::string> in_target;  // the listed pages now in the target
  convert::BatchSteps steps;
  steps.journal = plan->journal ? &*plan->journal : nullptr;
  steps.plan = plan.get();
  steps.count = follow.Steps();
  steps.path = [&](std::size_t i) { return follow.Path(i); };
  steps.before = [&](std::size_t i) { return follow.Before(i); };
  steps.options = [&](std::size_t i) { return follow.Options(i); };
  steps.loaded = [&](std::size_t i) { follow.Loaded(i); };
  steps.done = [&](std::size_t i, const convert::FileReport& report) {
    follow.Done(i, report);
    if (i < static_cast<std::size_t>(count) && !report.failed &&
        report.result.outcome != convert::Outcome::kSkipped) {
      in_target.push_back(report.result.saved_path.empty() ? follow.Path(i)
                                                           : report.result.saved_path);
    }
  };
  tally.reported = static_cast<int>(convert::RunBatch(steps, doc_, ui::WorkerJobs(), true));
  // Converted pages would read as garbage while their server named the old
  // encoding: even a run stopped early brings it in line.
  for (const convert::ServerChange& change :
       convert::BringServerInLine(in_target, static_cast<convert::Charset>(RG1Index()),
                                  *plan->server, steps.journal, false)) {
    if (change.error.empty()) {
      tally.counts.AddServer(change.file);
    } else if (tally.failure.empty()) {
      tally.failure = change.file + ": " + change.error;
    }
  }
  if (failed_row >= 0) {
    const QSignalBlocker quiet_view(ListBox1->selectionModel());
    SelectSilently(failed_row);
    return tally;
  }
  // A cancel or a close asked for during the last file comes in now.
  QApplication::processEvents();
  return tally;
}

void TForm1::ShowBatchProgress(int done, int count) {
  BatchProgress->setText(QStringLiteral("Файл %1 из %2").arg(done + 1).arg(count));
  // Painted at the next file's turn of the event loop.
  ListBox1->setUpdatesEnabled(true);
  ListBox1->viewport()->update();
  if (const int current = ListBox1->currentRow(); current >= 0) ListBox1->ScrollToRow(current);
}

void TForm1::RenameEntry(int row, const std::string& path) {
  ListBox1->SetPath(row, path);
}
