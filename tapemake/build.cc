#include "tapemake/build.h"

namespace tapemake {

// The record goes straight into the output's buffer, with the checksum summed as its words came.
void endRecord(RecordBuilder& builder, tapecore::OutputFile& output) {
  if (builder.held == 0) return;
  tapecore::TapeRecord record;
  record.count = static_cast<std::uint8_t>(builder.held);
  record.delimiter = 0;
  record.address = builder.address;
  record.words = tapecore::TapeWords({builder.words, 2 * builder.held});
  record.checksum = builder.checksum;
  std::uint8_t* room = output.reserve(tapecore::recordLength(builder.held));
  output.commit(tapecore::putRecord(room, record));
  builder.held = 0;
  builder.next = RecordBuilder::kNoWord;
}

void beginRecord(RecordBuilder& builder, std::uint16_t address, tapecore::OutputFile& output) {
  endRecord(builder, output);
  builder.address = address;
  builder.checksum = address;
}

}  // namespace tapemake
