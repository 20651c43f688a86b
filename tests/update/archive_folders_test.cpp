/*
 * Checks platform::MakeFolders, called with a backslash path and the matching folder under the
 * fixture's card. It must create only the missing levels and succeed when they already exist. It
 * must create nothing, and fail, when the card root or drive is gone or a file stands where a
 * folder is needed.
 */
#include <gtest/gtest.h>

#include "archive_test_fixture.h"
#include "platform/path_forms.h"
#include "update/archive_util.h"

namespace update_test {
namespace {

class MakeFoldersTest : public CardFixture {};

TEST_F(MakeFoldersTest, MakesTheMissingLevelsBelowThePresentRoot) {
  EXPECT_TRUE(platform::MakeFolders(W("Scan\\EPB\\a\\b"), Card("Scan/EPB/a/b")));
  EXPECT_TRUE(QFileInfo(Card("Scan/EPB/a/b")).isDir());
  // Already there, and the root itself.
  EXPECT_TRUE(platform::MakeFolders(W("Scan\\EPB\\a\\b"), Card("Scan/EPB/a/b")));
  // An empty path names the card root itself, which succeeds while the root exists.
  EXPECT_TRUE(platform::MakeFolders(W(""), Card()));
}

TEST_F(MakeFoldersTest, NothingIsMadeWhereATakenAwayCardWas) {
  ASSERT_TRUE(QDir().rename(Card(), Card() + ".away"));
  EXPECT_FALSE(platform::MakeFolders(W("Scan\\EPB"), Card("Scan/EPB")));
  EXPECT_FALSE(platform::MakeFolders(W(""), Card()));
  // The failed calls did not make the renamed root again.
  EXPECT_FALSE(Exists(Card()));
  // A drive letter that is not mapped at all.
  EXPECT_FALSE(platform::MakeFolders("Q:\\Scan", Outside("q/Scan")));
  EXPECT_FALSE(Exists(Outside("q")));
}

TEST_F(MakeFoldersTest, AFileInTheWayFails) {
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/EPB"), "a file"));
  EXPECT_FALSE(platform::MakeFolders(W("Scan\\EPB\\sub"), Card("Scan/EPB/sub")));
  // The blocking file is left in place, not replaced by a folder.
  EXPECT_TRUE(IsFile(Card("Scan/EPB")));
}

}  // namespace
}  // namespace update_test
