#include "tapemake/build.h"

namespace tapemake {

void addWord(RecordBuilder& builder, std::uint16_t address, std::uint16_t word,
             tapecore::OutputFile& output) {
  auto next = static_cast<std::uint16_t>(builder.address + builder.held);
  if (builder.held > 0 && (address != next || builder.held == builder.wordsPerRecord))
    endRecord(builder, output);
  if (builder.held == 0) builder.address = address;
  builder.words[2 * builder.held] = static_cast<std::uint8_t>(word >> 8);
  builder.words[2 * builder.held + 1] = static_cast<std::uint8_t>(word & 0xFF);
  ++builder.held;
}

// The record goes straight into the output's buffer.
void endRecord(RecordBuilder& builder, tapecore::OutputFile& output) {
  if (builder.held == 0) return;
  tapecore::TapeRecord record;
  record.count = static_cast<std::uint8_t>(builder.held);
  record.delimiter = 0;
  record.address = builder.address;
  record.words = tapecore::TapeWords({builder.words, 2 * builder.held});
  record.checksum = tapecore::computeChecksum(record.address, record.words);
  std::uint8_t* room = output.reserve(tapecore::recordLength(builder.held));
  output.commit(tapecore::putRecord(room, record));
  builder.held = 0;
}

}  // namespace tapemake
