#include "ui/cnv1.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "convert/run_options.h"
#include "ui/About.h"
#include "ui/encoding_marks.h"
#include "ui/file_list_box.h"
#include "ui/splitter_share.h"
#include "ui/win1251_codec.h"

namespace {

// The list's share of the page's width in a window wide enough for it.
constexpr double kListShare = 0.3;

// One row per command: the action's object name, caption, key and handler.
// The menu bar and the pop-up menu are lists of these actions.
struct ActionDef {
  QAction* TForm1::*field;
  const char* name;
  const char* caption;
  QKeyCombination key;
  void (TForm1::*handler)();
};

// clang-format off
const ActionDef kActions[] = {
  {&TForm1::N2,       "N2",       "Открыть",                                             {},          &TForm1::N2Click},
  {&TForm1::N6,       "N6",       "Перекодировать и сохранить (заменив старые файлы)",   {},          &TForm1::N6Click},
  {&TForm1::N11,      "N11",      "Посмотреть текст",                                    Qt::Key_F4, &TForm1::N3Click},
  {&TForm1::N12,      "N12",      "Запуск внешнего броузера(по умолчанию)",              Qt::Key_F3, &TForm1::N8Click},
  {&TForm1::N13,      "N13",      "Перекодировать для просмотра",                        Qt::Key_F2, &TForm1::Win12511Click},
  {&TForm1::N14,      "N14",      "Удалить файл из списка",                              Qt::Key_F8, &TForm1::N4Click},
  {&TForm1::N3,       "N3",       "Посмотреть текст (F4)",                               {},          &TForm1::N3Click},
  {&TForm1::N8,       "N8",       "Запуск внешнего броузера(по умолчанию) (F3)",         {},          &TForm1::N8Click},
  {&TForm1::Win12511, "Win12511", "Перекодировать для просмотра (F2)",                   {},          &TForm1::Win12511Click},
  {&TForm1::N4,       "N4",       "Удалить файл из списка (F8)",                         {},          &TForm1::N4Click},
  {&TForm1::UndoLast, "UndoLast", "Отменить последнее перекодирование",                  {},          &TForm1::UndoLastClick},
  {&TForm1::UndoChoose, "UndoChoose", "Отменить перекодирование из журнала...",          {},          &TForm1::UndoChooseClick},
  {&TForm1::ClearList, "ClearList", "Очистить список",                                   {},          &TForm1::ClearListClick},
  {&TForm1::ShowByContent, "ShowByContent", "Показать по содержимому",                   {},          &TForm1::ShowByContentClick},
  {&TForm1::Quit,     "Quit",     "Выход",                                               Qt::CTRL | Qt::Key_Q, &TForm1::QuitClick},
  {&TForm1::HelpManual, "HelpManual", "Справка",                                         Qt::Key_F1, &TForm1::HelpManualClick},
  {&TForm1::AboutItem, "AboutItem", "О программе",                                       {},          &TForm1::N9Click},
};
// clang-format on

QFrame* MakePanel(const char* name, QWidget* parent, QFrame::Shadow shadow = QFrame::Sunken) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameStyle(QFrame::Panel | shadow);
  return panel;
}

QGroupBox* MakeFrame(const char* name, const QString& caption, QWidget* parent) {
  auto* box = new QGroupBox(caption, parent);
  box->setObjectName(name);
  return box;
}

QPlainTextEdit* MakeTextBox(const char* name, QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setObjectName(name);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return edit;
}

// A label on a status panel, sized to its text by the panel's layout so that
// an empty label shows no coloured patch.
// An empty status label takes no room, so its colour shows only behind text.
class StatusLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize sizeHint() const override { return text().isEmpty() ? QSize(0, 0) : QLabel::sizeHint(); }
  // A layout does not shrink a widget below its minimum hint, so this has to be zero for an empty
  // text as well.
  QSize minimumSizeHint() const override { return sizeHint(); }
};

QLabel* MakeColouredLabel(const char* name, const QColor& text, const QColor& back, QFrame* panel) {
  auto* label = new StatusLabel(panel);
  label->setObjectName(name);
  // A child label normally lets its parent show through; without this the Window colour set below
  // would not be painted.
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Window, back);
  label->setPalette(palette);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(8, 4, 4, 4);
  layout->addWidget(label);
  // The stretch takes the rest of the panel, which leaves the label at the width of its hint.
  layout->addStretch(1);
  return label;
}

// Built unticked: the saved state (or its defaults) says how each is set.
QCheckBox* MakeOption(const char* name, const QString& caption, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  return box;
}

}  // namespace

