// The fields of a built or cloned record share one block: how many allocations a record costs,
// and that fields of the block can still be deleted, added beside, cleared and built again.
#include "TestUtils.h"

#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// Counts the allocations of this program while a test asks for it. The sanitizer's own
// allocator stays in place under the address sanitizer: the counting tests are skipped there.
#if defined(__SANITIZE_ADDRESS__)
#define PEMLA_NO_ALLOCATION_COUNT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PEMLA_NO_ALLOCATION_COUNT 1
#endif
#endif

namespace {
thread_local bool Counting = false;
thread_local long long Allocations = 0;
} // namespace

#ifndef PEMLA_NO_ALLOCATION_COUNT
void* operator new(std::size_t ASize) {
  if (Counting) ++Allocations;
  if (void* memory = std::malloc(ASize ? ASize : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* AMemory) noexcept {
  std::free(AMemory);
}
void operator delete(void* AMemory, std::size_t) noexcept {
  std::free(AMemory);
}
#endif

namespace {

// The allocations AWork makes through new.
template <class TWork> long long NewsOf(TWork AWork) {
  Allocations = 0;
  Counting = true;
  AWork();
  Counting = false;
  return Allocations;
}

class RecordFieldBlockTest : public TPemlaTest {
protected:
  // Fields "F0", "F1", ... with "ID" first.
  void Define(int AFields) {
    FDefinitions.AddFieldDefinition(QStringLiteral("ID"), ftString, 40);
    for (int i = 1; i < AFields; ++i)
      FDefinitions.AddFieldDefinition(QStringLiteral("F") + QString::number(i), ftString, 40);
  }

  static QString Layout(const TRecord& ARecord) {
    QStringList entries;
    for (qsizetype i = 0; i < ARecord.Count(); ++i)
      entries << ARecord.FieldNames(i) + QLatin1Char('=') + ARecord.Fields(i)->StrValue();
    return entries.join(QLatin1Char(','));
  }

  TFieldDefinitionList FDefinitions;
};

// A table of many rows is read and copied record by record: a record's fields must not cost an
// allocation each.
TEST_F(RecordFieldBlockTest, BuildAndCloneCostTheSameForAnyNumberOfFields) {
#ifdef PEMLA_NO_ALLOCATION_COUNT
  GTEST_SKIP() << "allocations are not counted under the address sanitizer";
#endif
  Define(1);
  TRecord narrowSource(nullptr, &FDefinitions);
  narrowSource.Build();
  TFieldDefinitionList wide;
  for (int i = 0; i < 60; ++i)
    wide.AddFieldDefinition(QStringLiteral("F") + QString::number(i), ftString, 40);
  TRecord wideSource(nullptr, &wide);
  wideSource.Build();

  struct {
    const char* Work;
    TFieldDefinitionList* Definitions;
    const TRecord* Source;
  } const cases[] = {{"build", &FDefinitions, nullptr},
                     {"build", &wide, nullptr},
                     {"clone", &FDefinitions, &narrowSource},
                     {"clone", &FDefinitions, &wideSource}};
  long long first = -1;
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 of %2 fields")
                     .arg(QLatin1String(c.Work))
                     .arg(c.Source ? c.Source->Count() : c.Definitions->Count())
                     .toStdString());
    const long long news = NewsOf([&] {
      TRecord record(nullptr, c.Definitions);
      if (c.Source)
        record.Clone(c.Source);
      else
        record.Build();
    });
    EXPECT_LE(news, 2);
    if (first < 0) first = news;
    EXPECT_EQ(news, first);
  }
}

// The rows of a table read whole take their fields from one pool: beside the record itself and
// its list of fields, a row costs no allocation of its own, and its fields live on after the pool
// until the last record that shares their memory has gone, in whatever order they go.
TEST_F(RecordFieldBlockTest, RecordsOfAPoolCostNoBlockEachAndOutliveIt) {
  Define(19);
  constexpr int Rows = 300;
  std::vector<std::unique_ptr<TRecord>> rows;
  rows.reserve(Rows);
  for (int i = 0; i < Rows; ++i)
    rows.push_back(std::make_unique<TRecord>(nullptr, &FDefinitions));
  const long long alone = NewsOf([&] {
    TRecord record(nullptr, &FDefinitions);
    record.Build();
  });
  const long long pooled = NewsOf([&] {
    TRecordFieldPool pool;
    for (auto& row : rows)
      row->Build(pool);
  });
#ifndef PEMLA_NO_ALLOCATION_COUNT
  // The pool's pieces are few: one per several dozen rows of this width.
  EXPECT_LE(pooled, Rows * (alone - 1) + Rows / 20);
#endif
  for (int i = 0; i < Rows; ++i)
    rows[std::size_t(i)]->SetValues(1, QString::number(i));
  // Every third row first, then from the end: pieces go with their last record.
  for (int i = 0; i < Rows; i += 3)
    rows[std::size_t(i)].reset();
  for (int i = Rows - 1; i >= 0; --i) {
    if (!rows[std::size_t(i)]) continue;
    EXPECT_EQ(rows[std::size_t(i)]->StrValuesByName(QStringLiteral("F1")), QString::number(i));
    if (i % 3 == 1) rows[std::size_t(i)]->Build();
    rows[std::size_t(i)].reset();
  }
}

// Each case starts from a record built with "ID", "F1", "F2" holding "0", "1", "2".
TEST_F(RecordFieldBlockTest, FieldsOfTheBlockBehaveAsSingleFields) {
  Define(3);
  struct {
    const char* Name;
    void (*Work)(TRecord&);
    const char* Layout;
  } const cases[] = {
      {"as built", [](TRecord&) {}, "ID=0,F1=1,F2=2"},
      {"first deleted", [](TRecord& R) { R.DeleteField(0); }, "F1=1,F2=2"},
      {"middle deleted, one added",
       [](TRecord& R) {
         R.DeleteField(1);
         R.AddField(QStringLiteral("New"))->SetValue(QStringLiteral("n"));
       },
       "ID=0,F2=2,New=n"},
      {"one inserted", [](TRecord& R) { R.AddField(QStringLiteral("In"), 1)->SetValue(7); },
       "ID=0,In=7,F1=1,F2=2"},
      {"built again",
       [](TRecord& R) {
         R.DeleteField(2);
         R.Build();
         R.SetValuesByName(QStringLiteral("F2"), QStringLiteral("b"));
       },
       "ID=,F1=,F2=b"},
      {"cloned from itself",
       [](TRecord& R) {
         TRecord copy(nullptr, R.FieldDefinitions());
         copy.Clone(&R);
         copy.AddField(QStringLiteral("Extra"))->SetValue(QStringLiteral("e"));
         R.Clone(&copy);
       },
       "ID=0,F1=1,F2=2,Extra=e"},
      {"cleared, fields added",
       [](TRecord& R) {
         R.Clear();
         R.AddField(QStringLiteral("ID"))->SetValue(QStringLiteral("9"));
       },
       "ID=9"},
  };
  // Built alone, and from a pool of a table's read, which goes before its record.
  for (const bool pooled : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Name);
      SCOPED_TRACE(pooled ? "from a pool" : "alone");
      auto record = std::make_unique<TRecord>(nullptr, &FDefinitions);
      if (pooled) {
        TRecordFieldPool pool;
        record->Build(pool);
      } else {
        record->Build();
      }
      for (qsizetype i = 0; i < record->Count(); ++i)
        record->SetValues(i, QString::number(i));
      c.Work(*record);
      EXPECT_EQ(Layout(*record), QLatin1String(c.Layout));
      // The ID field is found again after every change.
      EXPECT_EQ(record->IDField(), record->FieldsByName(QStringLiteral("ID")));
      for (qsizetype i = 0; i < record->Count(); ++i)
        EXPECT_EQ(record->Fields(i)->Owner(), record.get());
      // Freed with a mix of block and single fields, some of the block gone before.
      record.reset();
    }
}

} // namespace
