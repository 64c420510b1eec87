// Arbitrary bytes as a project file: loaded, its series read into a package and written back,
// saved, resized and loaded again.
#include "core/files/vqn_ProjectFile.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/system/all_Text.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static TTimeAxis* axis = [] {
    auto* created = new TTimeAxis();
    created->SetTotalSpan(EncodeDate(1991, 1, 1), EncodeDate(2030, 12, 31));
    return created;
  }();
  const QByteArray bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
  TSafeStringList registry;
  TProjectFile file(&registry);
  file.LoadFromBytes(bytes, QStringLiteral("fuzz.plx"));
  // The first byte places the file's begin date before, at or after the axis's begin.
  const uint8_t selector = ASize > 0 ? AData[0] : 0;
  file.SetBegDate(EncodeDate(1985 + (selector % 16), 1 + (selector / 16) % 12, 1));

  const TProjectLine* first = file.ProjectLines(0);
  const QString itemID =
      first && !first->ItemID().isEmpty() ? first->ItemID() : QStringLiteral("7");
  TSeriesPackage package(nullptr, axis);
  const struct {
    int SeriesType, DisplayType, Frequency, SAID;
  } keys[] = {{1, 0, 2, 0}, {1, 0, 0, 0}, {2, 1, 3, 0}, {2, 9, 2, 1}, {1, 0, 1, 1}};
  for (const auto& key : keys)
    package.AddSeries(new TSeries(&package, itemID, QString(), key.SeriesType, key.DisplayType,
                                  key.Frequency, 2015, 0, key.SAID, 0));
  package.Build();
  ReadFromProjectFile(&package, itemID, &file, axis->TotalSpan());
  WriteToProjectFile(&package, &file, axis->VisibleSpan());

  QByteArray saved;
  file.SaveToBytes(saved);
  file.Resize(selector & 1 ? 365 : -400, selector & 2 ? -730 : 95);
  file.LoadFromBytes(saved);
  // Series still point at lines the reload freed; writing must not go through them.
  WriteToProjectFile(&package, &file, axis->TotalSpan());
  file.SaveToBytes(saved);
  return 0;
}