TForm1::TForm1(ui::Services& services, std::string state_dir, QWidget* parent)
    : QMainWindow(parent), services_(services), state_dir_(std::move(state_dir)) {
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("Конвертация HTML-страниц"));
  setGeometry(192, 107, 435, 300);
  BuildActions();
  BuildLayout();
  SetContextItemsVisible(false);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });
  ListBox1->installEventFilter(this);
  connect(ListBox1, &ui::FileListBox::UserSelected, this, [this] {
    if (batch_running_) return;
    Guard([this] { ListBox1Click(); });
  });
  connect(ListBox1, &ui::FileListBox::Dropped, this, [this](const std::vector<std::string>& paths) {
    if (!batch_running_) Guard([&] { AddDropped(paths); });
  });
  marks_ = new ui::EncodingMarks(ListBox1);
  AboutBox = new TAboutBox(this);
  Guard([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::BuildActions() {
  for (const ActionDef& def : kActions) {
    auto* action = new QAction(QString::fromUtf8(def.caption), this);
    action->setObjectName(def.name);
    if (def.key != QKeyCombination()) {
      action->setShortcut(QKeySequence(def.key));
      action->setShortcutContext(Qt::WindowShortcut);
    }
    this->*def.field = action;
    Connect(action, def.handler);
  }

  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");
  N1 = MainMenu1->addMenu(QStringLiteral("Файл"));
  N1->setObjectName("N1");
  N1->addAction(N2);
  N5 = N1->addSeparator();
  N5->setObjectName("N5");
  N1->addAction(N6);
  N1->addAction(UndoLast);
  N1->addAction(UndoChoose);
  N1->addSeparator();
  N1->addAction(Quit);
  N10 = MainMenu1->addMenu(QStringLiteral("СтрокаСписка"));
  N10->setObjectName("N10");
  N10->addActions({N11, N12, N13, N14, ShowByContent, ClearList});
  // "?" holds the manual and then the About box it used to open by itself.
  QMenu* help = MainMenu1->addMenu(QStringLiteral("?"));
  help->setObjectName("HelpMenu");
  help->addActions({HelpManual, AboutItem});
  N9 = help->menuAction();
  N9->setObjectName("N9");
  // The keys must work while "СтрокаСписка" is hidden, which Qt does not allow
  // for actions reachable only through a hidden menu; the window holds them too.
  addActions({N11, N12, N13, N14, Quit, HelpManual});

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  PopupMenu1->addActions({N3, N8, Win12511});
  N7 = PopupMenu1->addSeparator();
  N7->setObjectName("N7");
  PopupMenu1->addActions({N4, ShowByContent, ClearList});
}

void TForm1::BuildLayout() {
  Panel1 = MakePanel("Panel1", this, QFrame::Plain);
  Panel1->setFrameStyle(QFrame::NoFrame);
  setCentralWidget(Panel1);
  auto* rows = new QVBoxLayout(Panel1);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  rows->addWidget(BuildTargetBar());

  Panel4 = MakePanel("Panel4", Panel1, QFrame::Plain);
  Panel4->setFrameStyle(QFrame::NoFrame);
  auto* middle = new QVBoxLayout(Panel4);
  middle->setContentsMargins(0, 0, 0, 0);
  TN1 = new QTabWidget(Panel4);
  TN1->setObjectName("TN1");
  middle->addWidget(TN1);
  rows->addWidget(Panel4, 1);
  TN1->addTab(BuildListPage(), QStringLiteral("Список"));
  TN1->addTab(BuildSettingsPage(), QStringLiteral("Настройка"));

  rows->addWidget(BuildStatusBar());
}

QFrame* TForm1::BuildTargetBar() {
  Panel2 = MakePanel("Panel2", Panel1);
  Panel2->setMinimumHeight(41);
  auto* top = new QHBoxLayout(Panel2);
  top->setContentsMargins(2, 2, 2, 2);
  RG1 = MakeFrame("RG1", QStringLiteral("Конвертировать в :  "), Panel2);
  RG1->setFixedWidth(420);
  auto* choices = new QHBoxLayout(RG1);
  choices->setContentsMargins(8, 0, 8, 0);
  auto* group = new QButtonGroup(RG1);
  group->setObjectName("RG1Items");
  // Item i stands for the Charset enumerator of value i.
  const char* items[] = {"Windows-1251", "Koi8-r", "UTF-8"};
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(QString::fromUtf8(items[i]), RG1);
    button->setObjectName(QStringLiteral("RG1Item%1").arg(i));
    group->addButton(button, i);
    choices->addWidget(button, 1);
  }
  top->addWidget(RG1);
  top->addStretch(1);
  return Panel2;
}

QWidget* TForm1::BuildListPage() {
  auto* list_page = new QWidget(TN1);
  list_page->setObjectName("ListPage");
  auto* list_row = new QHBoxLayout(list_page);
  // The list opens at its design width, or at a share of a wider window, and
  // keeps its share (the one the user drags it to) as the window changes.
  ListSplitter = new ui::ShareSplitter(kListShare, 241, list_page);
  ListSplitter->setObjectName("ListSplitter");
  ListSplitter->setChildrenCollapsible(false);
  GroupBox2 =
      MakeFrame("GroupBox2", QStringLiteral("Список файлов (HTML-странички) : "), ListSplitter);
  // Narrower than its caption if the user wants; the splitter sets its width.
  GroupBox2->setMinimumWidth(80);
  ListBox1 = new ui::FileListBox(GroupBox2);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox1->setContextMenuPolicy(Qt::NoContextMenu);
  // A mark no taller than a line of text keeps the rows even.
  ListBox1->setIconSize(QSize(16, 16));
  ListBox1->setAcceptDrops(true);
  ListBox1->viewport()->setAcceptDrops(true);
  (new QVBoxLayout(GroupBox2))->addWidget(ListBox1);
  GroupBox1 = MakeFrame("GroupBox1", QStringLiteral("Текст : "), ListSplitter);
  Memo1 = MakeTextBox("Memo1", GroupBox1);
  (new QVBoxLayout(GroupBox1))->addWidget(Memo1);
  ListSplitter->addWidget(GroupBox2);
  ListSplitter->addWidget(GroupBox1);
  ListSplitter->setStretchFactor(1, 1);
  ListSplitter->setSizes({241, QWIDGETSIZE_MAX});
  list_row->addWidget(ListSplitter);
  return list_page;
}

QWidget* TForm1::BuildSettingsPage() {
  auto* settings_page = new QWidget(TN1);
  settings_page->setObjectName("SettingsPage");
  auto* settings_row = new QHBoxLayout(settings_page);
  GroupBox3 = MakeFrame("GroupBox3", QStringLiteral("Расширения HNML-док. :  "), settings_page);
  GroupBox3->setFixedWidth(185);
  Memo4 = MakeTextBox("Memo4", GroupBox3);
  (new QVBoxLayout(GroupBox3))->addWidget(Memo4);
  auto* options_holder = new QWidget(settings_page);
  GroupBox4 = MakeFrame("GroupBox4", QString(), options_holder);
  GroupBox4->setGeometry(0, 0, 441, 105);
  auto* options = new QVBoxLayout(GroupBox4);
  CheckBox1 = MakeOption("CheckBox1",
                         QStringLiteral("Автоматически открывать текст при перемещении по списку"),
                         GroupBox4);
  CheckBox2 = MakeOption(
      "CheckBox2", QStringLiteral("Автоматически перекодировать в Windows-1251 (при просмотре)"),
      GroupBox4);
  options->addWidget(CheckBox1);
  options->addWidget(CheckBox2);
  for (const convert::OptionRow* row : convert::WindowOptionRows()) {
    options->addWidget(
        MakeOption(row->window->object, QString::fromUtf8(row->window->caption), GroupBox4));
  }
  CheckBox3 = OptionBox("lowercase_names");
  CheckBox4 = OptionBox("detect");
  NamesToUtf8Box = OptionBox("names_to_utf8");
  RepairOption = OptionBox("repair");
  // The desktop font may be wider than the one the frame was designed for.
  GroupBox4->resize(GroupBox4->sizeHint().expandedTo(QSize(441, 105)));
  settings_row->addWidget(GroupBox3, 0, Qt::AlignLeft);
  settings_row->addWidget(options_holder, 1);
  return settings_page;
}

QFrame* TForm1::BuildStatusBar() {
  Panel3 = MakePanel("Panel3", Panel1);
  Panel3->setMinimumHeight(29);
  auto* bottom = new QHBoxLayout(Panel3);
  bottom->setContentsMargins(1, 1, 1, 1);
  bottom->setSpacing(1);
  Panel5 = MakePanel("Panel5", Panel3);
  Panel5->setFixedWidth(455);
  Label1 = MakeColouredLabel("Label1", palette().color(QPalette::WindowText), Qt::yellow, Panel5);
  Panel6 = MakePanel("Panel6", Panel3);
  Label2 = MakeColouredLabel("Label2", Qt::white, Qt::blue, Panel6);
  Label2->setText(QStringLiteral("Правая кнопка мыши - меню"));
  Label2->hide();
  EncodingLabel = new QLabel(Panel6);
  EncodingLabel->setObjectName("EncodingLabel");
  static_cast<QHBoxLayout*>(Panel6->layout())->insertWidget(1, EncodingLabel);
  bottom->addWidget(Panel5);
  bottom->addWidget(Panel6, 1);
  return Panel3;
}

// The one way from an action to its handler. The batch flag is tested when the action fires, so
// actions need not be disabled and enabled again around a batch.
void TForm1::Connect(QAction* action, void (TForm1::*handler)()) {
  connect(action, &QAction::triggered, this, [this, handler] {
    if (!batch_running_) Guard([this, handler] { (this->*handler)(); });
  });
}

// Runs handler at once, before returning, so callers may capture locals by reference. Qt does not
// support exceptions passing through its event loop, so they have to end here; handlers should
// throw only types derived from std::exception, the kind caught.
void TForm1::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    // A path in the message shows as the list shows it.
    services_.ErrorReport(ui::DisplayPath(error.what()));
  }
}

