#include "cli/identity_set.h"

#include <algorithm>
#include <cstddef>

namespace cli {
namespace {

// Long enough that merges are rare, short enough that an insert moves little.
constexpr std::size_t kRecent = 1024;

}  // namespace

bool IdentitySet::Insert(const platform::FileIdentity& id) {
  auto device = std::find_if(devices_.begin(), devices_.end(),
                             [&](const Device& d) { return d.device == id.device; });
  if (device == devices_.end()) {
    devices_.push_back({id.device, {}, {}});
    device = std::prev(devices_.end());
  }
  if (std::binary_search(device->sorted.begin(), device->sorted.end(), id.inode)) return false;
  const auto at = std::lower_bound(device->recent.begin(), device->recent.end(), id.inode);
  if (at != device->recent.end() && *at == id.inode) return false;
  device->recent.insert(at, id.inode);
  if (device->recent.size() >= kRecent) Merge(*device);
  return true;
}

// Merges from the back, within the long run grown by the short one.
void IdentitySet::Merge(Device& device) {
  std::vector<unsigned long long>& sorted = device.sorted;
  const std::vector<unsigned long long>& recent = device.recent;
  std::size_t i = sorted.size();
  std::size_t j = recent.size();
  sorted.resize(i + j);
  std::size_t k = sorted.size();
  while (j > 0) {
    sorted[--k] = i > 0 && sorted[i - 1] > recent[j - 1] ? sorted[--i] : recent[--j];
  }
  device.recent.clear();
}

}  // namespace cli
