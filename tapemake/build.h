// Records built from the words of the text: words at addresses that follow one another (modulo
// 65536) go into one record, up to a number of words; a break in the addresses, or a full
// record, begins the next. Each record gets its checksum and a delimiter of 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tapecore/buffered_file.h"
#include "tapecore/limits.h"
#include "tapecore/record.h"

namespace tapemake {

/// Words in a record unless asked otherwise: the most tapeshow shows.
inline constexpr std::size_t kDefaultWords = tapecore::kMaxShownCount;

/// The record being built.
struct RecordBuilder {
  /// What `next` holds while no word can join the record so far, as none is begun or it is
  /// full: above every address, so that one comparison tells.
  static constexpr std::uint32_t kNoWord = 0x10000;
  std::size_t wordsPerRecord = kDefaultWords;  ///< 1 to tapecore::kMaxWords
  std::uint32_t next = kNoWord;                ///< the address at which a word joins the record
  std::uint16_t address = 0;                   ///< where the record so far begins
  std::uint16_t checksum = 0;                  ///< its address and words so far, summed
  std::size_t held = 0;                        ///< its words so far; none between records
  std::uint8_t words[2 * tapecore::kMaxWords] = {};  ///< their bytes as they are written
};

/// Writes the record so far, if it holds any word.
void endRecord(RecordBuilder& builder, tapecore::OutputFile& output);

/// Writes the record so far and begins one at `address`.
void beginRecord(RecordBuilder& builder, std::uint16_t address, tapecore::OutputFile& output);

/// Adds a word at `address`, writing the record so far first when the word cannot join it.
/// Inline, as it runs once for every line of a text.
inline void addWord(RecordBuilder& builder, std::uint16_t address, std::uint16_t word,
                    tapecore::OutputFile& output) {
  if (address != builder.next) beginRecord(builder, address, output);
  builder.words[2 * builder.held] = static_cast<std::uint8_t>(word >> 8);
  builder.words[2 * builder.held + 1] = static_cast<std::uint8_t>(word & 0xFF);
  builder.checksum = tapecore::addToChecksum(builder.checksum, word);
  ++builder.held;
  builder.next = builder.held == builder.wordsPerRecord ? RecordBuilder::kNoWord
                                                        : static_cast<std::uint16_t>(address + 1);
}

}  // namespace tapemake