// The id of the chosen encoding, 0 to 2, or -1 when no button is checked.
int TForm1::RG1Index() const {
  return RG1->findChild<QButtonGroup*>("RG1Items")->checkedId();
}

void TForm1::SetRG1Index(int index) {
  auto* group = RG1->findChild<QButtonGroup*>("RG1Items");
  if (index < 0) {
    // An exclusive group refuses to uncheck its checked button, so the rule is lifted while they
    // are cleared and then restored. An index that is not negative must be the id of a button, 0
    // to 2.
    group->setExclusive(false);
    for (auto* button : group->buttons()) button->setChecked(false);
    group->setExclusive(true);
  } else {
    group->button(index)->setChecked(true);
  }
}

int TForm1::SelectedIndex() const {
  const int row = ListBox1->currentRow();
  return row >= 0 && ListBox1->IsSelected(row) ? row : -1;
}

void TForm1::SelectSilently(int row) {
  // While this lives the list emits no signals, so a row set by the program does not run
  // ListBox1Click. The view still follows, since its selection model is a separate object.
  const QSignalBlocker blocker(ListBox1);
  if (row < 0) {
    ListBox1->setCurrentRow(-1);
    ListBox1->clearSelection();
  } else {
    ListBox1->setCurrentRow(row);
  }
}

