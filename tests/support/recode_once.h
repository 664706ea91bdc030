// Runs of the batch engine over a few paths, for tests of one file's work.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "convert/batch_runner.h"

namespace testing_support {

// The reports of a run over paths, in list order.
inline std::vector<convert::FileReport> RecodeAll(const std::vector<std::string>& paths,
                                                  const convert::RunOptions& settings,
                                                  int jobs = 1) {
  std::vector<convert::FileReport> reports;
  convert::RecodeFiles(
      paths, settings, jobs, {},
      [&](std::size_t, const convert::FileReport& report) { reports.push_back(report); });
  EXPECT_EQ(reports.size(), paths.size());
  return reports;
}

// The result of a run over one file; a failure is thrown as its message.
inline convert::RecodeResult RecodeFile(const std::string& path,
                                        const convert::RunOptions& settings) {
  const convert::FileReport report = RecodeAll({path}, settings).at(0);
  if (report.failed) throw std::runtime_error(report.error);
  return report.result;
}

}  // namespace testing_support
