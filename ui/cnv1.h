// The main window: every control of the program, wired to the operations of
// the document, the batch and the platform layer. Handlers keep the names of
// the controls they belong to.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "convert/page/document.h"
#include "convert/run_options.h"
#include "ui/distinct_pages.h"
#include "ui/file_list_box.h"
#include "ui/launch_reports.h"
#include "ui/run_tally.h"
#include "ui/services.h"

class QAction;
class QButtonGroup;
class QCloseEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class QTabWidget;
class QSplitter;
namespace ui {
class EncodingMarks;
}

class TAboutBox;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // state_dir is the folder of the state files (the program folder in
  // production, a folder of the test's own in tests), ending in "/".
  TForm1(ui::Services& services, std::string state_dir, QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls and menu items; each carries its name as objectName.
  QMenuBar* MainMenu1 = nullptr;
  QMenu* N1 = nullptr;
  QAction* N2 = nullptr;
  QFrame* Panel1 = nullptr;
  QFrame* Panel2 = nullptr;
  QFrame* Panel3 = nullptr;
  QFrame* Panel4 = nullptr;
  QTabWidget* TN1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QPlainTextEdit* Memo4 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* N3 = nullptr;
  ui::FileListBox* ListBox1 = nullptr;
  QAction* N4 = nullptr;
  QGroupBox* GroupBox4 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QAction* Win12511 = nullptr;
  QAction* N5 = nullptr;
  QAction* N6 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QGroupBox* RG1 = nullptr;
  QAction* N7 = nullptr;
  QAction* N8 = nullptr;
  QAction* N9 = nullptr;
  QFrame* Panel5 = nullptr;
  QLabel* Label1 = nullptr;
  QFrame* Panel6 = nullptr;
  QLabel* Label2 = nullptr;
  QMenu* N10 = nullptr;
  QAction* N11 = nullptr;
  QAction* N12 = nullptr;
  QAction* N13 = nullptr;
  QAction* N14 = nullptr;
  TAboutBox* AboutBox = nullptr;
  // "Файл" → takes this window's last batch back, after the items above.
  QAction* UndoLast = nullptr;
  // "Файл" → lists the journal's runs, any program's, to take one back.
  QAction* UndoChoose = nullptr;
  // The list's menus, after their other items: empties the list.
  QAction* ClearList = nullptr;
  // The list's menus: shows the selected page decoded by what it reads as.
  QAction* ShowByContent = nullptr;
  // "Файл", last: closes the window (Ctrl+Q).
  QAction* Quit = nullptr;
  // "?", first: opens the window's manual (F1); then the About box.
  QAction* HelpManual = nullptr;
  QAction* AboutItem = nullptr;
  // Settings page: convert a page whose content contradicts its declaration,
  // or that declares none, from the encoding its content reads as.
  QCheckBox* CheckBox4 = nullptr;
  // Settings page: the batch gives files whose names are not UTF-8 their
  // UTF-8 names, and the pages' links follow.
  QCheckBox* NamesToUtf8Box = nullptr;
  // Settings page: the batch repairs text decoded twice before it converts.
  QCheckBox* RepairOption = nullptr;
  // Bottom bar, second panel: what the selected page declares and reads as.
  QLabel* EncodingLabel = nullptr;
  QSplitter* ListSplitter = nullptr;

  // The target radio group's item index: -1 while none is chosen.
  int RG1Index() const;
  void SetRG1Index(int index);
  // The list's selected index, -1 when none is selected.
  int SelectedIndex() const;
  std::string EntryPath(int row) const { return ListBox1->PathAt(row); }
  // The working text, including what the user typed in the viewer.
  const std::string& WorkingText();
  bool BatchRunning() const { return batch_running_; }
  // Every listed page's mark has been read and shown.
  bool MarksRead() const;
  // Shows the selected entry's file as it is on disk now, by the rules of a
  // selection by hand (auto-recode included), in the viewer, its caption and
  // both status panels; with no entry selected, or no file to show, they are
  // emptied. Every path that may leave them stale ends here. An error is
  // reported with the standard error report, and the viewer left empty.
  void ShowSelectedEntry();
  // Lists the files named at start (a folder gives its listed pages), taken
  // from the working folder, and shows the first of them. They replace the
  // restored list unless the user answers Да to joining them to it; names of
  // nothing are reported.
  void ListNamedFiles(const std::vector<std::string>& named);
  // Runs a handler so that a failing file operation ends it with the standard
  // error report instead of crossing the event loop. Every handler enters here.
  void Guard(const std::function<void()>& handler);

  // Handlers.
  void FormCreate();
  void FormCloseQuery(bool& CanClose);
  void N2Click();
  void N3Click();
  void N4Click();
  void N6Click();
  void N8Click();
  void N9Click();
  void UndoLastClick();
  void UndoChooseClick();
  void ClearListClick();
  void ShowByContentClick();
  void QuitClick();
  void HelpManualClick();
  void Win12511Click();
  void ListBox1Click();
  void ListBox1Enter();
  void ListBox1Exit();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildActions();
  // The window's areas, top to bottom: the target bar, the notebook's two
  // pages and the status bar.
  void BuildLayout();
  QFrame* BuildTargetBar();
  QWidget* BuildListPage();
  QWidget* BuildSettingsPage();
  QFrame* BuildStatusBar();
  void Connect(QAction* action, void (TForm1::*handler)());

  // Working text.
  bool ShowFile(const std::string& path);
  // ShowFile, with the viewer emptied when the file cannot be shown for an
  // error (which goes on to the caller).
  bool ShowFileOrNothing(const std::string& path);
  // Shows the file decoded by what its content reads as, saying so in the
  // viewer's caption; false when no file is there.
  bool ShowFileByContent(const std::string& path);
  // ShowSelectedEntry, with an error going on to the caller.
  void ShowSelectedEntryOrThrow();
  // Empties the viewer, its caption and the status label.
  void ShowNothing();
  // The working text as the run left it, read by the encoding it declares.
  void PushViewerAsDeclared();
  // The declared encoding as an index of RG1, -1 for none.
  int DetectCharset();
  void RecodeText(unsigned char direction);
  void RewriteCharset(int target);
  void PullViewer();
  void PushViewer();
  void SetShownPath(const std::string& path);

  // File list.
  void AddFolderFiles();
  // Names the links a folder scan left out: their files lie outside it.
  void TellLinksOut(const std::vector<std::string>& links_out) const;
  // Files and folders dropped on the list: a folder gives its listed pages.
  void AddDropped(const std::vector<std::string>& paths);
  // The extension list's lines, as UTF-8.
  std::vector<std::string> ExtensionLines() const;
  // The pages that files and folders name, in order; paths naming neither go
  // to missing when it is given.
  convert::PathList PagesOf(const std::vector<std::string>& paths,
                            std::vector<std::string>* missing) const;
  // The status panel tells what the page of the selected entry declares and
  // reads as (nothing when none is selected).
  void ShowEntryEncoding();
  void SelectSilently(int row);

  // Saved state.
  void LoadState();
  void SaveState();

  // Context items.
  void SetContextItemsVisible(bool visible);

  ui::Services& services_;
  const std::string state_dir_;
  convert::Document doc_;
  // The path the viewer frame names, kept as bytes next to its display caption.
  std::string shown_path_;
  bool batch_running_ = false;
  // The viewer shows the working text as UTF-8 rather than Windows-1251.
  bool shown_as_utf8_ = false;
  // The list's enter handler ran and no other control took the focus since.
  bool list_entered_ = false;
  ui::EncodingMarks* marks_ = nullptr;

  std::string MainFileDir;
  std::string MainFileName;

  // File list ---------------------------------------------------------------
  // Tests reach the private operations on the working text through it.
  friend class TForm1Peer;
  // Batch -------------------------------------------------------------------
  // What a run changes in the window for its duration, put back however it ends.
  class BatchRun;
  // How the window follows a run from its steps.
  class BatchFollow;
  // Shown in the bottom bar during a run only; made by the first run.
  QLabel* BatchProgress = nullptr;
  QPushButton* BatchCancel = nullptr;
  bool batch_cancelled_ = false;
  bool close_after_batch_ = false;
  // How a run went: the files reported (done or failed), what was done with
  // those done, and the message of the error that ended it, if any.
  struct BatchTally {
    int reported = 0;
    ui::RunTally counts;
    std::string failure;
  };
  // What the question settled: the listed pages (an entry naming a page an
  // earlier one names is no page of its own), the marked pages to convert by
  // their content, and the pages outside the list whose links to renamed
  // files follow them.
  struct BatchChoices {
    ui::PageEntries pages;
    std::unordered_set<std::string> by_content;
    std::vector<std::string> linking_in;
  };
  // Runs the batch over the chosen pages, up to a cancel or an error; the
  // pages at by_content are converted from what their content reads as.
  BatchTally RunBatch(const BatchChoices& choices);
  // Asks whether to run, with the facts of the run over the first count
  // entries; fills choices.
  bool ConfirmBatch(int count, BatchChoices& choices);
  // Shows the run at its page done of count, just loaded: progress, list, viewer.
  void ShowBatchProgress(int done, int count);
  void RenameEntry(int row, const std::string& path);
  // Undo --------------------------------------------------------------------
  // Takes the run id back, after a question naming its folder, date and pages,
  // showing its progress and taking a cancel between pages.
  void UndoRun(const std::string& id);
  // Puts back what a killed run left half done (at start and before a batch);
  // says so when there was any.
  void SettleJournalAndReport();
  // The runs this window made, oldest first: its undo takes its own.
  std::vector<std::string> own_runs_;
  // View commands -----------------------------------------------------------
  // Launch failures reach the user through services_ while the window lives.
  ui::LaunchReports launch_reports_{services_};
  // Saved state -------------------------------------------------------------
  std::string StatePath(const char* name) const { return state_dir_ + name; }
  void PutDefaultState();
  // The option check box of that object name.
  QCheckBox* OptionOf(const char* widget) const;
  // The check box of the run option of that row key.
  QCheckBox* OptionBox(std::string_view key) const;
  // What the window's boxes choose for a run into target.
  convert::RunOptions ChosenOptions(convert::Charset target) const;
  // Runs restore on the state file when it exists; a failure is reported and
  // the next file is restored all the same.
  // The state files, each read by name (never through a link) and restored
  // from its bytes.
  void RestoreStateFile(const char* name,
                        void (TForm1::*restore)(const std::string& path, std::string bytes));
  void RestoreFileList(const std::string& path, std::string bytes);
  void RestoreWorkingText(const std::string& path, std::string bytes);
  void RestoreExtensions(const std::string& path, std::string bytes);
  void RestoreSettings();
  void SetExtensionText(std::string_view text);
};
