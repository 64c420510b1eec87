// The fields the program reads and writes in the tables of the metadata schema, one list per
// table. The field names the code uses (SeriesLocatorField::ItemID) and the columns of the tables
// a new installation gets both come from these lists.
#pragma once

#include "core/records/vqn_MemoryDataSet.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

// How a field is stored. Text sizes are the column sizes; an "ML" kind stands for one field per
// language ("Info_EN", "Info_DE", "Info_FR"), which the code reads through the base name.
enum class TFieldKind { Ref, Text40, Text100, Text200, Memo, Integer, Float, MLText40, MLMemo };

struct TTableField {
  QString Name;
  TFieldKind Kind{TFieldKind::Ref};
};

// The fields of a table beyond "ID", "Code", "DefCode", the names, "Modified" and the permissions
// of user tables, in column order; empty for a table without more and for names outside the
// schema.
QList<TTableField> TableFields(const QString& ATableName);
// The columns of those fields: one per language for a multilingual field.
QList<TMemoryFieldDef> TableFieldColumns(const QString& ATableName);
// The tables that have a list of their own.
QStringList TablesWithFields();

// ---- the lists ----
// clang-format off
// One X(name, kind) per field. The lists of items and definitions share their common parts.

// The classification of an item, in the order the item's window shows it.
#define PEMLA_ITEM_FIELDS(X)                                                                       \
  X(ActivityID, Ref) X(ConceptID, Ref) X(SideID, Ref) X(Area1ID, Ref) X(Area2ID, Ref)              \
  X(Sector1ID, Ref) X(Sector2ID, Ref) X(Industry1ID, Ref) X(Industry2ID, Ref) X(Product1ID, Ref)   \
  X(Product2ID, Ref)
// Records that define agents: information, class, settings and sub-records.
#define PEMLA_DEFINITION_FIELDS(X)                                                                 \
  X(Info, MLMemo) X(ClassID, Ref) X(Registry, Memo) X(Subs, Memo)
// Library agents keep files in folders named after their authority; "PermWriteLib" guards them.
// Models, project groups and resources have them all, reports all but the frequency.
#define PEMLA_LIBRARY_FIELDS(X) X(AuthorityID, Ref) X(FrequencyID, Ref) X(PermWriteLib, Memo)
#define PEMLA_SYMBOL_FIELDS(X) X(Symbol, MLText40)
#define PEMLA_CLASSIFIED_FIELDS(X) X(Subs, Memo)

#define PEMLA_FIELDS_Extension(X) X(Level, Integer)
#define PEMLA_FIELDS_CSAType(X) PEMLA_SYMBOL_FIELDS(X)
#define PEMLA_FIELDS_DisplayType(X) PEMLA_SYMBOL_FIELDS(X)
#define PEMLA_FIELDS_Frequency(X) PEMLA_SYMBOL_FIELDS(X)
#define PEMLA_FIELDS_Quantity(X) PEMLA_SYMBOL_FIELDS(X) X(Factor, Float)
#define PEMLA_FIELDS_SeriesType(X) PEMLA_SYMBOL_FIELDS(X)
#define PEMLA_FIELDS_TimeSpan(X) PEMLA_SYMBOL_FIELDS(X)
#define PEMLA_FIELDS_Unit(X) PEMLA_SYMBOL_FIELDS(X)
#define PEMLA_FIELDS_EvalResultType(X) X(Granularity, Integer) X(Qualifier, MLMemo)
#define PEMLA_FIELDS_Table(X) X(TableTypeID, Ref) X(ConstantPrefix, Text40)

#define PEMLA_FIELDS_Activity(X)                                                                   \
  X(ActivityClassificationID, Ref) X(ActivityTypeID, Ref) X(StockFlowTypeID, Ref)                  \
  X(MeasuringID, Ref) X(UnitTypeID, Ref) X(Subs, Memo)
