#include "tapecore/record.h"

namespace tapecore {

std::uint16_t computeChecksum(std::uint16_t address, std::span<const std::uint16_t> words) {
  std::uint16_t sum = address;
  for (std::uint16_t word : words)
    sum = addToChecksum(sum, word);
  return sum;
}

std::string formatOctal6(std::uint32_t value) {
  std::string text(6, '0');
  putOctal6(text.data(), value);
  return text;
}

static void appendWord(std::vector<std::uint8_t>& out, std::uint16_t word) {
  out.push_back(static_cast<std::uint8_t>(word >> 8));
  out.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

void appendRecordBytes(std::vector<std::uint8_t>& out, const TapeRecord& record) {
  out.push_back(record.count);
  out.push_back(record.delimiter);
  appendWord(out, record.address);
  for (std::uint16_t word : record.words)
    appendWord(out, word);
  appendWord(out, record.checksum);
}

}  // namespace tapecore
