// What a calculation run leaves behind: the cells of the items it may write, the notices it posts
// and whether it marks the project. A run that misses an input names it in one skipped notice,
// changes no value and leaves the project saved; a full run says done once and changes only the
// item it computes.
#pragma once

#include "TestUtils.h"

#include "core/bus/vqn_Infos.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeData.h"
#include "data/items/vqn_DataItem.h"
#include "data/projects/vqn_ProjectAgent.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class TRunCheck {
public:
  using TItemOf = std::function<const TDataItem*(const char*)>;

  // Takes the cells of AItems (IDs that AItemOf finds) before the run and clears the notices.
  TRunCheck(TItemOf AItemOf, std::vector<const char*> AItems, const TProjectAgent* AProject)
      : FItemOf(std::move(AItemOf)), FItems(std::move(AItems)), FProject(AProject) {
    for (const char* item : FItems)
      FBefore.push_back(CellsOf(item));
    InfoCenter().ClearInfos(nullptr, -1);
  }

  // Every notice of the type: "argument 1|argument 2|text".
  static QStringList Notices(int AType) {
    QStringList texts;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info->InfoType() == AType)
        texts << info->Argument1() + QLatin1Char('|') + info->Argument2() + QLatin1Char('|') +
                     info->FreeText();
    return texts;
  }

  // After a full run: one done notice, none skipped or failed, only AComputed changed ("" for
  // none: the run writes series of its own) and the project marked exactly where an item changed.
  void ExpectDone(const char* AComputed) const {
    const QString told = Told();
    ExpectChanged(AComputed, told);
    EXPECT_EQ(Notices(itDone).size(), 1) << told.toStdString();
    EXPECT_TRUE(Notices(itSkipped).isEmpty() && Notices(itFailed).isEmpty()) << told.toStdString();
    EXPECT_EQ(FProject->HasUnsavedChanges(), *AComputed != '\0');
  }

  // After a run without its inputs: no value changed, the project stays saved, no done notice and
  // one skipped notice that names each item of ANamed ("Name: ").
  void ExpectSkipped(const std::vector<const char*>& ANamed) const {
    const QString told = Told();
    ExpectChanged("", told);
    EXPECT_FALSE(FProject->HasUnsavedChanges());
    EXPECT_TRUE(Notices(itDone).isEmpty()) << told.toStdString();
    const QStringList skipped = Notices(itSkipped);
    ASSERT_EQ(skipped.size(), 1) << told.toStdString();
    for (const char* item : ANamed)
      EXPECT_TRUE(skipped.first().contains(FItemOf(item)->Name() + QStringLiteral(": ")))
          << skipped.first().toStdString();
  }

private:
  // Every cell of the item's package: whether it holds a value, and which.
  QList<std::pair<bool, double>> CellsOf(const char* AItem) const {
    QList<std::pair<bool, double>> cells;
    const TSeriesPackage* package = FItemOf(AItem)->ItemTimeData()->ActivePackage();
    for (qsizetype s = 0; s < package->SeriesCount(); ++s) {
      const TCellView view = ViewOf(package->Series(s));
      for (int t = 0; t < view.N; ++t)
        cells << std::pair{view.Ok(t), view.Ok(t) ? view.At(t) : 0.0};
    }
    return cells;
  }
  static QString Told() { return InfoTexts().join(QLatin1Char('\n')); }
  void ExpectChanged(const char* AComputed, const QString& ATold) const {
    for (std::size_t i = 0; i < FItems.size(); ++i) {
      SCOPED_TRACE(FItems[i]);
      EXPECT_EQ(CellsOf(FItems[i]) != FBefore[i], qstrcmp(FItems[i], AComputed) == 0)
          << ATold.toStdString();
    }
  }

  TItemOf FItemOf;
  std::vector<const char*> FItems;
  const TProjectAgent* FProject;
  std::vector<QList<std::pair<bool, double>>> FBefore;
};

// After a run that posts one done or skipped notice: exactly one, of AType, whose text holds AText.
inline void ExpectOneDoneOrSkipped(int AType, const QString& AText) {
  QStringList told;
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (const TInfo* info = InfoCenter().Infos(i);
        info->InfoType() == itDone || info->InfoType() == itSkipped)
      told << QString::number(info->InfoType()) + QLatin1Char('|') + info->FreeText();
  ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(told.first().startsWith(QString::number(AType) + QLatin1Char('|')))
      << told.first().toStdString();
  EXPECT_TRUE(told.first().contains(AText)) << told.first().toStdString();
}
