/*
 * Splits lists on a single separator character by calling Next until it returns false, and checks
 * that empty items vanish wherever they stand while blanks around an item survive.
 */
#include "path/list_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrit {
namespace {

std::vector<std::string> Split(std::string_view text, char separator = ';') {
  ListSplitter splitter(text, separator);
  std::vector<std::string> items;
  // Next only lends a view, so each item is copied into a string.
  std::string_view item;
  while (splitter.Next(item)) items.emplace_back(item);
  return items;
}

TEST(ListSplitter, DropsEmptyItemsAndKeepsBlanks) {
  using V = std::vector<std::string>;
  EXPECT_EQ((V{"*.exe", "*.dll"}), Split("*.exe;*.dll"));
  EXPECT_EQ((V{"*.exe", "*.dll"}), Split(";*.exe;;*.dll;"));
  EXPECT_EQ((V{" a ", "b"}), Split(" a ;b"));
  EXPECT_EQ(V{}, Split(""));
  EXPECT_EQ(V{}, Split(";;;"));
  EXPECT_EQ((V{"/usr/bin", "/bin"}), Split("/usr/bin::/bin:", ':'));
}

}  // namespace
}  // namespace ferrit
