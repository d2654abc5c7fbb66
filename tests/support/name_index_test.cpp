#include "support/name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldan {
namespace {

// Every length across the index's eight-byte steps, letters in each place, and the characters
// right beside the letter range, which no case folding may touch.
TEST(NameIndexTest, FindsANameInAnyCaseAndOnlyWhereLettersDiffer) {
  const std::string alphabet = "aZ@[`{09.~_-";
  for (std::size_t length = 1; length <= 24; ++length) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name += alphabet[(i * 7 + length) % alphabet.size()];
    std::string flipped = name;  // every letter in the other case
    for (char& c : flipped) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        c = static_cast<char>(c ^ 0x20);
    }
    SCOPED_TRACE(name);
    NameIndex index;
    index.Add(name);
    EXPECT_EQ(index.FirstMatch(name), name);
    EXPECT_EQ(index.FirstMatch(flipped), name);
    // '@' and '`', '[' and '{', and bytes above 127 differ from each other by the case bit too.
    for (std::size_t i = 0; i < length; ++i) {
      const char c = name[i];
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        continue;
      std::string other = name;
      other[i] = static_cast<char>(c ^ 0x20);
      EXPECT_EQ(index.FirstMatch(other), "") << "at " << i;
    }
    std::string high = name;
    high[length - 1] = static_cast<char>(0xC1);
    std::string high_other = name;
    high_other[length - 1] = static_cast<char>(0xE1);
    index.Add(high);
    EXPECT_EQ(index.FirstMatch(high_other), "");
    EXPECT_EQ(index.FirstMatch(high), high);
  }
}

TEST(NameIndexTest, AnswersTheFirstInSortedOrderAndForgetsRemovedNames) {
  NameIndex index;
  std::string names;
  const std::vector<std::string> held = {"readme.txt", "README.TXT", "ReadMe.Txt", "other"};
  for (const std::string& name : held) names += name + '\0';
  index.Assign(names, held.size());
  EXPECT_EQ(index.FirstMatch("readme.TXT"), "README.TXT");
  index.Remove("README.TXT");
  EXPECT_EQ(index.FirstMatch("readme.TXT"), "ReadMe.Txt");
  index.Add("README.TXT");
  EXPECT_EQ(index.FirstMatch("readme.txt"), "README.TXT");
  EXPECT_EQ(index.FirstMatch("OTHER"), "other");
  EXPECT_EQ(index.FirstMatch("missing"), "");
}

// A read of a large directory: every name found, in another case, once the table is full size.
TEST(NameIndexTest, FindsEveryNameOfALargeDirectory) {
  std::string names;
  const int count = 5000;
  for (int i = 0; i < count; ++i) names += "file" + std::to_string(i) + ".dat" + '\0';
  NameIndex index;
  index.Assign(names, count);
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(index.FirstMatch("FILE" + std::to_string(i) + ".DAT"),
              "file" + std::to_string(i) + ".dat");
  }
  EXPECT_EQ(index.FirstMatch("FILE5000.DAT"), "");
}

}  // namespace
}  // namespace veldan
