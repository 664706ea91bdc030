// What the power-cut tests share: the run recorded, the disk rebuilt at every
// step of it, and the site the runs are cut on (see power_cut_slow_test.cpp).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/power_cut.h"
#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace power_cut_cases {

namespace ts = testing_support;

// "Привет, мир" in KOI8-R, and in Windows-1251 for the names.
inline const std::string kKoiText = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2";
inline const std::string kWinName = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет"

inline std::string KoiPage(const std::string& title) {
  return "<html><head><meta charset=\"koi8-r\"><title>" + title + "</title></head>\n<body><p>" +
         kKoiText + "</p><p>" + std::string(300, 'x') + "</p></body></html>\n";
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

inline std::string Read(const std::string& path) {
  return Exists(path) ? ts::ReadFile(path) : std::string();
}

// One page as the run leaves it: under which names, holding what, before and
// after.
struct Page {
  std::string before_name, after_name;
  std::string before, after;
};

// The recording's lines just before the cut, for a failure to show.
inline std::string Around(const std::string& log, std::size_t cut) {
  const std::string text = ts::ReadFile(log);
  std::string shown;
  std::size_t line = 0;
  for (std::size_t at = 0; at < text.size(); ++line) {
    const std::size_t end = text.find('\n', at);
    if (line + 8 >= cut && line < cut + 2) {
      shown +=
          (line < cut ? "  " : "| ") + text.substr(at, std::min<std::size_t>(end - at, 90)) + '\n';
    }
    at = end + 1;
  }
  return shown;
}

struct Tally {
  std::size_t cuts = 0;   // cut points
  std::size_t disks = 0;  // disks rebuilt (cut points times views)
  std::size_t cut_pages = 0, lost_pages = 0, not_back = 0;
};

class PowerCut : public ::testing::Test {
 protected:
  PowerCut() {
    ::mkdir(site.c_str(), 0755);
    ::mkdir(state.c_str(), 0700);
    ::mkdir(window_state.c_str(), 0700);
  }

  // Runs run with the recorder, its recording in log.
  ts::RecodeEnd RunRecorded(const std::function<ts::RecodeEnd()>& run, const std::string& log) {
    ::setenv("LD_PRELOAD", IO_RECORDER, 1);
    ::setenv("TARVOLIN_IO_LOG", log.c_str(), 1);
    const ts::RecodeEnd end = run();
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TARVOLIN_IO_LOG");
    return end;
  }

  // The program on the site.
  ts::RecodeEnd Run(const std::vector<std::string>& args) {
    Environment();
    return ts::RunRecode(site, args);
  }

  // The window's batch to UTF-8 over the pages listed (paths within the site),
  // with lower-case names, its own state kept apart from the disk rebuilt.
  ts::RecodeEnd RunWindow(const std::vector<std::string>& listed) {
    Environment();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<std::string> args = {window_state, "2", "1"};
    args.insert(args.end(), listed.begin(), listed.end());
    return ts::RunProgram(TEST_BIN_DIR "/window_batch_run", site, args);
  }

  void Environment() {
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // The recorder comes before the sanitizer's library.
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
  }

  // Records args over the site as it stands, then rebuilds the disk at every
  // step: each page is under one of its names holding one of its texts, and
  // an undo brings back original (each page's name and bytes) at last.
  void CutEverywhere(const std::vector<std::string>& args, const std::vector<Page>& pages,
                     const std::vector<std::pair<std::string, std::string>>& original,
                     Tally& tally) {
    CutEverywhere([&] { return Run(args); }, pages, original, tally);
  }

  // The same for any run of the program on the site.
  void CutEverywhere(const std::function<ts::RecodeEnd()>& run, const std::vector<Page>& pages,
                     const std::vector<std::pair<std::string, std::string>>& original,
                     Tally& tally) {
    ts::DiskRecording disk({site, state});
    const std::string log = logs / "io.log";
    std::remove(log.c_str());
    const ts::RecodeEnd end = RunRecorded(run, log);
    ASSERT_EQ(end.status, 0) << end.out << end.err;
    ASSERT_TRUE(disk.Load(log));
    ASSERT_GT(disk.Events(), pages.size());
    const ts::CutView views[] = {{false, false}, {true, false}, {false, true}};
    for (std::size_t cut = 0; cut <= disk.Events(); ++cut) {
      ++tally.cuts;
      for (const ts::CutView& view : views) {
        // Zeros stand only where a write was cut off: after a write.
        if (view.zero_filled && cut % 2 == 1) continue;
        ++tally.disks;
        disk.WriteCut(cut, view);
        const std::string where =
            "cut after event " + std::to_string(cut) + " of " + std::to_string(disk.Events()) +
            (view.names_kept ? ", names kept" : "") + (view.zero_filled ? ", zero-filled" : "");
        // Recovery first, as any opening of the journal makes it: a page
        // rewritten in place may be cut on disk until its old bytes are
        // written back from the journal.
        const ts::RecodeEnd recovery = Run({"--list-runs"});
        for (const Page& page : pages) {
          bool found = false;
          for (const std::string& name : {page.before_name, page.after_name}) {
            if (!Exists(site + name)) continue;
            found = true;
            const std::string bytes = Read(site + name);
            if (bytes != page.before && bytes != page.after) {
              ++tally.cut_pages;
              if (!expect_damage)
                ADD_FAILURE() << where << ": " << name << " holds neither text (" << bytes.size()
                              << " bytes)\n"
                              << recovery.err << Around(log, cut);
            }
          }
          if (!found) {
            ++tally.lost_pages;
            if (!expect_damage) ADD_FAILURE() << where << ": " << page.before_name << " is gone";
          }
        }
        const ts::RecodeEnd undo = Run({"--undo"});
        for (const auto& [name, bytes] : original) {
          if (Read(site + name) != bytes) {
            ++tally.not_back;
            if (!expect_damage)
              ADD_FAILURE() << where << ": " << name << " not back after --undo\n"
                            << undo.out << undo.err;
          }
        }
        if (HasFailure() || (expect_damage && tally.cut_pages + tally.lost_pages > 0)) return;
      }
    }
  }

  // Counts the damage instead of failing, to show the harness finds it.
  bool expect_damage = false;

  ts::TempDir top;
  ts::TempDir logs;
  const std::string site = top / "site/";
  const std::string state = top / "state/";
  const std::string window_state = top / "window/";
};

// The site of the runs cut: every page's name and bytes before, and the name
// each ends up under.
struct Site {
  std::vector<std::pair<std::string, std::string>> original;
  std::vector<std::pair<std::string, std::string>> staying;  // before, after
};

inline Site MakeSite(const std::string& site) {
  // Lower-cased names, a page of two hard links (rewritten in place), a page
  // in a sub-folder, one already right.
  const std::vector<std::pair<std::string, std::string>> tree = {
      {"Index.HTM", KoiPage("index")},   {"a.htm", KoiPage("a")},
      {"b.htm", KoiPage("b")},           {"Shared.htm", KoiPage("shared")},
      {"sub/Deep.htm", KoiPage("deep")}, {"ok.htm", "<meta charset=utf-8><p>ok</p>\n"},
  };
  // A few more plain pages: the workers group their flushes as they meet,
  // and on a loaded machine they meet often, so the count of cut points
  // shrinks; these keep it above the floor checked at the end. More for a
  // longer run (bench/run_bench.sh power-cut): POWER_CUT_PAGES.
  std::vector<std::pair<std::string, std::string>> more;
  const char* extra = std::getenv("POWER_CUT_PAGES");
  const int more_pages = extra != nullptr ? std::atoi(extra) : 3;
  for (int i = 0; i < more_pages; ++i) {
    const std::string name = "more" + std::to_string(i) + ".htm";
    more.emplace_back(name, KoiPage(name));
  }
  ::mkdir((site + "sub").c_str(), 0755);
  for (const auto& [name, bytes] : tree) ts::WriteFile(site + name, bytes);
  for (const auto& [name, bytes] : more) ts::WriteFile(site + name, bytes);
  EXPECT_EQ(::link((site + "Shared.htm").c_str(), (site + "shared-too.htm").c_str()), 0);
  Site made;
  made.original.assign(tree.begin(), tree.end());
  made.original.emplace_back("shared-too.htm", KoiPage("shared"));
  made.original.insert(made.original.end(), more.begin(), more.end());
  // Where each page ends up. The page of two names is taken once, under the
  // name that comes first, which needs no new case.
  made.staying = {{"Index.HTM", "index.htm"},
                  {"a.htm", "a.htm"},
                  {"b.htm", "b.htm"},
                  {"Shared.htm", "Shared.htm"},
                  {"sub/Deep.htm", "sub/deep.htm"},
                  {"ok.htm", "ok.htm"},
                  {"shared-too.htm", "shared-too.htm"}};
  for (const auto& [name, bytes] : more) made.staying.emplace_back(name, name);
  return made;
}

// Each page of the site as a whole run left it.
inline std::vector<Page> PagesAfter(const std::string& site, const Site& made) {
  std::vector<Page> pages;
  for (std::size_t i = 0; i < made.staying.size(); ++i) {
    pages.push_back({made.staying[i].first, made.staying[i].second, made.original[i].second,
                     Read(site + made.staying[i].second)});
  }
  return pages;
}

}  // namespace power_cut_cases
