#include "tapesum.h"

#include <tapecore/byte_reader.h>
#include <tapecore/record.h>

#include <cstdint>
#include <vector>

std::string firstRecordSummary(const std::string& path) {
  tapecore::TapeByteReader reader;
  if (reader.open(path)) return "cannot open";
  std::uint8_t count = 0;
  while (count == 0 && !reader.atEnd())
    if (reader.nextByte(count)) return "cannot read";
  if (count == 0) return "no record";
  std::vector<std::uint8_t> fields(tapecore::recordLength(count) - 1);
  for (std::uint8_t& byte : fields)
    if (reader.nextByte(byte)) return "cannot read";
  // The fields after the count: delimiter, address, the words, checksum.
  std::vector<std::uint16_t> words;
  for (std::size_t i = 3; i + 2 < fields.size(); i += 2)
    words.push_back(tapecore::makeWord(fields[i], fields[i + 1]));
  std::uint16_t address = tapecore::makeWord(fields[1], fields[2]);
  std::uint16_t stored = tapecore::makeWord(fields[fields.size() - 2], fields.back());
  bool sound = stored == tapecore::computeChecksum(address, words);
  return tapecore::formatOctal6(count) + " " + tapecore::formatOctal6(address) + " " +
         tapecore::formatOctal6(stored) + (sound ? " sound" : " wrong checksum");
}
