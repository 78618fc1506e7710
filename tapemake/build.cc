#include "tapemake/build.h"

namespace tapemake {

// The words so far, in the form a record holds them: two bytes each, high byte first.
static std::size_t wordsSoFar(const RecordBuilder& builder) {
  return builder.words.size() / 2;
}

void addWord(RecordBuilder& builder, std::uint16_t address, std::uint16_t word,
             tapecore::OutputFile& output) {
  std::size_t held = wordsSoFar(builder);
  auto next = static_cast<std::uint16_t>(builder.address + held);
  if (held > 0 && (address != next || held == builder.wordsPerRecord)) endRecord(builder, output);
  if (builder.words.empty()) builder.address = address;
  builder.words.push_back(static_cast<std::uint8_t>(word >> 8));
  builder.words.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

void endRecord(RecordBuilder& builder, tapecore::OutputFile& output) {
  if (builder.words.empty()) return;
  tapecore::TapeRecord record;
  record.count = static_cast<std::uint8_t>(wordsSoFar(builder));
  record.delimiter = 0;
  record.address = builder.address;
  record.words = tapecore::TapeWords(builder.words);
  record.checksum = tapecore::computeChecksum(record.address, record.words);
  builder.bytes.clear();
  tapecore::appendRecordBytes(builder.bytes, record);
  output.write(builder.bytes.data(), builder.bytes.size());
  builder.words.clear();
}

}  // namespace tapemake