void TForm1::SetContextItemsVisible(bool visible) {
  Label2->setVisible(visible);
  N10->menuAction()->setVisible(visible);
  N3->setVisible(visible);
  N4->setVisible(visible);
  N8->setVisible(visible);
  Win12511->setVisible(visible);
  // The commands added to the list's menus go with the items they stand among.
  ShowByContent->setVisible(visible);
  ClearList->setVisible(visible);
}

void TForm1::FormCreate() {
  TN1->setCurrentIndex(0);
  Label1->clear();
  MainFileName.clear();
  MainFileDir.clear();
  // Comes before LoadState, so the journal is settled by the time the saved state is read. An
  // exception here ends FormCreate, and the constructor's Guard reports it.
  SettleJournalAndReport();
  LoadState();
}

void TForm1::FormCloseQuery(bool& CanClose) {
  // Set before saving, so that if SaveState throws, Guard in closeEvent reports the error and the
  // window still closes.
  CanClose = true;
  SaveState();
}

void TForm1::closeEvent(QCloseEvent* event) {
  bool can_close = true;
  Guard([&] { FormCloseQuery(can_close); });
  event->setAccepted(can_close);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListBox1 && !batch_running_) {
    // A pop-up menu, the menu bar's keyboard mode, a modal box or another
    // window taking the focus is no loss of focus to another control, and its
    // return is no new arrival.
    const auto moved_within_window = [](QEvent* e) {
      // The cast holds for focus events only, so the conditions below test the event's type before
      // they call this.
      const auto reason = static_cast<QFocusEvent*>(e)->reason();
      return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
             reason != Qt::MenuBarFocusReason;
    };
    // Focus given back by a closing dialog counts as an arrival when the
    // list had lost it to another control before.
    if (event->type() == QEvent::FocusIn && (moved_within_window(event) || !list_entered_)) {
      // For example, focus coming back from another window while list_entered_ is true runs
      // nothing; with list_entered_ false the same event runs ListBox1Enter.
      Guard([this] { ListBox1Enter(); });
    } else if (event->type() == QEvent::FocusOut && moved_within_window(event)) {
      Guard([this] { ListBox1Exit(); });
    }
  }
  // The event is passed on even when it was acted on above, so the list still does its own focus
  // handling.
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::N9Click() {
  // Shows the same box each time instead of a new one, which is how it can reopen where the user
  // left it.
  services_.Exec(*AboutBox);
}
