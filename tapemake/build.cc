#include "tapemake/build.h"

namespace tapemake {

void addWord(RecordBuilder& builder, std::uint16_t address, std::uint16_t word,
             tapecore::OutputFile& output) {
  tapecore::TapeRecord& record = builder.record;
  auto next = static_cast<std::uint16_t>(record.address + record.words.size());
  if (!record.words.empty() && (address != next || record.words.size() == builder.wordsPerRecord))
    endRecord(builder, output);
  if (record.words.empty()) record.address = address;
  record.words.push_back(word);
}

void endRecord(RecordBuilder& builder, tapecore::OutputFile& output) {
  tapecore::TapeRecord& record = builder.record;
  if (record.words.empty()) return;
  record.count = static_cast<std::uint8_t>(record.words.size());
  record.delimiter = 0;
  record.checksum = tapecore::computeChecksum(record.address, record.words);
  builder.bytes.clear();
  tapecore::appendRecordBytes(builder.bytes, record);
  output.write(builder.bytes.data(), builder.bytes.size());
  record.words.clear();
}

}  // namespace tapemake
