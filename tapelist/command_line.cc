#include "tapelist/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/failure.h"
#include "console/program.h"
#include "tapelist/pass.h"

namespace tapelist {
namespace {

using console::kStatusDamaged;
using console::kStatusFailed;
using console::kStatusSound;

constexpr std::string_view kUsage =
    "Usage: tapelist\n"
    "       tapelist IMAGE LISTING\n"
    "       tapelist --check IMAGE...\n";

constexpr std::string_view kHelp =
    "Write an octal listing of a tape image and verify its checksums.\n"
    "Without arguments, ask for the tape image and the listing in a dialogue.\n"
    "\n"
    "  IMAGE LISTING   list IMAGE into LISTING (- for standard output)\n"
    "      --check     verify every IMAGE and write no listing\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and exit\n"
    "\n"
    "Checksum errors and tape images that end too soon are reported on standard error.\n"
    "Exit status: 0 every tape image is sound, 2 one is damaged, 1 a failure.\n";

struct Options {
  bool check = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> operands;
};

// Parses the options; on a usage error returns the message, otherwise an empty string.
std::string parse(int argc, char** argv, Options& options) {
  static const option kLong[] = {{"check", no_argument, nullptr, 'c'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, ":hV", kLong, nullptr)) != -1;) {
    if (option == 'c')
      options.check = true;
    else if (option == 'h')
      options.help = true;
    else if (option == 'V')
      options.version = true;
    else
      return "unknown option '" + std::string(argv[optind - 1]) + "'";
  }
  options.operands.assign(argv + optind, argv + argc);
  if (options.help || options.version) return "";
  if (options.check && options.operands.empty()) return "--check needs a tape image";
  if (!options.check && options.operands.size() != 2)
    return "a tape image and a listing are needed, or --check";
  return "";
}

int statusOf(const PassFailure& failure, const ListState& state) {
  if (failure) return kStatusFailed;
  return state.showedMessage ? kStatusDamaged : kStatusSound;
}

// One tape image, with every failure named on standard error.
int listOne(ListState& state, const std::string& tapeName, const std::string& listingName) {
  PassFailure failure = listTape(state, tapeName, listingName);
  if (failure) {
    reportFailure(failure);
    if (auto closing = closeAfterFailure(state))
      console::reportOnStandardError("tapelist", listingName, closing.message());
  }
  return statusOf(failure, state);
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  Options options;
  if (std::string why = parse(argc, argv, options); !why.empty())
    return console::usageError("tapelist", why, kUsage);
  if (options.help) {
    console::writeAll(STDOUT_FILENO, std::string(kUsage) + std::string(kHelp));
    return kStatusSound;
  }
  if (options.version) {
    console::writeAll(STDOUT_FILENO, "tapelist " TAPETOOLS_VERSION "\n");
    return kStatusSound;
  }
  ListState state;
  state.mode = options.check ? PassMode::check : PassMode::listing;
  if (!options.check) return listOne(state, options.operands[0], options.operands[1]);
  int status = kStatusSound;
  for (const std::string& tapeName : options.operands)
    status = console::worseStatus(status, listOne(state, tapeName, ""));
  return status;
}

}  // namespace tapelist
