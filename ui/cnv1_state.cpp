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

enum class SettingType {
  kOption,    // a check box, "1" or "0"
  kPath,      // the last chosen file
  kSelection  // the selected entry's index, -1 for none
};

struct Setting {
  const char* section;
  const char* key;
  SettingType type;
  const char* fallback;  // the value of a first start
  const char* widget;    // the object it is read into and written from
  // Written only once it differs from its default or was written before, so
  // that a first close writes the settings of old alone.
  bool written_once_set;
};

// Every setting, in the order it is read and written.
// clang-format off
constexpr Setting kSettings[] = {
  {"ANY",   "YesAutoOpenHTML",       SettingType::kOption,    "1",  "CheckBox1",    false},
  {"ANY",   "YesAutoDecodeHTML",     SettingType::kOption,    "1",  "CheckBox2",    false},
  {"FILES", "FileNameMainHTML",      SettingType::kPath,      "",   "MainFileName", false},
  {"FILES", "IndexInListFiles",      SettingType::kSelection, "-1", "ListBox1",     false},
  {"FILES", "YesSaveFileWithLoCase", SettingType::kOption,    "1",  "CheckBox3",    false},
  {"ANY",   "YesDetectEncoding",     SettingType::kOption,    "0",  "CheckBox4",    true},
  {"FILES", "YesFileNamesToUtf8",    SettingType::kOption,    "0",  "NamesToUtf8Box", true},
  {"ANY",   "YesRepairDoubleDecoded", SettingType::kOption,   "0",  "RepairOption", true},
};
// clang-format on

// The extension list a first start shows: each line added with its line
// break, as a text box adds lines.
std::string DefaultExtensionText() {
  std::string text;
  for (const std::string& extension : convert::DefaultExtensions()) text += extension + "\r\n";
  return text;
}

}  // namespace

QCheckBox* TForm1::OptionOf(const char* widget) const {
  auto* box = findChild<QCheckBox*>(widget);
  Q_ASSERT(box != nullptr);
  return box;
}

void TForm1::LoadState() {
  PutDefaultState();
  RestoreStateFile(kListFile, &TForm1::RestoreFileList);
  RestoreStateFile(kTextFile, &TForm1::RestoreWorkingText);
  RestoreStateFile(kExtensionFile, &TForm1::RestoreExtensions);
  RestoreSettings();
}

void TForm1::SaveState() {
  platform::ReplaceFile(StatePath(kListFile), convert::FormatListFile(ListBox1->Paths()));

  PullViewer();
  doc_.SaveFile(StatePath(kTextFile));

  convert::Document extensions;
  extensions.Load(ui::EncodeWin1251(Memo4->document()->toRawText()));
  extensions.SaveFile(StatePath(kExtensionFile));

  const std::string settings_path = StatePath(kSettingsFile);
  std::vector<platform::ProfileEntry> settings;
  for (const Setting& setting : kSettings) {
    std::string value;
    switch (setting.type) {
      case SettingType::kOption:
        value = OptionOf(setting.widget)->isChecked() ? "1" : "0";
        break;
      case SettingType::kPath:
        value = MainFileName;
        break;
      case SettingType::kSelection:
        value = std::to_string(SelectedIndex());
        break;
    }
    // Once written, it is kept up to date, or the next start would restore an old value.
    if (setting.written_once_set && value == setting.fallback &&
        (!platform::IsRegularFile(settings_path) ||
         platform::ReadProfileString(settings_path, setting.section, setting.key, "").empty())) {
      continue;
    }
    settings.push_back({setting.section, setting.key, std::move(value)});
  }
  platform::WriteProfile(settings_path, settings);
}

void TForm1::PutDefaultState() {
  MainFileName.clear();
  SelectSilently(-1);
  for (const Setting& setting : kSettings) {
    if (setting.type == SettingType::kOption) {
      OptionOf(setting.widget)->setChecked(std::string_view(setting.fallback) == "1");
    }
  }
  SetExtensionText(DefaultExtensionText());
  ListBox1->RemoveAll();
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
  ListBox1->RemoveAll();
  ListBox1->Append(entries);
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
  int index = -1;
  for (const Setting& setting : kSettings) {
    switch (setting.type) {
      case SettingType::kOption:
        OptionOf(setting.widget)
            ->setChecked(settings.ReadBool(setting.section, setting.key,
                                           std::string_view(setting.fallback) == "1"));
        break;
      case SettingType::kPath:
        MainFileName = settings.ReadString(setting.section, setting.key, setting.fallback);
        break;
      case SettingType::kSelection:
        index = settings.ReadInteger(setting.section, setting.key, std::stoi(setting.fallback));
        break;
    }
  }

  // The restore selects by itself: the selection handler does not run, so the
  // viewer keeps the restored text, and the frame and status line name the entry.
  if (index >= 0 && index < ListBox1->count()) {
    SelectSilently(index);
    SetShownPath(ListBox1->PathAt(index));
    ShowEntryEncoding();
  }
}
