/*
 * Rebuilds on the real disk what a power cut would leave of some folder trees. The trees are read
 * first, as they stand before the logged events; a cut replays the first events in memory and
 * writes the result over the trees. Each inode keeps two states, what a running program sees and
 * what finished flushes made durable. Events change the first, and the end of a flush copies it,
 * as it was when the flush began, into the second.
 */
#include "tests/support/power_cut.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {
namespace {

// "612e68" becomes "a.h" and "-" the empty text. The digits must come in pairs; stoi throws on
// text that is not hex.
std::string FromHex(const std::string& hex) {
  if (hex == "-") return {};
  std::string bytes(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  return bytes;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace

// Each root must end in "/", as names are joined to it directly. A root that does not exist is
// left out here and so untouched by WriteCut.
DiskRecording::DiskRecording(std::vector<std::string> roots) {
  // Each tree as it stands, walked by lstat: links are kept as links.
  std::vector<std::string> folders;
  for (const std::string& root : roots) {
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0) continue;
    roots_.emplace_back(root, st.st_ino);
    folders.push_back(root);
  }
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    struct stat st {};
    ::lstat(folder.c_str(), &st);
    // node is held while the loop adds children to start_, so start_ must be a container whose
    // references survive insertion.
    Node& node = start_[st.st_ino];
    node.kind = 'd';
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = folder + name;
      struct stat child {};
      if (::lstat(path.c_str(), &child) != 0) continue;
      node.names[name] = child.st_ino;
      Node& inner = start_[child.st_ino];
      if (S_ISDIR(child.st_mode)) {
        folders.push_back(path + "/");
      } else if (S_ISLNK(child.st_mode)) {
        inner.kind = 'l';
        inner.bytes = std::filesystem::read_symlink(path).string();
      } else {
        inner.bytes = ReadAll(path);
      }
      inner.durable = inner.bytes;
    }
    ::closedir(dir);
    node.kept = node.names;
  }
}

// Turns each line into an event, with FB, FE, AB and AE becoming B, E, A and Z. An unknown tag or
// a missing field gives false, with the events before it kept.
bool DiskRecording::Load(const std::string& log_path) {
  std::ifstream in(log_path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string op;
    fields >> op;
    Event event;
    std::string hex;
    if (op == "C") {
      event.op = 'C';
      fields >> event.ino;
    } else if (op == "W") {
      event.op = 'W';
      fields >> event.ino >> event.number >> hex;
      event.bytes = FromHex(hex);
    } else if (op == "T") {
      event.op = 'T';
      fields >> event.ino >> event.number;
    } else if (op == "FB") {
      event.op = 'B';
      fields >> event.ino >> event.number;
    } else if (op == "FE") {
      event.op = 'E';
      fields >> event.number;
    } else if (op == "AB") {
      event.op = 'A';
      fields >> event.number;
    } else if (op == "AE") {
      event.op = 'Z';
      fields >> event.number;
    } else if (op == "N") {
      event.op = 'N';
      fields >> event.dir >> hex >> event.ino >> event.kind;
      event.name = FromHex(hex);
    } else if (op == "R") {
      // The old folder goes into number and the old name into bytes; dir and name hold the new
      // place.
      event.op = 'R';
      std::string to;
      fields >> event.number >> hex >> event.dir >> to >> event.ino >> event.kind;
      event.bytes = FromHex(hex);  // the name it had
      event.name = FromHex(to);
    } else if (op == "X") {
      event.op = 'X';
      fields >> event.dir >> hex;
      event.name = FromHex(hex);
    } else {
      return false;
    }
    if (!fields) return false;
    event.at = events_.size() + 1;
    events_.push_back(std::move(event));
  }
  return true;
}

bool DiskRecording::IsFlush(std::size_t i) const {
  return events_[i].op == 'E' || events_[i].op == 'Z';
}

void DiskRecording::KeepMoves(Replay& replay) {
  // A rename is one change of the file system's metadata, never half
  // made: once a flush of either folder makes it durable, both folders hold
  // it, as a journaling file system commits it. Laid again over a folder whose
  // durable view is older, in the order they came.
  for (const auto& [at, move] : replay.durable_moves) {
    // Say a file moves from folder 10 to 20 at event 5, and 20 is flushed from event 7. Folder 10,
    // last flushed before 5, loses the old name here, so the file does not stand in both. A folder
    // flushed from after 5 is left as its own flush had it.
    Node& from = replay.nodes[static_cast<unsigned long long>(move->number)];
    if (from.flushed_from < at) {
      const auto old_name = from.kept.find(move->bytes);
      if (old_name != from.kept.end() && old_name->second == move->ino) from.kept.erase(old_name);
    }
    Node& to = replay.nodes[move->dir];
    if (to.flushed_from < at) to.kept[move->name] = move->ino;
  }
}

