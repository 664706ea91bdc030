// The state kept between runs in the state folder: the file list, the working
// text and the extension list in three plain files, the options, the last
// chosen file and the selected entry in the settings file.
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include "convert/list_file.h"
#include "convert/page_extensions.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "ui/cnv1.h"
#include "ui/win1251_codec.h"

namespace {

constexpr char kListFile[] = "~LFiles.txt";
constexpr char kTextFile[] = "~HTML.txt";
constexpr char kExtensionFile[] = "~LExt.txt";
constexpr char kSettingsFile[] = "Tarvolin.ini";

// The five settings, in the order they are read and written.
struct SettingKey {
  const char* section;
  const char* key;
};
constexpr SettingKey kAutoOpen{"ANY", "YesAutoOpenHTML"};
constexpr SettingKey kAutoDecode{"ANY", "YesAutoDecodeHTML"};
constexpr SettingKey kMainFile{"FILES", "FileNameMainHTML"};
constexpr SettingKey kSelectedIndex{"FILES", "IndexInListFiles"};
constexpr SettingKey kLowerCase{"FILES", "YesSaveFileWithLoCase"};
// Written only once it differs from its default, so that a first close writes
// the five settings alone.
constexpr SettingKey kDetect{"ANY", "YesDetectEncoding"};

// The extension list a first start shows: each line added with its line
// break, as a text box adds lines.
std::string DefaultExtensionText() {
  std::string text;
  for (const std::string& extension : convert::DefaultExtensions()) text += extension + "\r\n";
  return text;
}

platform::ProfileEntry Entry(const SettingKey& key, std::string value) {
  return {key.section, key.key, std::move(value)};
}

std::string Flag(const QCheckBox* box) {
  return box->isChecked() ? "1" : "0";
}

}  // namespace

void TForm1::LoadState() {
  PutDefaultState();
  RestoreStateFile(kListFile, &TForm1::RestoreFileList);
  RestoreStateFile(kTextFile, &TForm1::RestoreWorkingText);
  RestoreStateFile(kExtensionFile, &TForm1::RestoreExtensions);
  RestoreSettings();
}

void TForm1::SaveState() {
  std::vector<std::string> entries;
  for (int row = 0; row < ListBox1->count(); ++row) entries.push_back(EntryPath(row));
  platform::ReplaceFile(StatePath(kListFile), convert::FormatListFile(entries));

  PullViewer();
  doc_.SaveFile(StatePath(kTextFile));

  convert::Document extensions;
  extensions.Load(ui::EncodeWin1251(Memo4->document()->toRawText()));
  extensions.SaveFile(StatePath(kExtensionFile));

  const std::string settings_path = StatePath(kSettingsFile);
  std::vector<platform::ProfileEntry> settings{
      Entry(kAutoOpen, Flag(CheckBox1)), Entry(kAutoDecode, Flag(CheckBox2)),
      Entry(kMainFile, MainFileName), Entry(kSelectedIndex, std::to_string(SelectedIndex())),
      Entry(kLowerCase, Flag(CheckBox3))};
  // Once written, it is kept up to date, or the next start would restore an old value.
  if (CheckBox4->isChecked() ||
      (platform::IsRegularFile(settings_path) &&
       !platform::ReadProfileString(settings_path, kDetect.section, kDetect.key, "").empty())) {
    settings.push_back(Entry(kDetect, Flag(CheckBox4)));
  }
  platform::WriteProfile(settings_path, settings);
}

void TForm1::PutDefaultState() {
  MainFileName.clear();
  SelectSilently(-1);
  CheckBox1->setChecked(true);
  CheckBox2->setChecked(true);
  CheckBox3->setChecked(true);
  CheckBox4->setChecked(false);
  SetExtensionText(DefaultExtensionText());
  {
    const QSignalBlocker blocker(ListBox1);
    ListBox1->clear();
  }
  doc_.Clear();
  PushViewer();
}

void TForm1::RestoreStateFile(const char* name, void (TForm1::*restore)(const std::string& path)) {
  const std::string path = StatePath(name);
  if (!platform::IsRegularFile(path)) return;
  Guard([&] { (this->*restore)(path); });
}

void TForm1::RestoreFileList(const std::string& path) {
  const auto entries =
      convert::ParseListFile(platform::ReadWholeFile(path, convert::kMemoCapacity));
  const QSignalBlocker blocker(ListBox1);
  ListBox1->clear();
  for (const std::string& entry : entries) AppendEntry(entry);
}

void TForm1::RestoreWorkingText(const std::string& path) {
  // Shown as stored: a page saved recoded for reading is not recoded again.
  doc_.LoadFile(path);
  PushViewer();
}

void TForm1::RestoreExtensions(const std::string& path) {
  convert::Document extensions;
  extensions.LoadFile(path);
  SetExtensionText(extensions.Text());
}

void TForm1::SetExtensionText(std::string_view text) {
  Memo4->setPlainText(ui::DecodeWin1251(text));
}

void TForm1::RestoreSettings() {
  const platform::Profile settings = platform::Profile::Read(StatePath(kSettingsFile));
  CheckBox1->setChecked(settings.ReadBool(kAutoOpen.section, kAutoOpen.key, true));
  CheckBox2->setChecked(settings.ReadBool(kAutoDecode.section, kAutoDecode.key, true));
  MainFileName = settings.ReadString(kMainFile.section, kMainFile.key, "");
  const int index = settings.ReadInteger(kSelectedIndex.section, kSelectedIndex.key, -1);
  CheckBox3->setChecked(settings.ReadBool(kLowerCase.section, kLowerCase.key, true));
  CheckBox4->setChecked(settings.ReadBool(kDetect.section, kDetect.key, false));

  // The restore selects by itself: the selection handler does not run, so the
  // viewer keeps the restored text, and the frame and status line name the entry.
  if (index >= 0 && index < ListBox1->count()) {
    SelectSilently(index);
    SetShownPath(EntryPath(index));
    ShowEntryEncoding();
  }
}
