/*
 * Decides the new path of each file and folder up front, without renaming anything itself. Plan
 * works out one entry alone; the constructor then has KeepClashing compare all entries with the
 * disk and with each other, and those that clash go back to their old path. From then on an entry
 * moves exactly when its to differs from its from, which is the test Links and Empty use.
 */
#include "convert/links/name_plan.h"

#include <algorithm>
#include <map>

#include "convert/links/lower_cased_path.h"
#include "convert/links/utf8_name.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace convert {
namespace {

// The root "/" stays whole, while "site//" becomes "site".
std::string WithoutEndSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

PlannedName Plan(const std::string& listed, bool lowercase) {
  PlannedName plan;
  plan.listed = listed;
  const std::string path = platform::AbsolutePath(listed);
  plan.from = path;
  const Utf8Name utf8 = Utf8NameOf(platform::NamePart(path));
  if (utf8.unsure) plan.kept = NameKept::kUnsure;
  plan.to = platform::FolderPart(path) + utf8.name;
  if (lowercase) {
    CasedPath cased = LowerCaseFileName(plan.to);
    plan.to = std::move(cased.path);
    plan.case_kept = cased.case_kept;
  }
  return plan;
}

// Keeps the name of every plan whose new name something else holds, or that
// another plan would take too.
void KeepClashing(std::vector<PlannedName*>& plans) {
  // Two plans that want one name bring its count to 2, and both keep their old names. A plan
  // turned down below still counts, so the result does not depend on the order of plans.
  std::map<std::string, int> takers;
  for (const PlannedName* plan : plans) {
    if (plan->to != plan->from) ++takers[plan->to];
  }
  for (PlannedName* plan : plans) {
    if (plan->to == plan->from) continue;
    // The disk is read before any rename, so a name that another plan is about to free still
    // counts as taken. So does an existing target whose identity cannot be read.
    const auto held = platform::IdentityOf(plan->to);
    // On a file system that ignores case the new name may be the entry itself.
    const bool taken =
        platform::Exists(plan->to) && (!held || held != platform::IdentityOf(plan->from));
    if (!taken && takers[plan->to] == 1) continue;
    plan->kept = taken ? NameKept::kTaken : NameKept::kShared;
    // The wanted path must be saved before to is reset on the next line.
    plan->wanted = std::move(plan->to);
    plan->to = plan->from;
  }
}

std::size_t Depth(const std::string& path) {
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
}

}  // namespace

NamePlan::NamePlan(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                   bool lowercase) {
  std::vector<PlannedName*> plans;
  for (const std::string& file : files) {
    const std::string path = platform::AbsolutePath(file);
    // A file listed twice gets one plan; a second would count as a rival for the same new name and
    // make both keep the old one.
    if (!platform::IsRegularFile(path) || files_.count(path) != 0) continue;
    plans.push_back(&files_.emplace(path, Plan(file, lowercase)).first->second);
  }
  for (const std::string& folder : folders)
    folders_.push_back(Plan(WithoutEndSlash(folder), false));
  // Pointers into folders_ are taken only once it has stopped growing, since push_back may move
  // its elements. Those into files_ stay valid while the map grows.
  for (PlannedName& folder : folders_) plans.push_back(&folder);
  KeepClashing(plans);
  // Sorting moves the folder plans out from under the pointers in plans, so it has to follow
  // KeepClashing. "/a/b" has depth 2 and comes before "/a" with depth 1.
  std::stable_sort(
      folders_.begin(), folders_.end(),
      [](const PlannedName& a, const PlannedName& b) { return Depth(a.from) > Depth(b.from); });
}

PlannedName NamePlan::OfFile(const std::string& path) const {
  const std::string absolute = platform::AbsolutePath(path);
  const auto found = files_.find(absolute);
  if (found == files_.end()) {
    PlannedName same;
    same.listed = path;
    same.from = same.to = absolute;
    return same;
  }
  return found->second;
}

LinkRewriter NamePlan::Links() const {
  Renames files;
  for (const auto& [from, plan] : files_) {
    if (plan.to != from) files.emplace(from, plan.to);
  }
  Renames folders;
  for (const PlannedName& plan : folders_) {
    if (plan.to != plan.from) folders.emplace(plan.from, plan.to);
  }
  // The keys are absolute paths under the old folder names, so page paths handed to the rewriter
  // must be in that form too.
  return LinkRewriter(files, folders, true);
}

bool NamePlan::Empty() const {
  const auto moves = [](const PlannedName& plan) { return plan.to != plan.from; };
  return std::none_of(folders_.begin(), folders_.end(), moves) &&
         std::none_of(files_.begin(), files_.end(),
                      [&](const auto& entry) { return moves(entry.second); });
}

}  // namespace convert
