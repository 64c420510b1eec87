/*
 * Holds the program-wide closing flag, font, formatters and text value lists. Apart from the flag,
 * each object is a function-local static made on first use, and callers share it by reference. The
 * value lists are built once from a constant table, and the SVL functions then find them by name.
 */
#include "core/system/vqn_Variables.h"

#include "core/system/all_Text.h"
#include "core/system/vqn_Classes.h"

#include <memory>
#include <utility>
#include <vector>

bool ApplicationClosing = false;

namespace {

using TListDefinition = std::pair<const char*, std::vector<const char*>>;

// Positions of lists and of their entries are codes: keep the order.
const std::vector<TListDefinition>& ListDefinitions() {
  // Positions count from 0, so "no" is 0 in "NoYes" but 1 in "IgnoreNoYes". Append new entries at
  // the end of a list, because an insertion shifts the code of each later entry.
  // "CFDProcessCategoryShort", "CFDProcessName" and "CFDProcessSymbol" run in parallel: position 3
  // is "E-Process", "Erosion of Market Power Process" and "E". A change to one of them has to be
  // made in the other two.
  static const std::vector<TListDefinition> lists = {
      {"NoYes", {"no", "yes"}},
      {"IgnoreNoYes", {"ignore", "no", "yes"}},
      {"CFDResult", {"efficiency", "weakness", "deficiency"}},
      {"DataTestCFDDeviationResult",
       {"impossible", "no deviation", "positive deviation", "negative deviation"}},
      {"OneSidedTestResult", {"impossible", "failed", "passed"}},
      {"TwoSidedTestResult", {"impossible", "failed", "passed (positive)", "passed (negative)"}},
      {"SuperMatrixType", {"Raw", "Weighted", "Limit"}},
      {"InfluenceDirection", {"Incoming", "Outgoing"}},
      {"ValueCreationMode", {"New Value Set", "Inherit from Ancestor", "Use Template"}},
      {"InfluenceImpactType", {"non monotonic", "increasing", "decreasing"}},
      {"CFDProcessAnalysisStep",
       {"Empirical Process Pattern", "Theoretical Process Plausibility",
        "Institutional Distortion Indicators", "Political Distortion Pertinence"}},
      {"CFDProcessCategoryShort",
       {"Market Description", "M-Process", "R-Process", "E-Process", "P-Process", "T-Process"}},
      {"CFDProcessDiagnosis", {"Workability", "Decoupling", "Overloading", "Overshooting"}},
      {"ValueSetTemplate",
       {"low - high", "weak - strong", "few - many", "insignificant - significant",
        "unlikely - likely", "false - true", "negligible - important", "unsatisfied - satisfied",
        "inapplicable - applicable", "irrelevant - relevant", "inessential - essential"}},
      {"ANPBasicQualifiers",
       {"extremley", "very strongly", "strongly", "moderately", "equally as"}},
      {"CFDProcessName",
       {"Cross-Process Market Description", "Market Clearing Process",
        "Rate of Return Normalisation Process", "Erosion of Market Power Process",
        "Product Innovation Process", "Technology Innovation Process"}},
      {"CFDProcessSymbol", {"X", "M", "R", "E", "P", "T"}},
      {"ANPCompareLabel", {"typical", "likely", "plausible", "important"}},
      {"ANPFullQualifiers",
       {"extremely", "very strongly to extremely", "very strongly", "strongly to very strongly",
        "strongly", "moderately to strongly", "moderately", "equally to moderately", "equally as"}},
      {"ExogEndog", {"Exogenous", "Endogenous"}},
      {"OffOn", {"Off", "On"}},
      {"Connection", {"Disconnected", "Connected"}},
      {"InactiveActive", {"Inactive", "Active"}},
      {"FieldType",
       {"Unknown",   "String",       "SmallInt",   "Integer",    "Word",     "Boolean",
        "Float",     "Currency",     "BCD",        "Date",       "Time",     "DateTime",
        "Bytes",     "VarBytes",     "AutoInc",    "Blob",       "Memo",     "Graphic",
        "FmtMemo",   "TypedBinary",  "FixedChar",  "WideString", "LargeInt", "ADT",
        "Array",     "Reference",    "DataSet",    "OraBlob",    "OraClob",  "Variant",
        "Interface", "IDispatch",    "Guid",       "TimeStamp",  "FMTBcd",   "FixedWideChar",
        "WideMemo",  "OraTimeStamp", "OraInterval"}},
      {"DecimalSeparator", {"Comma", "Point"}},
      {"UploadDownload", {"Upload", "Download"}},
      {"LocalRemote", {"Local", "Remote"}},
      {"SlotDataType",
       {"Text", "Folder", "File", "Date", "Integer", "Float", "Boolean", "SelectList", "CheckList",
        "Agent", "ListCount", "DateTime", "OrderedList", "Header", "FileName", "Time", "Color",
        "SeriesKey"}},
      {"Custom2", {"0", "1"}},
      {"ChartType", {"Line", "Bar", "Point", "Area"}},
      {"EvalChunk", {"0", "1", "2", "3", "4", "5", "6", "7", "8"}},
      {"Custom3", {"0", "1", "2"}},
  };
  return lists;
}

std::unique_ptr<TTextValueListContainer> MakeValueLists() {
  // "NA" is the name of the container itself, not an entry in a list.
  auto container = std::make_unique<TTextValueListContainer>(QStringLiteral("NA"));
  // NewList makes the new list the target of AddListValue, so a list's entries must be added
  // before the next list is started.
  for (const auto& [name, entries] : ListDefinitions()) {
    // Latin-1 conversion turns each byte into one character. The table therefore has to stay plain
    // ASCII; a UTF-8 umlaut would arrive as two wrong characters.
    container->NewList(QString::fromLatin1(name));
    for (const char* entry : entries)
      container->AddListValue(QString::fromLatin1(entry));
  }
  return container;
}

} // namespace