#define PEMLA_FIELDS_ActivityClassification(X) PEMLA_CLASSIFIED_FIELDS(X)
#define PEMLA_FIELDS_Area(X) X(AreaClassificationID, Ref) X(ExtensionID, Ref) X(Subs, Memo)
#define PEMLA_FIELDS_AreaClassification(X) PEMLA_CLASSIFIED_FIELDS(X)
#define PEMLA_FIELDS_Industry(X) X(IndustryClassificationID, Ref) X(Subs, Memo)
#define PEMLA_FIELDS_IndustryClassification(X) PEMLA_CLASSIFIED_FIELDS(X)
#define PEMLA_FIELDS_Product(X) X(ProductClassificationID, Ref) X(Subs, Memo)
#define PEMLA_FIELDS_ProductClassification(X) PEMLA_CLASSIFIED_FIELDS(X)
#define PEMLA_FIELDS_Sector(X) X(SectorClassificationID, Ref) X(Subs, Memo)
#define PEMLA_FIELDS_SectorClassification(X) PEMLA_CLASSIFIED_FIELDS(X)
#define PEMLA_FIELDS_Subject(X) X(SubjectTypeID, Ref) X(Area1ID, Ref) X(Subs, Memo)

#define PEMLA_FIELDS_DataItem(X)                                                                   \
  X(Info, MLMemo) X(ClassID, Ref) PEMLA_ITEM_FIELDS(X) X(DeflatorTypeID, Ref) X(ProductID, Ref)    \
  X(UnitID, Ref) X(Registry, Memo) X(Subs, Memo)
#define PEMLA_FIELDS_ReasItem(X)                                                                   \
  X(Info, MLMemo) X(ClassID, Ref) PEMLA_ITEM_FIELDS(X) X(DeflatorTypeID, Ref) X(ProductID, Ref)    \
  X(Registry, Memo) X(Subs, Memo)
// A link's target item; its origins live in its settings.
#define PEMLA_FIELDS_DataLink(X)                                                                   \
  X(Info, MLMemo) X(ClassID, Ref) X(ItemID, Ref) X(Registry, Memo) X(Subs, Memo)
#define PEMLA_FIELDS_ReasLink(X) PEMLA_FIELDS_DataLink(X)

#define PEMLA_FIELDS_Provider(X) PEMLA_DEFINITION_FIELDS(X)
#define PEMLA_FIELDS_Macro(X) PEMLA_DEFINITION_FIELDS(X)
#define PEMLA_FIELDS_Device(X) PEMLA_DEFINITION_FIELDS(X)
#define PEMLA_FIELDS_Tablet(X) PEMLA_DEFINITION_FIELDS(X)
#define PEMLA_FIELDS_Theme(X) PEMLA_DEFINITION_FIELDS(X)
#define PEMLA_FIELDS_Guide(X) PEMLA_DEFINITION_FIELDS(X)
#define PEMLA_FIELDS_Eval(X) PEMLA_DEFINITION_FIELDS(X)
#define PEMLA_FIELDS_Model(X)                                                                      \
  X(Info, MLMemo) X(ClassID, Ref) X(AuthorityID, Ref) X(FrequencyID, Ref) X(Registry, Memo)        \
  X(Subs, Memo) X(PermWriteLib, Memo)
#define PEMLA_FIELDS_Report(X)                                                                     \
  X(Info, MLMemo) X(ClassID, Ref) X(AuthorityID, Ref) X(Registry, Memo) X(Subs, Memo)              \
  X(PermWriteLib, Memo)
#define PEMLA_FIELDS_ProjectGroup(X)                                                               \
  X(Info, MLMemo) X(AuthorityID, Ref) X(FrequencyID, Ref) X(Registry, Memo) X(Subs, Memo)          \
  X(PermWriteLib, Memo)
#define PEMLA_FIELDS_Resource(X)                                                                   \
  X(Info, MLMemo) X(ProviderID, Ref) X(AuthorityID, Ref) X(FrequencyID, Ref) X(Registry, Memo)     \
  X(Subs, Memo) X(PermWriteLib, Memo)

