// The record codecs against hand-written golden bytes, and the "*DEL*" mark.
#include "database/records.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/test_util.h"

namespace veldan {
namespace {

using namespace std::string_literals;

// Pins the stored layout of both record types by checking Encode and Decode against bytes put
// together by hand. The 172-byte golden FileRecord is also the starting point for damaged input:
// junk behind a text, length bytes that are too large, and name fields holding whole or torn
// marks, which are decoded first and then judged by IsMoved. Buffers are filled with junk before
// encoding, so a byte that Encode skips shows up.
std::string Zeros(std::size_t count) { return std::string(count, '\0'); }

// A FileRecord written out by hand: each text is a length byte and its full capacity, the
// integers are little-endian.
std::string GoldenFileRecordBytes() {
  std::string bytes;
  bytes += "\x0C"s + "STARLANE.ZIP";                //   0 FileName, all 12 characters used
  // The length byte is a literal of its own because a hex escape takes in all hex digits that
  // follow: joined to the text, "\x06" would swallow "123456".
  bytes += "\x06"s + "123456" + Zeros(6);           //  13 Size
  bytes += "\x08"s + "01-03-95" + Zeros(4);         //  26 Date
  bytes += "\x0B"s + "C:\\PCB\\DIR1" + Zeros(117);  //  39 DirFile
  // 300 is 0x012C, stored low byte first. The s suffix matters for the next field, whose second
  // byte is zero and would otherwise end the string.
  bytes += "\x2C\x01"s;                             // 168 MsgStart 300
  bytes += "\x03\x00"s;                             // 170 MsgCount 3
  return bytes;
}
const std::string kGoldenFileRecord = GoldenFileRecordBytes();

// Compares texts through view(), so bytes past a text's length play no part, and a mismatch is
// reported for the field concerned.
void ExpectSameFields(const FileRecord& actual, const FileRecord& expected) {
  EXPECT_EQ(actual.FileName.view(), expected.FileName.view());
  EXPECT_EQ(actual.Size.view(), expected.Size.view());
  EXPECT_EQ(actual.Date.view(), expected.Date.view());
  EXPECT_EQ(actual.DirFile.view(), expected.DirFile.view());
  EXPECT_EQ(actual.MsgStart, expected.MsgStart);
  EXPECT_EQ(actual.MsgCount, expected.MsgCount);
}

// Decode receives no length, so the string must hold a whole record of 172 bytes.
FileRecord Decoded(const std::string& bytes) {
  FileRecord record;
  Decode(bytes.data(), &record);
  return record;
}

TEST(FileRecordTest, GoldenBytesBothWays) {
  ASSERT_EQ(kGoldenFileRecord.size(), 172u);
  // Both directions are held against the same golden bytes; a round trip alone would miss an error
  // that Encode and Decode share.
  EXPECT_EQ(RecordBytes(SampleFileRecord()), kGoldenFileRecord);
  ExpectSameFields(Decoded(kGoldenFileRecord), SampleFileRecord());
}

TEST(FileRecordTest, EncodeWritesZerosPastEachTextWhateverWasThere) {
  FileRecordBytes bytes;
  bytes.fill('\xAA');
  Encode(SampleFileRecord(), bytes.data());
  EXPECT_EQ(std::string(bytes.data(), bytes.size()), kGoldenFileRecord);
}

TEST(FileRecordTest, IntegersAreSixteenBitSignedLittleEndian) {
  const struct {
    // 1 and 256 would trade places if the byte order were wrong. 4660 is 0x1234, stored as 34 12,
    // and -2 is 0xFFFE, stored as FE FF.
    std::int16_t value;
    std::string bytes;
  } kCases[] = {
      {0, "\x00\x00"s},     {1, "\x01\x00"s},      {256, "\x00\x01"s}, {-1, "\xFF\xFF"s},
      {32767, "\xFF\x7F"s}, {-32768, "\x00\x80"s}, {-2, "\xFE\xFF"s},  {4660, "\x34\x12"s},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    FileRecord record = SampleFileRecord();
    record.MsgStart = c.value;
    record.MsgCount = c.value;
    const std::string bytes = RecordBytes(record);
    EXPECT_EQ(bytes.substr(kMsgStartOffset, 2), c.bytes);
    EXPECT_EQ(bytes.substr(kMsgCountOffset, 2), c.bytes);
    const FileRecord back = Decoded(bytes);
    EXPECT_EQ(back.MsgStart, c.value);
    EXPECT_EQ(back.MsgCount, c.value);
  }
}

TEST(FileRecordTest, JunkPastATextsLengthIsIgnored) {
  const struct {
    std::size_t offset;
    std::size_t length;
    std::size_t capacity;
  } kTexts[] = {{0, 12, 12}, {13, 6, 12}, {26, 8, 12}, {39, 11, 128}};
  std::string bytes = kGoldenFileRecord;
  for (const auto& text : kTexts) {
    // For Size, at offset 13 with 6 of 12 characters used, this fills bytes 20 to 25. FileName
    // uses its full capacity, so its loop does not run.
    for (std::size_t i = text.offset + 1 + text.length; i <= text.offset + text.capacity; ++i) {
      bytes[i] = '\xE5';
    }
  }
  ExpectSameFields(Decoded(bytes), SampleFileRecord());
}

TEST(FileRecordTest, LengthByteAboveTheCapacityReadsAsTheCapacity) {
  // 0xC8 is 200, far above the 12 characters of FileName; taken as it stands, the name would run
  // on into the fields behind it.
  std::string bytes = "\xC8"s + "ABCDEFGHIJKL" +  // FileName, length 200
                      "\x0D"s + "123456789012" +  // Size, length 13: one over
                      "\xFF"s + "XXXXXXXXXXXX" +  // Date, length 255
                      "\xFF"s + std::string(128, 'D') + "\x01\x00\x01\x00"s;
  ASSERT_EQ(bytes.size(), 172u);
  const FileRecord record = Decoded(bytes);
  EXPECT_EQ(record.FileName.view(), "ABCDEFGHIJKL");
  EXPECT_EQ(record.Size.view(), "123456789012");
  EXPECT_EQ(record.Date.view(), "XXXXXXXXXXXX");
  EXPECT_EQ(record.DirFile.view(), std::string(128, 'D'));
  EXPECT_EQ(record.MsgStart, 1);  // the next field is not read into the text
}

// No DOS file name holds a "*": a name that begins with one is a mark, whole or torn after its
// first character, and never reads as a waiting entry.
TEST(FileRecordTest, NameThatBeginsWithAStarIsMoved) {
  const struct {
    const char* name;
    // The star counts only within the stated length: with length 4 the name is "*DEL" and moved,
    // with length 0 it is empty and not moved.
    std::string name_field;  // the 13 bytes of FileName
    bool moved;
  } kCases[] = {
      {"the mark", "\x05*DEL*"s + Zeros(7), true},
      {"the mark followed by junk bytes", "\x05*DEL*"s + "\xFFJUNK\x01\x1A", true},
      {"the mark followed by a name's leftovers", "\x05*DEL*"s + "ANE.ZIP", true},
      {"a longer name starting with the mark", "\x06*DEL*X"s + Zeros(6), true},
      {"the mark in lower case", "\x05*del*"s + Zeros(7), true},
      {"a shorter length", "\x04*DEL*"s + Zeros(7), true},
      {"a mark torn after its star, the old length kept", "\x0C*TARLANE.ZIP"s, true},
      {"a mark torn after three bytes", "\x05*DARLANE.ZIP"s, true},
      {"a lone star", "\x01*"s + Zeros(11), true},
      {"an ordinary name", "\x0C"s + "STARLANE.ZIP", false},
      {"a star later in the name", "\x0C"s + "STAR*ANE.ZIP", false},
      {"an empty name with a star past its length", "\x00*DEL*"s + Zeros(7), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.name_field.size(), 13u);
    // Only the first 13 bytes are exchanged, so the name field alone decides the result.
    const std::string bytes = c.name_field + kGoldenFileRecord.substr(13);
    EXPECT_EQ(IsMoved(Decoded(bytes)), c.moved);
  }
}

TEST(DescriptionRecordTest, GoldenBytesBothWays) {
  // 0x25 is 37, the length of the text; with the length byte and 13 zeros that makes 51 bytes.
  const std::string golden = "\x25"s + "Starlane: trade and fight between the" + Zeros(13);
  ASSERT_EQ(golden.size(), 51u);
  DescriptionRecord record;
  record.Text = "Starlane: trade and fight between the";
  DescriptionRecordBytes bytes;
  bytes.fill('\xAA');
  Encode(record, bytes.data());
  EXPECT_EQ(std::string(bytes.data(), bytes.size()), golden);

  DescriptionRecord back;
  Decode(golden.data(), &back);
  EXPECT_EQ(back.Text.view(), record.Text.view());

  // Junk past the length, and a length byte above the capacity.
  std::string damaged = golden;
  // The text ends at byte 37, so bytes 38 to 50 are the unused part of the record.
  for (std::size_t i = 38; i < 51; ++i) damaged[i] = 'j';
  Decode(damaged.data(), &back);
  EXPECT_EQ(back.Text.view(), record.Text.view());
  damaged[0] = '\xFF';
  Decode(damaged.data(), &back);
  // Length 255 is cut to the capacity of 50, so the junk written above now belongs to the text.
  EXPECT_EQ(back.Text.view(), damaged.substr(1, 50));
}

}  // namespace
}  // namespace veldan
