// The state kept between runs in the state folder: the file list, the working
// text and the extension list in three plain files, the options, the last
// chosen file and the selected entry in the settings file.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include "convert/list_file.h"
#include "convert/page/page_kind.h"
#include "convert/page_extensions.h"
#include "convert/run_options.h"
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
  kPath,      // the last chosen file, "" at a first start
  kSelection  // the selected entry's index, -1 for none and at a first start
};

struct Setting {
  const char* section;
  const char* key;
  SettingType type;
  const char* widget;  // kOption: the check box it is read into and written from
  bool default_on;     // kOption: ticked at a first start
  // Written only once it differs from its default or was written before, so
  // that a first close writes the settings of old alone.
  bool written_once_set;
};

constexpr int kNoSelection = -1;

// The window's own settings, before those of the run's options.
// clang-format off
constexpr Setting kWindowSettings[] = {
  {"ANY",   "YesAutoOpenHTML",   SettingType::kOption,    "CheckBox1", true,  false},
  {"ANY",   "YesAutoDecodeHTML", SettingType::kOption,    "CheckBox2", true,  false},
  {"FILES", "FileNameMainHTML",  SettingType::kPath,      nullptr,     false, false},
  {"FILES", "IndexInListFiles",  SettingType::kSelection, nullptr,     false, false},
};
// clang-format on

// Every setting, in the order it is read and written.
std::vector<Setting> Settings() {
  std::vector<Setting> settings(std::begin(kWindowSettings), std::end(kWindowSettings));
  for (const convert::OptionRow* row : convert::WindowOptionRows()) {
    const convert::WindowOption& box = *row->window;
    settings.push_back({box.section, box.key, SettingType::kOption, box.object, box.default_on,
                        box.written_once_set});
  }
  return settings;
}

std::string OptionValue(bool on) {
  return on ? "1" : "0";
}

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

QCheckBox* TForm1::OptionBox(std::string_view key) const {
  return OptionOf(convert::OptionRowOf(key).window->object);
}

convert::RunOptions TForm1::ChosenOptions(convert::Charset target) const {
  convert::RunOptions options{.target = target};
  for (const convert::OptionRow* row : convert::WindowOptionRows()) {
    options.*(row->on) = OptionOf(row->window->object)->isChecked();
  }
  return options;
}

void TForm1::LoadState() {
  PutDefaultState();
  RestoreStateFile(kListFile, &TForm1::RestoreFileList);
  RestoreStateFile(kTextFile, &TForm1::RestoreWorkingText);
  RestoreStateFile(kExtensionFile, &TForm1::RestoreExtensions);
  RestoreSettings();
}

void TForm1::SaveState() {
  platform::ReplaceOwnFile(StatePath(kListFile),
                           convert::FormatListFile(ListBox1->Entries().Paths()));

  PullViewer();
  doc_.SaveFile(StatePath(kTextFile));

  convert::Document extensions;
  extensions.Load(ui::EncodeWin1251(Memo4->document()->toRawText()));
  extensions.SaveFile(StatePath(kExtensionFile));

  const std::string settings_path = StatePath(kSettingsFile);
  std::vector<platform::ProfileEntry> settings;
  for (const Setting& setting : Settings()) {
    std::string value;
    switch (setting.type) {
      case SettingType::kOption:
        value = OptionValue(OptionOf(setting.widget)->isChecked());
        break;
      case SettingType::kPath:
        value = MainFileName;
        break;
      case SettingType::kSelection:
        value = std::to_string(SelectedIndex());
        break;
    }
    // Once written, it is kept up to date, or the next start would restore an old value.
    if (setting.written_once_set && value == OptionValue(setting.default_on) &&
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
  for (const Setting& setting : Settings()) {
    if (setting.type == SettingType::kOption)
      OptionOf(setting.widget)->setChecked(setting.default_on);
  }
  SetExtensionText(DefaultExtensionText());
  ListBox1->RemoveAll();
  doc_.Clear();
  PushViewer();
}

void TForm1::RestoreStateFile(const char* name,
                              void (TForm1::*restore)(const std::string& path, std::string bytes)) {
  const std::string path = StatePath(name);
  Guard([&] {
    std::optional<std::string> bytes = platform::ReadOwnFile(path, convert::kMemoCapacity);
    if (bytes) (this->*restore)(path, std::move(*bytes));
  });
}

void TForm1::RestoreFileList(const std::string&, std::string bytes) {
  convert::PathList entries;
  convert::ForEachListEntry(bytes, [&](std::string_view entry) { entries.Add(entry); });
  ListBox1->RemoveAll();
  ListBox1->Append(std::move(entries));
}

void TForm1::RestoreWorkingText(const std::string& path, std::string bytes) {
  // Shown as stored: a page saved recoded for reading is not recoded again.
  doc_.SetKind(convert::PageKindOf(path));
  doc_.Take(std::move(bytes));
  PushViewer();
}

void TForm1::RestoreExtensions(const std::string& path, std::string bytes) {
  convert::Document extensions;
  extensions.SetKind(convert::PageKindOf(path));
  extensions.Take(std::move(bytes));
  SetExtensionText(extensions.Text());
}

void TForm1::SetExtensionText(std::string_view text) {
  Memo4->setPlainText(ui::DecodeWin1251(text));
}

void TForm1::RestoreSettings() {
  const platform::Profile settings = platform::Profile::Read(StatePath(kSettingsFile));
  int index = kNoSelection;
  for (const Setting& setting : Settings()) {
    switch (setting.type) {
      case SettingType::kOption:
        OptionOf(setting.widget)
            ->setChecked(settings.ReadBool(setting.section, setting.key, setting.default_on));
        break;
      case SettingType::kPath:
        MainFileName = settings.ReadString(setting.section, setting.key, "");
        break;
      case SettingType::kSelection:
        index = settings.ReadInteger(setting.section, setting.key, kNoSelection);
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
