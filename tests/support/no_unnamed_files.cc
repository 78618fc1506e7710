/*
 * Installs a seccomp filter that looks at the flags of openat alone and lets every other system
 * call through.
 */
#include "tests/support/no_unnamed_files.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace testing_support {

bool refuseUnnamedFiles() {
  // The flags are openat's third argument; its low 32 bits lie first only on a little-endian
  // machine.
  constexpr std::uint32_t kFlagsLow =
      offsetof(seccomp_data, args[2]) + (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 4);
  // __O_TMPFILE is used without O_DIRECTORY because BPF_JSET matches on any common bit, so plain
  // directory opens would fail too.
  constexpr std::uint32_t kTmpfileBit = __O_TMPFILE & ~O_DIRECTORY;
  // Jump offsets count the instructions skipped: 3 and 1 both land on the final ALLOW.
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsLow),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  // Without no_new_privs set first, an unprivileged process may not install a filter.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace testing_support