#define PEMLA_FIELDS_Code(X) X(CodeSchemeID, Ref) X(TableID, Ref) X(RecordID, Ref)
#define PEMLA_FIELDS_CodeScheme(X) X(Info, MLMemo) X(Registry, Memo)
// A series of a statistics server, with the keys the providers' windows filter on.
#define PEMLA_FIELDS_SeriesCode(X)                                                                 \
  X(SourceID, Ref) X(FrequencyID, Ref) X(CSATypeID, Ref) X(SeriesTypeID, Ref)                      \
  X(DisplayTypeID, Ref) X(ActivityID, Ref) X(Industry1ID, Ref) X(SeriesTagID, Ref)
// Where a data item finds a series in a resource; "Registry" holds the coordinates and
// "Version" the layout of that registry.
#define PEMLA_FIELDS_SeriesLocator(X)                                                              \
  X(ItemID, Ref) X(ResourceID, Ref) X(FrequencyID, Ref) X(CSATypeID, Ref) X(SeriesTypeID, Ref)     \
  X(DisplayTypeID, Ref) X(Version, Integer) X(Registry, Memo)
#define PEMLA_FIELDS_Division(X) X(Info, MLMemo) X(AdminID, Ref) X(Registry, Memo)
// The account and depot tables have no codes and names of their own.
#define PEMLA_FIELDS_User(X)                                                                       \
  X(Name, Text200) X(Password, Text200) X(LastName, Text100) X(FirstName, Text100)                 \
  X(DivisionID, Ref) X(DivisionConf, Memo) X(DivisionPend, Memo) X(Info_EN, Memo)
#define PEMLA_FIELDS_Depot(X)                                                                      \
  X(Name, Text200) X(TableID, Ref) X(RecordID, Ref) X(Edition, Ref) X(ReleaseStamp, Text40)        \
  X(FileStamp, Text40) X(UserID, Ref)

// clang-format on

// ---- the names ----

#define PEMLA_FIELD_NAME(AName, AKind) inline constexpr QLatin1StringView AName{#AName};
namespace ItemField {
PEMLA_ITEM_FIELDS(PEMLA_FIELD_NAME)
}
namespace ActivityField {
PEMLA_FIELDS_Activity(PEMLA_FIELD_NAME)
}
namespace AreaField {
PEMLA_FIELDS_Area(PEMLA_FIELD_NAME)
}
namespace CodeField {
PEMLA_FIELDS_Code(PEMLA_FIELD_NAME)
}
namespace DataItemField {
PEMLA_FIELDS_DataItem(PEMLA_FIELD_NAME)
}
namespace DataLinkField {
PEMLA_FIELDS_DataLink(PEMLA_FIELD_NAME)
}
namespace DepotField {
PEMLA_FIELDS_Depot(PEMLA_FIELD_NAME)
}
namespace DivisionField {
PEMLA_FIELDS_Division(PEMLA_FIELD_NAME)
}
namespace EvalResultTypeField {
PEMLA_FIELDS_EvalResultType(PEMLA_FIELD_NAME)
}
namespace ExtensionField {
PEMLA_FIELDS_Extension(PEMLA_FIELD_NAME)
}
namespace LibraryField {
PEMLA_LIBRARY_FIELDS(PEMLA_FIELD_NAME)
}
namespace QuantityField {
PEMLA_FIELDS_Quantity(PEMLA_FIELD_NAME)
}
namespace ResourceField {
PEMLA_FIELDS_Resource(PEMLA_FIELD_NAME)
}
namespace SeriesCodeField {
PEMLA_FIELDS_SeriesCode(PEMLA_FIELD_NAME)
}
namespace SeriesLocatorField {
PEMLA_FIELDS_SeriesLocator(PEMLA_FIELD_NAME)
}
namespace SubjectField {
PEMLA_FIELDS_Subject(PEMLA_FIELD_NAME)
}
namespace SymbolField {
PEMLA_SYMBOL_FIELDS(PEMLA_FIELD_NAME)
}
namespace TableField {
PEMLA_FIELDS_Table(PEMLA_FIELD_NAME)
}
namespace UserField {
PEMLA_FIELDS_User(PEMLA_FIELD_NAME)
}
#undef PEMLA_FIELD_NAME