void DiskRecording::Apply(const Event& event, Replay& replay) const {
  Nodes& nodes = replay.nodes;
  auto& begun = replay.begun;
  switch (event.op) {
    case 'C':
      nodes[event.ino].bytes.clear();
      break;
    case 'W': {
      std::string& bytes = nodes[event.ino].bytes;
      // A write beyond the end fills the gap with zeros: 3 bytes at 10 in a file of 4 make it 13
      // long, with 4 to 9 zero.
      const auto end = static_cast<std::size_t>(event.number) + event.bytes.size();
      if (bytes.size() < end) bytes.resize(end, '\0');
      bytes.replace(static_cast<std::size_t>(event.number), event.bytes.size(), event.bytes);
      break;
    }
    case 'T':
      nodes[event.ino].bytes.resize(static_cast<std::size_t>(event.number), '\0');
      break;
    case 'B':
      // What the flush covers is what stood when it began.
      begun[event.number].emplace_back(event.ino, nodes[event.ino]);
      // The copy is marked with the place where the flush began, which is how case E orders
      // overlapping flushes.
      begun[event.number].back().second.flushed_from = event.at;
      break;
    case 'A':
      for (const auto& [ino, node] : nodes) {
        begun[event.number].emplace_back(ino, node);
        begun[event.number].back().second.flushed_from = event.at;
      }
      break;
    case 'E':
    case 'Z': {
      for (const auto& [ino, then] : begun[event.number]) {
        Node& node = nodes[ino];
        // A flush that began before one already ended brings back nothing
        // that one made durable: what is on disk stays there.
        if (then.flushed_from < node.flushed_from) continue;
        node.durable = then.bytes;
        node.kept = then.names;
        node.flushed_from = then.flushed_from;
        for (const Event* move : replay.moves) {
          if (move->at < then.flushed_from &&
              (move->dir == ino || static_cast<unsigned long long>(move->number) == ino)) {
            replay.durable_moves.emplace(move->at, move);
          }
        }
      }
      begun.erase(event.number);
      KeepMoves(replay);
      break;
    }
    case 'N': {
      nodes[event.dir].kind = 'd';
      nodes[event.dir].names[event.name] = event.ino;
      Node& node = nodes[event.ino];
      node.kind = event.kind;
      break;
    }
    case 'X':
      nodes[event.dir].names.erase(event.name);
      break;
    case 'R': {
      // Both folders change at once, as a rename does.
      nodes[static_cast<unsigned long long>(event.number)].names.erase(event.bytes);
      nodes[event.dir].kind = 'd';
      nodes[event.dir].names[event.name] = event.ino;
      nodes[event.ino].kind = event.kind;
      // A move inside one folder is whole in that folder's own copy; only one between two folders
      // needs KeepMoves. The pointer is into events_, which must not grow during a replay.
      if (static_cast<unsigned long long>(event.number) != event.dir)
        replay.moves.push_back(&event);
      break;
    }
  }
}

void DiskRecording::Build(const Nodes& nodes, unsigned long long folder, const std::string& path,
                          const CutView& view,
                          std::map<unsigned long long, std::string>& made) const {
  const auto found = nodes.find(folder);
  if (found == nodes.end()) return;
  // names_kept lets every name change survive the cut; otherwise only durable ones do. File bytes
  // are chosen apart, below.
  const auto& names = view.names_kept ? found->second.names : found->second.kept;
  for (const auto& [name, ino] : names) {
    const std::string child = path + name;
    const auto node = nodes.find(ino);
    if (node == nodes.end()) continue;
    if (node->second.kind == 'd') {
      if (made.count(ino) != 0) continue;  // a folder reached twice (a cut rename)
      made[ino] = child;
      ::mkdir(child.c_str(), 0700);
      Build(nodes, ino, child + "/", view, made);
    } else if (node->second.kind == 'l') {
      [[maybe_unused]] const int ignored = ::symlink(node->second.bytes.c_str(), child.c_str());
    } else if (const auto first = made.find(ino); first != made.end()) {
      // made holds the first path written for each inode, so a second name becomes a hard link to
      // it and not a copy.
      [[maybe_unused]] const int ignored = ::link(first->second.c_str(), child.c_str());
    } else {
      std::string bytes = node->second.durable;
      // The file has its full length but zeros where nothing was flushed: 4 durable bytes of 10
      // are followed by 6 zeros.
      if (view.zero_filled && bytes.size() < node->second.bytes.size()) {
        bytes.resize(node->second.bytes.size(), '\0');
      }
      WriteAll(child, bytes);
      ::chmod(child.c_str(), 0644);
      made[ino] = child;
    }
  }
}

// Deletes the roots and writes them anew from the first cut events: 0 gives the starting trees,
// and a cut beyond the log replays all of it.
void DiskRecording::WriteCut(std::size_t cut, const CutView& view) const {
  Replay replay{start_, {}, {}, {}};
  for (std::size_t i = 0; i < cut && i < events_.size(); ++i) Apply(events_[i], replay);
  const Nodes& nodes = replay.nodes;
  std::map<unsigned long long, std::string> made;
  for (const auto& [root, ino] : roots_) {
    std::filesystem::remove_all(root);
    ::mkdir(root.c_str(), 0700);
    made[ino] = root;
  }
  for (const auto& [root, ino] : roots_) Build(nodes, ino, root, view, made);
}

}  // namespace testing_support
