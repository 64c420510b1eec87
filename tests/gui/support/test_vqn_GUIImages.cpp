/*
 * Checks that image indexes and icon names lead to icons that really draw, by counting opaque
 * pixels instead of trusting that an icon object exists. It also checks the fallback to the
 * program's own icons, and that the theme is searched late, using a temporary theme built on disk.
 */
#include "FormFakes.h"

#include "gui/support/vqn_GUIImages.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(GUIImagesTest, EveryImageIndexNamesAnIconThatDraws) {
  for (int index = 0; index <= 14; ++index) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(WindowImageName(index).isEmpty());
    EXPECT_GT(OpaquePixels(WindowImage(index)), 20);
  }
  // The valid control indexes have gaps, so they are listed one by one; 20 and 61 fall into gaps
  // and must give null icons below.
  const int controls[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 25, 26, 27, 28, 29, 30, 31, 32, 58, 59, 60, 62, 63, 64};
  for (int index : controls) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(ControlImageName(index).isEmpty());
    EXPECT_GT(OpaquePixels(ControlImage(index)), 20);
  }
  // Freedesktop names, as any icon theme knows them.
  EXPECT_EQ(ControlImageName(ControlImages::Copy), QStringLiteral("edit-copy"));
  EXPECT_EQ(ControlImageName(ControlImages::Paste), QStringLiteral("edit-paste"));
  EXPECT_EQ(WindowImageName(7), QStringLiteral("preferences-system"));
  for (int unknown : {-1, 15, 1000})
    EXPECT_TRUE(WindowImage(unknown).isNull()) << unknown;
  for (int unknown : {-1, 20, 61, 1000})
    EXPECT_TRUE(ControlImage(unknown).isNull()) << unknown;
}

TEST(GUIImagesTest, NamesTheThemeLacksGetOurOwnIcons) {
  for (const char* name : {"dialog-ok", "dialog-cancel", "system-run", "insert-link"}) {
    SCOPED_TRACE(name);
    const QIcon own = OwnImage(QLatin1String(name));
    EXPECT_GT(OpaquePixels(own), 10);
    // A 16 x 16 icon has 256 pixels, so a count of 256 would mean a solid block.
    EXPECT_LT(OpaquePixels(own), 16 * 16) << "a picture, not a filled square";
    EXPECT_GT(OpaquePixels(ThemeImage(QLatin1String(name))), 10);
  }
  EXPECT_TRUE(OwnImage(QStringLiteral("edit-copy")).isNull());
  EXPECT_TRUE(ThemeImage(QStringLiteral("no-such-icon-anywhere")).isNull());
}

// The theme is searched when an image is first drawn, not when a window makes its buttons: an
// icon file put into the theme in between is found.
TEST(GUIImagesTest, TheThemeIsSearchedWhenAnImageIsFirstDrawn) {
  // This must come before the theme name is read below, so that the saved name is the one the
  // program chose.
  ThemeImage(QStringLiteral("edit-copy")); // the program's theme chosen
  const QStringList paths = QIcon::themeSearchPaths();
  const QString theme = QIcon::themeName();
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("LaterTheme/16x16/actions"));
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile index(dir.filePath(QStringLiteral("LaterTheme/index.theme")));
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  // Qt finds icons only in the directories that a theme's index file lists, so the file is
  // complete before the theme is switched.
  index.write("[Icon Theme]\nName=LaterTheme\nDirectories=16x16/actions\n\n"
              "[16x16/actions]\nSize=16\nType=Fixed\n");
  index.close();
  QIcon::setThemeSearchPaths({dir.path()});
  QIcon::setThemeName(QStringLiteral("LaterTheme"));

  const QIcon made = ThemeImage(QStringLiteral("pemla-later-image"));
  // A name we draw ourselves is never null: asking (as a button does while laid out) searches
  // nothing yet.
  const QIcon own = ThemeImage(QStringLiteral("dialog-ok"));
  EXPECT_FALSE(own.isNull());
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  for (const char* name : {"pemla-later-image", "dialog-ok"})
    ASSERT_TRUE(
        picture.save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
  // Asked only now that the pictures exist, because for a name without an own icon the answer
  // depends on the theme.
  EXPECT_FALSE(made.isNull());
  EXPECT_EQ(made.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
  EXPECT_EQ(made.name(), QStringLiteral("pemla-later-image"));
  // Red shows that the theme's picture wins over the program's own drawing.
  EXPECT_EQ(own.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));

  // Search paths and theme name are global to the process, so they are put back for later tests.
  QIcon::setThemeSearchPaths(paths);
  QIcon::setThemeName(theme);
}

} // namespace
