// The exit statuses, the same in every tool.
#pragma once

namespace program {

/// The job was done; it was not; it was done, but a tape image is damaged.
inline constexpr int kStatusSound = 0;
inline constexpr int kStatusFailed = 1;
inline constexpr int kStatusDamaged = 2;

/// The status of two results together: a failure outweighs damage, damage outweighs soundness.
constexpr int worseStatus(int a, int b) {
  if (a == kStatusFailed || b == kStatusFailed) return kStatusFailed;
  return a == kStatusDamaged || b == kStatusDamaged ? kStatusDamaged : kStatusSound;
}

}  // namespace program
