// The files a walk has reached, by identity, in about 8 bytes each: a set of
// tree nodes would cost eight times that for every page of a large run.
#pragma once

#include <vector>

#include "platform/file_identity.h"

namespace cli {

class IdentitySet {
 public:
  // Adds id; false when it was there already.
  bool Insert(const platform::FileIdentity& id);

 private:
  // The inodes of one device: a sorted run, and the latest ones in a short
  // sorted run of their own, merged into the long one when it fills.
  struct Device {
    unsigned long long device = 0;
    std::vector<unsigned long long> sorted;
    std::vector<unsigned long long> recent;
  };
  static void Merge(Device& device);

  std::vector<Device> devices_;
};

}  // namespace cli
