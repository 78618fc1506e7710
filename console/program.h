// What the programs share outside their dialogues: the exit statuses of all three, and how the
// two dialogue programs start and answer a wrong command line.
#pragma once

#include <string_view>
#include <system_error>

namespace console {

/// Exit statuses, the same in every tool: the job was done, it was not, or it was done but a
/// tape image is damaged.
inline constexpr int kStatusSound = 0;
inline constexpr int kStatusFailed = 1;
inline constexpr int kStatusDamaged = 2;

/// The status of two results together: a failure outweighs damage, damage outweighs soundness.
constexpr int worseStatus(int a, int b) {
  if (a == kStatusFailed || b == kStatusFailed) return kStatusFailed;
  return a == kStatusDamaged || b == kStatusDamaged ? kStatusDamaged : kStatusSound;
}

/// What a program that writes files does first: descriptors 0, 1 and 2 are made sure to be open;
/// SIGPIPE and SIGXFSZ are ignored, so that a reader gone away and a file size limit come back
/// as failed writes; the ending signals restore the terminal and remove unfinished outputs.
/// Fails only when /dev/null cannot be opened in place of a closed descriptor.
std::error_code prepareProgram();

/// A usage error: "program: why", then `usage` and a hint at --help on standard error. Returns
/// kStatusFailed.
int usageError(std::string_view program, std::string_view why, std::string_view usage);

}  // namespace console
