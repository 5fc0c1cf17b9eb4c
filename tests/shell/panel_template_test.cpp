// Dialog 101 as data: every control reachable by a unique id, every item inside the dialog,
// and the three radio groups as the panel reads them.
#include <set>

#include "shell_fixture.h"

namespace {

TEST(PanelTemplateTest, ItemsHaveUniqueIdsAndLieInsideTheDialog) {
  const DialogTemplate& panel = panelTemplate();
  ASSERT_EQ(panel.itemCount, 49);
  std::set<int> ids;
  for (int i = 0; i < panel.itemCount; ++i) {
    const DialogItem& item = panel.items[i];
    if (item.id >= 0) {
      EXPECT_TRUE(ids.insert(item.id).second) << "id " << item.id << " twice";
    }
    EXPECT_GE(item.left, 0) << i;
    EXPECT_GE(item.top, 0) << i;
    EXPECT_LE(item.left + item.width, panel.width) << i;
    EXPECT_LE(item.top + item.height, panel.height) << i;
  }
  for (int id = kVerticalBar; id <= kResultName; ++id) EXPECT_EQ(ids.count(id), 1u) << id;
}

TEST(PanelTemplateTest, RadioButtonsFormTheThreeGroups) {
  resetShell();
  headless::setDisplayBitsPerPixel(32);
  ASSERT_EQ(createMainWindow(), WindowStart::Shown);
  const std::vector<std::vector<int>> groups = {
      {kSizeLarge, kSizeNormal, kSizeSmall}, {kTypeLandscape, kTypePortrait}, {kProcessFast, kProcessAccurate}};
  for (const auto& group : groups) {
    for (int chosen : group) {
      headless::postClick(chosen);
      deliverAll();
      for (int id : group) EXPECT_EQ(headless::checked(id), id == chosen) << chosen << " " << id;
    }
  }
  // Choosing within one group leaves the others alone.
  EXPECT_TRUE(headless::checked(kSizeSmall));
  EXPECT_TRUE(headless::checked(kTypePortrait));
  EXPECT_TRUE(headless::checked(kProcessAccurate));
  resetShell();
}

}  // namespace