QFont& GlobalFont() {
  // A default QFont takes the application's font, so the first call belongs after the application
  // object has been made.
  static QFont font;
  return font;
}

TALTFormatText& ALTFormatText() {
  // TValueObject converts its numbers to and from text with this instance, so a changed setting
  // here affects those conversions everywhere.
  static TALTFormatText format;
  return format;
}

TGUIFormatText& GUIFormatText() {
  static TGUIFormatText format;
  return format;
}

void ResetFormatters() {
  // Only the settings named here are reset; others keep their current values. The decimal
  // separator is set for the GUI formatter alone.
  TGUIFormatText& gui = GUIFormatText();
  gui.SetDecimalSeparator(QLatin1Char(','));
  gui.SetMaxIntegerDigits(7);
  gui.SetFixDecimalDigits(2);
  gui.SetPrecision(9);
  gui.SetDigits(2);
  ALTFormatText().SetPrecision(15);
  ALTFormatText().SetDigits(2);
}

TTextValueListContainer& TextValueLists() {
  // The table is turned into lists on the first call, and the container lives until the program
  // ends. MakeValueLists must not call SVL or TextValueLists, even indirectly, since re-entering
  // the initialisation of a local static is undefined behaviour.
  static std::unique_ptr<TTextValueListContainer> lists = MakeValueLists();
  return *lists;
}

TTextValueList* SVL(const QString& AListName) {
  // The container owns the list, so callers must not delete it.
  return TextValueLists().GetListByName(AListName);
}

// This function and those below repeat a name from the table. Renaming a list there without
// changing it here makes the look-up miss.
TTextValueList* SVLNoYes() {
  return SVL(QStringLiteral("NoYes"));
}
TTextValueList* SVLIgnoreNoYes() {
  return SVL(QStringLiteral("IgnoreNoYes"));
}
TTextValueList* SVLExogEndog() {
  return SVL(QStringLiteral("ExogEndog"));
}
TTextValueList* SVLOffOn() {
  return SVL(QStringLiteral("OffOn"));
}
TTextValueList* SVLConnection() {
  return SVL(QStringLiteral("Connection"));
}
TTextValueList* SVLInactiveActive() {
  return SVL(QStringLiteral("InactiveActive"));
}
// These positions are not interchangeable with those of "SlotDataType": "Integer" is 3 here and 4
// there, "Boolean" 5 here and 6 there.
TTextValueList* SVLFieldType() {
  return SVL(QStringLiteral("FieldType"));
}
// "Comma" is 0 and "Point" is 1.
TTextValueList* SVLDecimalSeparator() {
  return SVL(QStringLiteral("DecimalSeparator"));
}
TTextValueList* SVLUploadDownload() {
  return SVL(QStringLiteral("UploadDownload"));
}
TTextValueList* SVLLocalRemote() {
  return SVL(QStringLiteral("LocalRemote"));
}
TTextValueList* SVLSlotDataType() {
  return SVL(QStringLiteral("SlotDataType"));
}
TTextValueList* SVLChartType() {
  return SVL(QStringLiteral("ChartType"));
}
