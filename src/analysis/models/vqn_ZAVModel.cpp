/*
 * Turns a model's items and equations into the input data file and the EViews programs that a run
 * needs. BuildDataFile copies the input resource's active file into the model's folders and merges
 * the items' series into it line by line. BuildModel takes a snapshot of slots, spans and
 * equations into a TZAVPrograms, refuses it when a name or path could not stand in a program, and
 * only then lets the base class build and writes the program texts. LinkResources prepares both
 * paths: it gives each item the resource blocks whose codes are later merged, exported and
 * checked. RunModel therefore refuses to start while no item has a block of the output resource.
 */
#include "analysis/models/vqn_ZAVModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/equations/vqn_EquationLink.h"
#include "analysis/models/vqn_ModelDataFile.h"
#include "analysis/models/vqn_Shells.h"
#include "core/bus/vqn_Infos.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotBlocks.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/items/vqn_ResourceBlock.h"
#include "data/links/vqn_LinkManager.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/resources/vqn_ResourceManager.h"

namespace MS = ModelSlot;
namespace ZS = ZAVSlot;

namespace {

// Nothing inside the text is escaped, so a double quote in it would end the program string early.
// RefusedZAVProgramNames checks the paths and output codes for this before they are written.
QString Quoted(const QString& AText) {
  return QLatin1Char('"') + AText + QLatin1Char('"');
}

// The slash is put in even when the folder is empty: "" and "1_model" give "/1_model", a path at
// the root. Code that creates folders has to rule out an empty main folder first.
QString InFolder(const QString& AFolder, const QString& AName) {
  return AFolder + QLatin1Char('/') + AName;
}

// The model's data items in the order of its "Items".
QList<TDataItem*> ModelItems(const QStringList& AIDs) {
  // An ID without an item is passed over, so the result can be shorter than AIDs and positions in
  // the two lists need not agree. Without a manager or a list it is empty.
  QList<TDataItem*> items;
  const TDataItemManager* manager = TDataItemManager::Instance();
  const TDataItemList* list = manager ? manager->GetDataItems() : nullptr;
  for (const QString& id : AIDs)
    if (TDataItem* item = list ? list->GetDataItemByID(id) : nullptr) items << item;
  return items;
}

// The item's blocks that read from or write to the resource.
QList<TResourceBlock*> BlocksOfResource(const TDataItem* AItem, const QString& AResourceID) {
  // An empty resource ID finds nothing, even if a block has an empty one too; a model without an
  // output resource thus has no output blocks. The pointers belong to the item's list and must not
  // be used after RemoveResource.
  QList<TResourceBlock*> blocks;
  const TResourceBlockList* list = AItem->ResourceBlocks();
  for (int i = 0; list && !AResourceID.isEmpty() && i < list->Count(); ++i)
    if (TResourceBlock* block = list->GetResourceBlock(i);
        block && block->ResourceID() == AResourceID)
      blocks << block;
  return blocks;
}

// One block Link Resources gives an item: the kind of its series and its code in the resource.
struct TZAVLinkBlock {
  int SeriesType;
  // In the blocks made below, 1 goes with a price and the factor 0.01, and 0 goes with the factor
  // 1. BuildDataFile relies on this pairing when it scales prices by 100.
  int DisplayType;
  double Factor;
  QString Code;
};

// The blocks Link Resources gives the item, for the input and for the output resource.
void ZAVLinkBlocks(const TDataItem* AItem, QList<TZAVLinkBlock>& AInput,
                   QList<TZAVLinkBlock>& AOutput) {
  AInput.clear();
  AOutput.clear();
  // An item without this slot is treated as having an empty code, not skipped.
  const TSlot* codeSlot = AItem->Slots()->GetSlotByName(QStringLiteral("Code"));
  const QString code = codeSlot ? codeSlot->Value() : QString();
  const TSlot* absolutePrice =
      AItem->Slots()->GetSlotByName(QStringLiteral("TimeData Absolute Price"));
  const QString jp = QStringLiteral("JP") + code, suffix = QStringLiteral("_0");
  switch (AItem->GetTimeDataType()) {
  // With the code C01 the input is C01 and JPC01 and the output C01_0 and JPC01_0. The case
  // returns at once because the loop at the end would append the output blocks a second time.
  case 1:
    AInput = {{SeriesTypeNominal, 0, 1, code}, {SeriesTypePrice, 1, 0.01, jp}};
    AOutput = {{SeriesTypeNominal, 0, 1, code + suffix}, {SeriesTypePrice, 1, 0.01, jp + suffix}};
    return;
  case 2:
    AInput = {{SeriesTypeNominal, 0, 1, code}};
    break;
  case 3:
    AInput = {{SeriesTypeVolume, 0, 1, code}};
    break;
  // A price marked as absolute is taken as it stands; otherwise, also when the slot is missing, it
  // gets display type 1 and the factor 0.01.
  case 4:
    if (absolutePrice && absolutePrice->VBoolean())
      AInput = {{SeriesTypePrice, 0, 1, code}};
    else
      AInput = {{SeriesTypePrice, 1, 0.01, code}};
    break;
  // Other kinds of time data leave both lists empty: linking then gives the item no blocks, and no
  // block it already has counts as made by an earlier link.
  default:
    return;
  }
  // Single series are written back under the same kind with "_0" behind the code.
  for (const TZAVLinkBlock& block : AInput)
    AOutput << TZAVLinkBlock{block.SeriesType, block.DisplayType, block.Factor,
                             block.Code + suffix};
}

// A block an earlier link made: its code and series kind are among those the link gives.
bool IsZAVLinkBlock(const TResourceBlock* ABlock, const QList<TZAVLinkBlock>& ABlocks) {
  // Factor and display type are left out of the comparison, so a price block linked before the
  // item's absolute price setting was changed is still recognised and replaced without a question.
  for (const TZAVLinkBlock& block : ABlocks)
    if (block.Code == ABlock->SeriesCode() && block.SeriesType == ABlock->SeriesTypeID())
      return true;
  return false;
}

// The series locator a block was made from, as the user knows it: its name, else its ID.
QString ZAVLocatorName(const TResourceBlock* ABlock) {
  // The fallbacks end in a text such as "Series Locator 17 (C01)", so the user can tell the entry
  // apart even when neither the block nor its record has a name.
  if (!ABlock->Caption().isEmpty()) return ABlock->Caption();
  if (const TRecord* locator = ABlock->SeriesLocator()) {
    const QString name = locator->MLValue(QStringLiteral("Name"), true);
    if (!name.isEmpty()) return name;
  }
  QString name = QStringLiteral("Series Locator ") + ABlock->SeriesLocatorID();
  if (!ABlock->SeriesCode().isEmpty())
    name += QStringLiteral(" (") + ABlock->SeriesCode() + QLatin1Char(')');
  return name;
}

// AName brings its own equals sign. An empty value still writes the line, as in %beg_est="", so
// the program variable is set in each case.
void AddQuotedSetting(TEviewsProgFile& AFile, const char* AName, const QString& AValue) {
  AFile.Add(QLatin1String(AName) + Quoted(AValue));
}

// The series codes the equation's code holds and those of the equations its residual terms take
// in: every name in it that a record chose, besides the parameter vector.
void CollectSeriesCodes(const TTermBlockList* ABlocks, std::vector<TProgramCodeSource>& ACodes,
                        QSet<const TTermBlockList*>& AVisited) {
  // Residual terms can lead back to an equation already being read; the visited set ends such a
  // circle and keeps a shared equation from being collected twice. The null test also covers a
  // definition for which the host finds no equation.
  if (!ABlocks || AVisited.contains(ABlocks)) return;
  AVisited.insert(ABlocks);
  const IEquationHost* host = ABlocks->Host();
  for (int i = 0; i < ABlocks->Count(); ++i) {
    const TTermBlock* block = ABlocks->GetTermBlock(i);
    if (!block) continue;
    const TRecord* record = block->ItemRec();
    if (block->FunctionType() == FunctionTypeResid) {
      // A residual term adds no code of its own here; the codes come from the equation behind its
      // definition, to any depth. Without a host or a record the term is passed over.
      if (host && record) CollectSeriesCodes(host->EquationOfDefinition(record), ACodes, AVisited);
    } else if (record && !block->SeriesCode().isEmpty()) {
      // The item's caption travels with the code so that a refusal can tell the user where the
      // code comes from. A code used in two terms is stored twice.
      ACodes.push_back({block->SeriesCode(), QStringLiteral("item ") + record->Caption()});
    }
  }
}

} // namespace

// Letters, digits and underscores, not starting with a digit: "_x1" and "JPC01_0" pass, while
// "2GDP", "A-B" and an empty code fail. The expression is compiled once and kept.
bool IsProgramCode(const QString& ACode) {
  static const QRegularExpression code(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return code.match(ACode).hasMatch();
}

// Wider than a series code, since GatherPrograms joins two parts with a hyphen and either may
// start with a digit: "DE-2012" passes. Blanks fail because wfsave gets the name without quotes.
bool IsProgramWorkfile(const QString& AName) {
  static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_.-]+$"));
  return name.match(AName).hasMatch();
}

// Blanks and an empty path pass, as paths are written between quotes; what matters is that nothing
// in the path ends the quotes or the line.
bool IsProgramPath(const QString& APath) {
  return !APath.contains(QLatin1Char('"')) && !APath.contains(QLatin1Char('\r')) &&
         !APath.contains(QLatin1Char('\n'));
}

// Finds each series' line by the code in its first entry and rewrites just the lines that get
// values; the others keep their text. Line breaks come out as CR LF throughout. Entry 0 is the
// code, so for the line "A,1,2,3" a series A with FirstEntry 2 and one value replaces the 2 and
// leaves 1 and 3.
QByteArray MergeSeriesIntoDataTable(const QByteArray& ATable,
                                    const std::vector<TDataFileSeries>& ASeries,
                                    QStringList* AMissing) {
  // Written straight into the result, each number where it goes: a model has millions of cells,
  // and an entry list per line with a string per cell cost more than the numbers.
  std::vector<QByteArrayView> lines;
  // The lines are views into ATable without their breaks, not copies, so ATable must stay
  // unchanged until the result is complete.
  for (qsizetype at = 0; at < ATable.size();) {
    qsizetype end = ATable.indexOf('\n', at);
    if (end < 0) end = ATable.size();
    QByteArrayView line(ATable.constData() + at, end - at);
    if (line.endsWith('\r')) line.chop(1);
    lines.push_back(line);
    at = end + 1;
  }
  // A table ending on a break gave an empty last line, which goes.
  if (ATable.endsWith('\n')) lines.push_back(QByteArrayView());
  // The line removed is normally the one just added. For "A\n\n" the loop yields A and a blank
  // line; the extra empty line is dropped and the blank one survives, which it would not without
  // the step before.
  if (!lines.empty() && lines.back().isEmpty()) lines.pop_back();
  QHash<QByteArrayView, qsizetype> lineOfCode;
  lineOfCode.reserve(qsizetype(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    const qsizetype comma = lines[i].indexOf(',');
    const QByteArrayView code = comma < 0 ? lines[i] : lines[i].first(comma);
    // The first line with a code receives the values; a later line with the same code is copied as
    // it is. Lines with an empty first entry cannot be a target.
    if (!code.isEmpty() && !lineOfCode.contains(code)) lineOfCode.insert(code, qsizetype(i));
  }
  // Which series go into which line, in the order given (a later one writes over an earlier).
  std::vector<std::pair<qsizetype, size_t>> merged;
  // Counted just to reserve memory for the result in one go; a wrong estimate would cost time but
  // not change the output.
  qsizetype cells = 0;
  for (size_t s = 0; s < ASeries.size(); ++s) {
    const TDataFileSeries& series = ASeries[s];
    const QByteArray code = series.Code.toLatin1();
    const auto found =
        code.isEmpty() ? lineOfCode.cend() : lineOfCode.constFind(QByteArrayView(code));
    // Each series without a line adds one entry to AMissing, repeated codes included.
    // BuildDataFile compares that count with the number of series to see whether anything was
    // merged.
    if (found == lineOfCode.cend()) {
      if (AMissing) AMissing->append(series.Code);
      continue;
    }
    merged.emplace_back(*found, s);
    cells += qsizetype(series.Values.size());
  }
  // Sorting by line lets the loop below walk lines and series together in one pass. It must be
  // stable: within a line the order given decides which series wins.
  std::stable_sort(merged.begin(), merged.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });

  QByteArray bytes;
  // Room for the old text, two bytes of line break for each line and 24 bytes for each merged
  // cell.
  bytes.reserve(ATable.size() + qsizetype(lines.size()) * 2 + cells * 24);
  std::vector<QByteArrayView> entries;
  char number[40];
  auto next = merged.cbegin();
  for (size_t i = 0; i < lines.size(); ++i) {
    const QByteArrayView line = lines[i];
    // The pairs from "from" up to "next" are the series of line i. As merged ascends by line,
    // "next" never has to go back.
    const auto from = next;
    while (next != merged.cend() && next->first == qsizetype(i))
      ++next;
    if (from == next) {
      bytes.append(line);
      bytes.append("\r\n", 2);
      continue;
    }
    entries.clear();
    // Each comma separates, and empty entries are kept so that positions still match periods:
    // "A,,3" gives A, an empty entry and 3.
    for (qsizetype at = 0;;) {
      const qsizetype comma = line.indexOf(',', at);
      if (comma < 0) {
        entries.push_back(line.sliced(at));
        break;
      }
      entries.push_back(line.sliced(at, comma - at));
      at = comma + 1;
    }
    qsizetype count = qsizetype(entries.size());
    for (auto it = from; it != next; ++it) {
      const TDataFileSeries& series = ASeries[it->second];
      // A series may reach past the end of its line. With "A,1", FirstEntry 3 and two values the
      // count is 5, giving "A,1,,v,v" with entry 2 left empty. Raising FirstEntry to at least 1
      // protects the code in entry 0.
      count = std::max(count, qsizetype(series.Values.size()) + qMax(series.FirstEntry, 1));
    }
    for (qsizetype e = 0; e < count; ++e) {
      if (e > 0) bytes.append(',');
      const TDataFileSeries* source = nullptr;
      // Searched from the last series back, so where several cover the same entry the one given
      // last supplies the value.
      for (auto it = next; it != from && !source;) {
        --it;
        const TDataFileSeries& series = ASeries[it->second];
        const qsizetype first = qMax(series.FirstEntry, 1);
        if (e >= first && e < first + qsizetype(series.Values.size())) source = &series;
      }
      // Entries no series covers keep their old text; beyond the old end of the line just the
      // comma is written.
      if (!source) {
        if (e < qsizetype(entries.size())) bytes.append(entries[size_t(e)]);
        continue;
      }
      const double value = source->Values[size_t(e - qMax(source->FirstEntry, 1))];
      // A missing value (NaN) or an infinite one writes nothing between the commas. The cell
      // becomes empty, and an old number there is not kept.
      if (std::isfinite(value))
        bytes.append(number, FormatDataFileFloat(value * source->Factor, number));
    }
    bytes.append("\r\n", 2);
  }
  return bytes;
}

// Gathers every refused name instead of stopping at the first, so the user can correct them
// together. An empty list means the programs may be written.
QStringList RefusedZAVProgramNames(const TZAVPrograms& APrograms) {
  QStringList refused;
  for (const QString& path :
       {APrograms.ModelFolder, APrograms.EquationFolder, APrograms.OutputFolder,
        APrograms.DocuFolder, APrograms.DataInputFile, APrograms.DataOutputFile})
    if (!IsProgramPath(path)) refused << path;
  // An empty workfile name is refused as well.
  if (!IsProgramWorkfile(APrograms.Workfile)) refused << APrograms.Workfile;
  for (const QString& code : APrograms.OutputCodes)
    if (!IsProgramCode(code)) refused << code;
  for (const TZAVEquation& equation : APrograms.Equations) {
    // Just the names of estimated short-run equations are checked, because these are the ones
    // WriteZAVPrograms puts behind a colon in the model object.
    if (equation.EquationType == 2 && !equation.LongRun && !IsProgramCode(equation.EquationName))
      refused << equation.EquationName;
    // Codes are checked for equations of every type. The entry names the code, its source and the
    // link, as in "A-B" (item Wages, link Wage equation).
    for (const TProgramCodeSource& code : equation.Codes)
      if (!IsProgramCode(code.Code))
        refused << Quoted(code.Code) + QStringLiteral(" (") + code.Source +
                       QStringLiteral(", link ") + equation.Link + QLatin1Char(')');
  }
  refused.removeDuplicates();
  return refused;
}

// Fills and saves one program file object five times, so each text must be saved before newFile
// clears it for the next. The first save that fails ends the work with false; files saved before
// it stay on disk.
bool WriteZAVPrograms(TEviewsShell& AShell, const TZAVPrograms& P, TInformer* AInformer,
                      QString* AError) {
  // Set before any line is added, since the time codes in the programs are made at the shell's
  // frequency.
  AShell.SetFrequency(P.Frequency);
  auto* file = dynamic_cast<TEviewsProgFile*>(AShell.ProgFile());
  if (!file) return false;
  // The folder set here is also the one RelativeFolder measures from, so it has to be in place
  // before the folder settings are added.
  const auto newFile = [&](const char* AName) {
    file->Clear();
    file->SetFolder(P.ModelFolder);
    file->SetSimpleFileName(QLatin1String(AName));
    file->SetTimeSpan(P.TotalSpan);
    return file;
  };
  const auto save = [&](TEviewsProgFile* AFile) { return AFile->Save(AInformer, AError); };

  TEviewsProgFile* f = newFile("pemla_workfile.prg");
  f->AddHeader(QStringLiteral("ZAV Workfile & Data"));
  f->AddBlank();
  f->AddModeLine(P.Quiet);
  f->AddBlank();
  // The workfile has to exist before the read command, which loads the series into it. The result
  // of AddChangeDirectory is not needed: BuildModel has already refused a path it would reject.
  f->AddCreateWorkfile(P.Workfile);
  f->AddChangeDirectory(P.ModelFolder);
  // A count below 0 means the data file could not be opened; the read line is then left out and
  // BuildModel reports the file.
  if (P.DataInputLines >= 0)
    f->Add(QStringLiteral("read(t,t=dat,skiprow=1) ") + Quoted(P.DataInputFile) + QLatin1Char(' ') +
           QString::number(P.DataInputLines));
  f->AddBlank();
  // The page is renamed before it is copied, so raw_data keeps the series as they were read and
  // the model works on the copy, page zav.
  f->Add(QStringLiteral("pagerename untitled raw_data"));
  f->Add(QStringLiteral("pagecopy(page=zav) *"));
  f->AddBlank();
  const QString docu = P.DocuFolder;
  AddQuotedSetting(*f, "%FolderEquation=", f->RelativeFolder(P.EquationFolder));
  AddQuotedSetting(*f, "%FolderOutput=", f->RelativeFolder(P.OutputFolder));
  AddQuotedSetting(*f, "%FolderDocu=", f->RelativeFolder(docu));
  AddQuotedSetting(*f, "%FolderDocuDiagnostics=",
                   f->RelativeFolder(InFolder(docu, QStringLiteral("diagnostics"))));
  AddQuotedSetting(*f, "%FolderDocuEstimation=",
                   f->RelativeFolder(InFolder(docu, QStringLiteral("estimation"))));
  AddQuotedSetting(*f, "%FolderDocuEvaluation=",
                   f->RelativeFolder(InFolder(docu, QStringLiteral("evaluation"))));
  AddQuotedSetting(*f, "%FolderDocuSimulation=",
                   f->RelativeFolder(InFolder(docu, QStringLiteral("simulation"))));
  f->AddBlank();
  // Paired with P.Docu by position. The order must match that of ZS::Docu, from which
  // GatherPrograms fills the flags; a swap here would silently switch the wrong output.
  const std::array<const char*, 6> docuNames{
      "%DocuEstimationOutput=", "%DocuEstimationEquations=", "%DocuDiagnosticTests=",
      "%DocuSimulationGraphs=", "%DocuSimulationTables=",    "%RunScenarios="};
  for (size_t i = 0; i < docuNames.size(); ++i)
    AddQuotedSetting(*f, docuNames[i], P.Docu[i] ? QStringLiteral("1") : QStringLiteral("0"));
  f->AddBlank();
  // A missing span gives an empty setting. The end uses the finish rule: at quarterly frequency 30
  // September 2012 gives 2012q3, but 15 September 2012 gives 2012q2, because that quarter is not
  // complete.
  const auto code = [f](bool AFinish, const TTimeSpan* ASpan) {
    return ASpan ? f->TimeCode(AFinish, AFinish ? ASpan->EndDate() : ASpan->BegDate()) : QString();
  };
  // Estimation runs over the ex-post span and the forecast over the ex-ante span.
  AddQuotedSetting(*f, "%beg_est=", code(false, P.ExPostSpan));
  AddQuotedSetting(*f, "%stop_est=", code(true, P.ExPostSpan));
  AddQuotedSetting(*f, "%start_prog=", code(false, P.ExAnteSpan));
  AddQuotedSetting(*f, "%end_prog=", code(true, P.ExAnteSpan));
  if (!save(f)) return false;

  f = newFile("pemla_policysettings.prg");
  f->AddHeader(QStringLiteral("Policy settings"));
  f->AddBlank();
  // These two switches take "j" and "n", unlike the documentation switches above with "1" and "0".
  AddQuotedSetting(*f, "%w_rule=", P.WageRule ? QStringLiteral("j") : QStringLiteral("n"));
  AddQuotedSetting(*f, "%taylor_rule=", P.TaylorRule ? QStringLiteral("j") : QStringLiteral("n"));
  if (!save(f)) return false;

  // Type 2 equations are estimated; type 1 equations enter the model object as definitions. An
  // equation of another type is written to none of the programs.
  const auto estimated = [](const TZAVEquation& AEquation) { return AEquation.EquationType == 2; };
  f = newFile("pemla_lsequations.prg");
  f->AddHeader(QStringLiteral("ZAV Stochastic Equations"));
  f->AddBlank();
  f->AddComment(QStringLiteral("Long-run equations"));
  f->AddBlank();
  // A long-run equation is estimated once for every error-correction equation that uses it.
  QHash<QString, int> users;
  for (const TZAVEquation& user : P.Equations)
    if (user.CointegrationMethod == 2)
      for (const QString& id : user.LongRunIDs)
        ++users[id];
  // A long-run equation named by two equations with cointegration method 2 is written twice, and
  // one named by none is left out. The block stands before the short-run equations because their
  // residual terms refer to these equations.
  for (const TZAVEquation& longRun : P.Equations) {
    if (!estimated(longRun) || !longRun.LongRun) continue;
    for (int i = users.value(longRun.ID); i > 0; --i)
      f->AddLines(longRun.Code);
  }
  f->AddBlank();
  f->AddComment(QStringLiteral("Short-run equations"));
  f->AddBlank();
  for (const TZAVEquation& equation : P.Equations)
    if (estimated(equation) && !equation.LongRun) f->AddLines(equation.Code);
  if (!save(f)) return false;

  f = newFile("pemla_zav.dbl");
  f->AddHeader(QStringLiteral("ZAV Model Object"));
  f->AddBlank();
  f->AddComment(QStringLiteral("Definitions"));
  f->AddBlank();
  for (const TZAVEquation& equation : P.Equations)
    if (equation.EquationType == 1) f->AddLines(equation.Code);
  f->AddBlank();
  f->AddComment(QStringLiteral("Stochastic Equations"));
  f->AddBlank();
  // Estimated equations enter the model by reference, a colon and the equation's name, whereas
  // definitions are pasted as text. The name must therefore be the one the equation has in the
  // workfile.
  for (const TZAVEquation& equation : P.Equations)
    if (estimated(equation) && !equation.LongRun) f->Add(QLatin1Char(':') + equation.EquationName);
  if (!save(f)) return false;

  f = newFile("pemla_outputexit.prg");
  f->AddHeader(QStringLiteral("ZAV Output and Exit module"));
  f->AddBlank();
  // EViews writes series over the current sample, so the sample is set to the total span before
  // the results are written.
  f->AddSmpl(P.TotalSpan);
  f->AddBlank();
  f->Add(QStringLiteral("wfsave ") + P.Workfile);
  f->AddBlank();
  // The list is put together while the program runs, so a series the workfile does not have is
  // left out instead of stopping the write command. With A_0 and B_0 present it becomes " A_0
  // B_0", and the braces later paste it into the command.
  f->Add(QStringLiteral("%outputserieslist = \"\""));
  for (const QString& series : P.OutputCodes) {
    f->Add(QStringLiteral("if @isobject(") + Quoted(series) + QStringLiteral(") = 1 then"));
    f->Add(QStringLiteral("  %outputserieslist=%outputserieslist+") +
           Quoted(QLatin1Char(' ') + series));
    f->Add(QStringLiteral("endif"));
  }
  f->AddBlank();
  f->Add(QStringLiteral("write(t=txt,t,d=c) ") + Quoted(P.DataOutputFile) +
         QStringLiteral(" {%outputserieslist}"));
  f->AddBlank();
  // Must stay the last line, since commands behind it would not run.
  if (P.Exit) f->Add(QStringLiteral("exit"));
  return save(f);
}

// ---- TZAVModel ----

const TAgentClass* TZAVModel::StaticAgentClass() {
  // The class is registered on the first call; later calls return the same pointer.
  static const TAgentClass* cls = RegisterAgentClass<TZAVModel, TModelAgent>();
  return cls;
}

// This and the next method go through TEquationLink, so a series code is taken apart here by the
// same rules as in the equation links.
bool TZAVModel::StripCountryFromSeriesCode(const QString& ASeriesCode, QString& AResidualCode,
                                           QString& ACountryCode) {
  return TEquationLink::StripCountryFromModelCode(ASeriesCode, AResidualCode, ACountryCode);
}

bool TZAVModel::StripSeriesTypeFromSeriesCode(const QString& ASeriesCode, QString& AResidualCode,
                                              QString& AItemID, int& ASeriesType) {
  return TEquationLink::ModelCodeResolver().StripSeriesTypeFromSeriesCode(
      ASeriesCode, AResidualCode, AItemID, ASeriesType);
}

void TZAVModel::CreateSlots() {
  TModelAgent::CreateSlots();
  // Looked up after the base class has made its slots. If the data folder slot is absent the index
  // is -1 and the new folder slots stay at the end.
  int at = FSlots->IndexOfName(MS::DataFolder);
  for (const QString& name : {ZS::EquationFolder, ZS::OutputFolder, ZS::DocuFolder}) {
    // The caption is the name less its last seven characters, the length of " Folder"; a name with
    // a different ending would get a mutilated caption.
    TSlot* slot = FSlots->AddSlotFolder(name, name.left(name.size() - 7), QString(), false);
    slot->SetInitSavable(false);
    // Raising the index before each move keeps the order of the list: with the data folder at 5
    // the three slots land at 6, 7 and 8.
    if (at >= 0) FSlots->MoveSlot(slot, ++at);
  }
  FSlots->AddSlotHeader(QStringLiteral("Header Documenting"), QStringLiteral("Documenting"));
  const std::array<const char*, 6> captions{"Estimation Output", "Estimation Equations",
                                            "Diagnostic Tests",  "Simulation Graphs",
                                            "Simulation Tables", "Run Scenarios"};
  // Captions and slot names are matched by position, so a new entry has to be added to both at the
  // same place.
  for (size_t i = 0; i < ZS::Docu.size(); ++i)
    FSlots->AddSlotBoolean(QLatin1String(ZS::Docu[i]), QLatin1String(captions[i]), true, true);
  FSlots->AddSlotHeader(QStringLiteral("Header Configure"), QStringLiteral("Configure"));
  FSlots->AddSlotBoolean(ZS::WageRule, ZS::WageRule, false, true);
  FSlots->AddSlotBoolean(ZS::TaylorRule, ZS::TaylorRule, false, true);
}

// Computed from the main folder at each call; nothing is created on disk. The folders numbered 3
// to 5 come from UpdateZAVFolders instead, which stores them in slots.
QString TZAVModel::GetModelFolderPath() const {
  return InFolder(SlotText(MS::MainFolder), QStringLiteral("1_model"));
}

QString TZAVModel::GetDataFolderPath() const {
  return InFolder(SlotText(MS::MainFolder), QStringLiteral("2_data"));
}

// The names must stay the same as those WriteZAVPrograms puts in the %FolderDocu settings,
// otherwise the programs would be pointed at folders that were not created.
QStringList TZAVModel::DocuSubFolders() const {
  const QString docu = SlotText(ZS::DocuFolder);
  return {
      InFolder(docu, QStringLiteral("diagnostics")), InFolder(docu, QStringLiteral("estimation")),
      InFolder(docu, QStringLiteral("evaluation")), InFolder(docu, QStringLiteral("simulation"))};
}

// Overwrites whatever the three slots hold, so a path typed into one of them lasts only until the
// next update.
void TZAVModel::UpdateZAVFolders() {
  const QString main = SlotText(MS::MainFolder);
  SetSlotText(ZS::EquationFolder, InFolder(main, QStringLiteral("3_equations")));
  SetSlotText(ZS::OutputFolder, InFolder(main, QStringLiteral("4_output")));
  SetSlotText(ZS::DocuFolder, InFolder(main, QStringLiteral("5_docu")));
}

void TZAVModel::UpdateFileSlots() {
  TModelAgent::UpdateFileSlots();
  UpdateZAVFolders();
}

void TZAVModel::SlotValueChangedLogic(TSlot* ASlot) {
  TModelAgent::SlotValueChangedLogic(ASlot);
  // Reacts to the main folder alone, so setting the three derived folders does not start another
  // round. It is skipped during creation, when those slots may not have been added yet.
  if (ASlot && !Creating() && ASlot->Name() == MS::MainFolder) UpdateZAVFolders();
}

bool TZAVModel::SlotGetEnabled(TSlot* ASlot) {
  if (ASlot && ASlot->Name() == MS::FixedCode) return false;
  return TModelAgent::SlotGetEnabled(ASlot);
}

bool TZAVModel::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  // Software record "1" is EViews, and BuildModel writes its programs only for an EViews shell.
  if (ASlot && ARecord && ASlot->Name() == MS::Software) return ARecord->ID() == QLatin1String("1");
  return TModelAgent::IsValidSlotRecord(ASlot, ARecord);
}

void TZAVModel::CreateEditionFolders() {
  TModelAgent::CreateEditionFolders();
  // With an empty main folder the derived paths would lie at the root of the drive, so nothing is
  // created then, nor when the folder name fails the check.
  if (SlotText(MS::MainFolder).isEmpty() || !CheckPlainNames({MS::MainFolderName})) return;
  QStringList folders{SlotText(ZS::DocuFolder)};
  folders << DocuSubFolders() << SlotText(ZS::EquationFolder) << SlotText(ZS::OutputFolder);
  // Each failure is reported and the remaining folders are still tried, unlike in
  // CreateModelFolders, which stops at the first. A folder that already exists counts as success.
  for (const QString& folder : folders)
    if (!QDir().mkpath(folder)) Fail(folder, QStringLiteral("Unable to create folder."));
}

// On a failure found here AError holds the path of the folder and no explanation; the caller adds
// the text. Folders made before the failure stay.
bool TZAVModel::CreateModelFolders(QString& AError) {
  if (!TModelAgent::CreateModelFolders(AError)) return false;
  QStringList folders{SlotText(MS::DataFolder), SlotText(ZS::EquationFolder),
                      SlotText(ZS::OutputFolder), SlotText(ZS::DocuFolder)};
  folders << DocuSubFolders();
  for (const QString& folder : folders)
    if (!QDir().mkpath(folder)) {
      AError = folder;
      return false;
    }
  return true;
}

// Copies the resource file to the target first and then writes it again with the items' series
// merged in. False means a precondition, the copy or a write failed; series without a line in the
// table still give true, with a notice.
bool TZAVModel::BuildDataFile() {
  const QString resourceID = SlotText(MS::InputResource);
  const TResourceManager* resources = TResourceManager::Instance();
  const TResourceAgent* resource =
      resources && !resourceID.isEmpty() ? resources->GetResourceAgentByID(resourceID) : nullptr;
  if (!resource || !resource->ActiveEdition()) {
    Fail(QStringLiteral("Missing input resource: unable to build data file."));
    return false;
  }
  const QString source = resource->ActiveEditionFile();
  if (source.isEmpty() || !QFileInfo(source).isFile()) {
    Fail(source, QStringLiteral("Input resource file not found."));
    return false;
  }
  if (!CheckPlainNames({MS::MainFolderName, MS::DataInputFileName})) return false;
  const QString target = SlotText(MS::DataInputFile);
  QString error;
  // A new model's first run comes here before the model program is built.
  if (!CreateModelFolders(error)) {
    Fail(error, QStringLiteral("Unable to create model folders."));
    return false;
  }
  QByteArray table;
  QFile input(source);
  if (input.open(QIODevice::ReadOnly))
    table = input.readAll();
  else
    error = input.errorString();
  // Each step runs only while error is empty, so the first failure is the one reported. The target
  // has to lie under the model's main folder before anything is written to it.
  if (error.isEmpty() && !IsPathUnderRoot(SlotText(MS::MainFolder), target))
    error = QStringLiteral("Invalid folder or file name.");
  if (error.isEmpty()) WriteFileAtomically(target, table, &error);
  if (!error.isEmpty()) {
    Fail(QStringLiteral("Source: ") + source, QStringLiteral("Destination: ") + target,
         QStringLiteral("Unable to copy file: ") + error);
    return false;
  }
  // Entry i + 1 of a line holds period i of the time axis, where the program's workfile starts.
  std::vector<TDataFileSeries> series;
  const QList<TDataItem*> items = ModelItems(ItemIDs());
  TProgress& progress = Progress();
  progress.Init(int(items.size()), QStringLiteral("Building data file"));
  for (const TDataItem* item : items) {
    // A break by the user ends the gathering, not the method: the series collected so far are
    // still merged and written.
    if (progress.IncCheckBreakByUser()) break;
    for (const TResourceBlock* block : BlocksOfResource(item, resourceID)) {
      TSeries* values = block->Series();
      // Blocks without a series or a code are passed over here and so do not appear among the
      // missing codes.
      if (!values || block->SeriesCode().isEmpty()) continue;
      TDataFileSeries entry;
      entry.Code = block->SeriesCode();
      // Prices of display type 1 are multiplied by 100, the counterpart of the 0.01 the link gives
      // them: a cell of 1.045 is written as 104.5.
      entry.Factor =
          block->SeriesTypeID() == SeriesTypePrice && block->DisplayTypeID() == 1 ? 100 : 1;
      entry.FirstEntry = 1;
      entry.Values.reserve(size_t(qMax(values->Count(), 0)));
      for (int i = 0; i < values->Count(); ++i) {
        const TSeriesCell cell = values->Cells(i);
        // An invalid cell keeps its place as NaN, so that later values do not slip to an earlier
        // period; the merge turns it into an empty entry.
        entry.Values.push_back(cell.Valid() ? cell.Value() : std::nan(""));
      }
      series.push_back(std::move(entry));
    }
  }
  progress.Stop();
  QStringList missing;
  // Merges into the table still held in memory, not into the file just written. If this write
  // fails, the method returns false after the plain copy was already made.
  if (!WriteFileAtomically(target, MergeSeriesIntoDataTable(table, series, &missing), &error)) {
    Fail(target, error);
    return false;
  }
  // The copy alone is no data file of the model's items: say which series stayed out.
  TInformer* informer = Informer();
  // The file is complete at this point; what follows only chooses the notice.
  if (!informer) return true;
  if (series.empty())
    informer->NotifySkipped(target,
                            QStringLiteral("No item of the model has series of the input resource: "
                                           "nothing merged into the data file."));
  else if (missing.size() == qsizetype(series.size()))
    informer->NotifySkipped(target,
                            QStringLiteral("None of the series codes has a line in the data file: "
                                           "nothing merged. Codes: ") +
                                missing.join(QStringLiteral(", ")));
  else if (!missing.isEmpty())
    informer->NotifySkipped(
        target, QStringLiteral("Series codes without a line in the data file, left out: ") +
                    missing.join(QStringLiteral(", ")));
  else
    informer->NotifyDone(target, QString::number(series.size()) +
                                     QStringLiteral(" series merged into the data file."));
  return true;
}

// Works in two passes: the first only reads and asks about locators made by hand, the second
// rebuilds the blocks item by item. False means the user refused, and then nothing has been
// changed.
bool TZAVModel::LinkResources() {
  const QString input = SlotText(MS::InputResource), output = SlotText(MS::OutputResource);
  const QList<TDataItem*> items = ModelItems(ItemIDs());
  // A block of a series locator is the item's own setting, made by hand: it goes only when the
  // user agrees. A block an earlier link made (the code and kind this one gives) goes unasked.
  // The input and the output resource may be one.
  QStringList linked{input};
  // A resource used for both is listed once, so that its blocks are not visited twice.
  if (output != input) linked << output;
  const auto isLinkBlock = [&input, &output](const TResourceBlock* ABlock,
                                             const QList<TZAVLinkBlock>& AInput,
                                             const QList<TZAVLinkBlock>& AOutput) {
    // When input and output are the same resource, a block counts as the link's own if it matches
    // either list.
    return (ABlock->ResourceID() == input && IsZAVLinkBlock(ABlock, AInput)) ||
           (ABlock->ResourceID() == output && IsZAVLinkBlock(ABlock, AOutput));
  };
  QStringList dropped;
  for (const TDataItem* item : items) {
    QList<TZAVLinkBlock> inputBlocks, outputBlocks;
    ZAVLinkBlocks(item, inputBlocks, outputBlocks);
    for (const QString& resource : linked)
      for (const TResourceBlock* block : BlocksOfResource(item, resource))
        if (!block->SeriesLocatorID().isEmpty() && !isLinkBlock(block, inputBlocks, outputBlocks))
          dropped << item->Caption() + QStringLiteral(": ") + ZAVLocatorName(block);
  }
  dropped.removeDuplicates();
  if (!dropped.isEmpty()) {
    TModalDialog& dialog = ModalDialog();
    dialog.Clear();
    dialog.Text().Add(
        QStringLiteral("Linking replaces these series locators of the model's items by the "
                       "model's series codes:"));
    for (const QString& entry : dropped)
      dialog.Text().Add(entry);
    dialog.Text().Add(QString());
    dialog.Text().Add(QStringLiteral("Drop these series locators?"));
    if (!dialog.Yes(QStringLiteral("Link Resources"))) {
      if (TInformer* informer = Informer())
        informer->NotifySkipped(
            QStringLiteral("Link Resources"),
            QStringLiteral("Not linked: the items keep their series locators."));
      return false;
    }
  }
  // The model's results are read and written at the model's own frequency.
  const TSlot* frequencySlot = SlotByName(QStringLiteral("FrequencyID"));
  // A missing slot or a negative frequency falls back to yearly.
  const int frequency =
      frequencySlot && frequencySlot->VIDInt() >= 0 ? frequencySlot->VIDInt() : FrequencyYear;
  // The new blocks are series locators of the items, so that they are kept when the program ends.
  TRecordList* locatorRecords = MetadataRecords(QStringLiteral("SeriesLocator"));
  IRecordStore* locatorStore = locatorRecords ? locatorRecords->Proxy() : nullptr;
  const TResourceManager* resources = TResourceManager::Instance();
  const IUserAgent* user = Services().UserAgent;
  QString locatorError;
  TProgress& progress = Progress();
  progress.Init(int(items.size()), QStringLiteral("Linking Resources to Items"));
  for (TDataItem* item : items) {
    // After a break the items already handled keep their new links and the remaining ones keep
    // their old blocks.
    if (progress.IncCheckBreakByUser()) break;
    TResourceBlockList* blocks = item->ResourceBlocks();
    if (!blocks) continue;
    QList<TZAVLinkBlock> inputBlocks, outputBlocks;
    ZAVLinkBlocks(item, inputBlocks, outputBlocks);
    // The block slots go first: they must not outlive their blocks until the item rebuilds them.
    ::RemoveBlockSlots(item->Slots());
    // Their locators leave the active ones too: a new block would take the locator of its place.
    // The locators an earlier link made leave the table as well.
    QStringList locators, replaced;
    TSlot* active = item->Slots()->GetSlotByName(QStringLiteral("Series Locators"));
    if (active) locators = ValueTextToEntries(active->Value());
    for (const QString& resource : linked)
      for (const TResourceBlock* block : BlocksOfResource(item, resource)) {
        // The locator IDs are read here because RemoveResource below takes away the blocks that
        // hold them.
        locators.removeAll(block->SeriesLocatorID());
        if (!block->SeriesLocatorID().isEmpty() && isLinkBlock(block, inputBlocks, outputBlocks))
          replaced << block->SeriesLocatorID();
      }
    // Removes every block of both resources, including those without a locator.
    for (const QString& resource : {input, output})
      if (!resource.isEmpty()) blocks->RemoveResource(resource);
    // New blocks wait in this list until the active locators slot is up to date. Locator is null
    // when no record could be made; Resource and Block then suffice to configure the block
    // directly.
    struct TPending {
      TRecord* Locator;
      QString Resource;
      TZAVLinkBlock Block;
    };
    QList<TPending> pending;
    // Input blocks come before output blocks, and the locator IDs are appended in the same order.
    // With one resource for both, it receives both lists, for example C01 and C01_0.
    for (const auto& [resource, list] :
         {std::pair{input, &inputBlocks}, std::pair{output, &outputBlocks}}) {
      if (resource.isEmpty()) continue;
      for (const TZAVLinkBlock& block : *list) {
        TRecord* locator = nullptr;
        QString error;
        if (!locatorStore)
          error = QStringLiteral("No series locator table.");
        else if (!locatorStore->MakeRecord(nullptr, locator, error) || !locator)
          locator = nullptr;
        if (locator) {
          locator->SetValuesByName(SeriesLocatorField::Version, 1);
          locator->SetValuesByName(SeriesLocatorField::ItemID, item->ID());
          locator->SetValuesByName(SeriesLocatorField::ResourceID, resource);
          locator->SetValuesByName(SeriesLocatorField::FrequencyID, QString::number(frequency));
          TSeriesLocatorRegistry registry;
          // Series type, display type, factor and code are the same values Configure gets below,
          // so a block describes the same series with or without a locator.
          registry.Encode(0, 3, block.SeriesType, block.DisplayType, block.Factor, block.Code,
                          QString(), 0, 0, 0, 0);
          locator->SetValuesByName(SeriesLocatorField::Registry, registry.Values());
          if (resources) resources->UpdateSeriesLocatorName(locator);
          locators << locator->ID();
        } else if (locatorError.isEmpty()) {
          // Only the first reason is kept, so a missing table gives one message after the loop and
          // not one for every block.
          locatorError =
              error.isEmpty() ? QStringLiteral("Unable to make a series locator.") : error;
        }
        pending.push_back({locator, resource, block});
      }
    }
    if (active) {
      // The slot is set between LogicOff and LogicOn because it already names locators whose
      // blocks are made only in the next loop.
      active->LogicOff();
      active->SetValue(EntriesToValueText(locators));
      active->LogicOn();
    }
    for (const TPending& entry : pending)
      if (TResourceBlock* added = blocks->AddResourceBlock()) {
        if (entry.Locator)
          added->AssignSeriesLocator(entry.Locator);
        else
          added->Configure(entry.Resource, frequency, 0, entry.Block.Factor,
                           entry.Block.DisplayType, entry.Block.SeriesType, 3, entry.Block.Code);
      }
    QString text;
    // Only records an earlier link made are erased, and only where the user may write them. A
    // locator made by hand leaves the item's active list but its record stays in the table.
    for (const QString& id : replaced)
      if (const TRecord* old = locatorRecords ? locatorRecords->GetByID(id) : nullptr;
          old && locatorStore && (!user || user->CanWriteRecord(old)))
        locatorStore->EraseRecord(id, text);
    // Sent once the item's blocks, slot and locators agree again, so a receiver does not meet a
    // half-built item.
    FMessenger->Send(msgAssignResourceToItem, item);
  }
  progress.Stop();
  // Blocks without a locator work until the program ends: say that they are not kept.
  if (!locatorError.isEmpty())
    Fail(QStringLiteral("SeriesLocator"),
         locatorError + QStringLiteral(" The links last until the program ends."));
  // Also true after a break or when locators could not be made, since the blocks work in the
  // running program either way.
  return true;
}

// Reads the model's state into plain values and writes no file, so the names can be checked before
// anything changes on disk. The spans are pointers taken from the time agent, not copies.
TZAVPrograms TZAVModel::GatherPrograms() {
  TZAVPrograms p;
  p.ModelFolder = SlotText(MS::ModelFolder);
  p.EquationFolder = SlotText(ZS::EquationFolder);
  p.OutputFolder = SlotText(ZS::OutputFolder);
  p.DocuFolder = SlotText(ZS::DocuFolder);
  p.DataInputFile = SlotText(MS::DataInputFile);
  if (QFile input(p.DataInputFile); input.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = input.readAll();
    // Counts a last line without a break too: "a\nb" and "a\nb\n" both give 2, and an empty file
    // gives 0. The count stays unset when the file cannot be opened.
    p.DataInputLines = bytes.count('\n') + (bytes.isEmpty() || bytes.endsWith('\n') ? 0 : 1);
  }
  p.DataOutputFile = SlotText(MS::DataOutputFile);
  const TProjectManager* projects = TProjectManager::Instance();
  const TProjectAgent* project = projects ? projects->ActiveProject() : nullptr;
  const TSlot* line =
      project ? project->Slots()->GetSlotByName(ProjectSlot::SlotForecastLine) : nullptr;
  // DefCode "DE" and forecast line "2012a" give "DE-2012a"; without an active project the name
  // ends in the hyphen.
  p.Workfile =
      SlotText(QStringLiteral("DefCode")) + QLatin1Char('-') + (line ? line->Value() : QString());
  const TSlot* frequency = SlotByName(QStringLiteral("FrequencyID"));
  p.Frequency = frequency ? frequency->VIDInt() : -1;
  if (const TTimeAgent* time = TTimeAgent::Instance()) {
    p.TotalSpan = time->TotalSpan();
    p.ExPostSpan = time->ExPostSpan();
    p.ExAnteSpan = time->ExAnteSpan();
  }
  // A slot that does not exist reads as false.
  const auto flag = [this](const QString& AName) {
    const TSlot* slot = SlotByName(AName);
    return slot && slot->VBoolean();
  };
  p.Quiet = flag(MS::QuietMode);
  p.Exit = flag(MS::ExitAfterExecution);
  for (size_t i = 0; i < ZS::Docu.size(); ++i)
    p.Docu[i] = flag(QLatin1String(ZS::Docu[i]));
  p.WageRule = flag(ZS::WageRule);
  p.TaylorRule = flag(ZS::TaylorRule);

  QList<TEquationLink*> links;
  const TDataLinkManager* linkManager = TDataLinkManager::Instance();
  const TLinkAgentList* all = linkManager ? linkManager->GetLinks() : nullptr;
  // Keeps the link manager's order, which becomes the order of the equations in the written
  // programs.
  for (qsizetype i = 0; all && i < all->Count(); ++i)
    if (auto* link = dynamic_cast<TEquationLink*>(all->GetLinkAgent(i));
        link && ContainsLink(link->ID()))
      links << link;
  // The links by their definition, which a residual term names.
  QHash<QString, QString> linkOfDefinition;
  // Filled for every link before the equations are read, because a residual term may name a link
  // that comes later in the list.
  for (const TEquationLink* link : links)
    if (const TRecord* definition = link->Definition())
      linkOfDefinition.insert(definition->ID(), link->ID());
  for (TEquationLink* link : links) {
    TZAVEquation equation;
    equation.ID = link->ID();
    equation.Code = link->SourceCode();
    equation.EquationName = link->EquationName();
    equation.EquationType = link->EquationType();
    equation.LongRun = link->LongRun();
    equation.CointegrationMethod = link->CointegrationMethod();
    equation.Link = link->Caption();
    const TTermBlockList* blocks = link->TermBlocks();
    // A new set for each equation, so that codes from a shared long-run equation are listed under
    // every link that uses it.
    QSet<const TTermBlockList*> visited;
    CollectSeriesCodes(blocks, equation.Codes, visited);
    // The parameter vector is written with every coefficient that is estimated.
    for (int i = 1; blocks && i < blocks->Count(); ++i)
      if (const TTermBlock* block = blocks->GetTermBlock(i); block && !block->Restricted()) {
        equation.Codes.push_back({link->ParameterVectorName(), QStringLiteral("parameter vector")});
        break;
      }
    for (int i = 0; blocks && i < blocks->Count(); ++i)
      if (const TTermBlock* block = blocks->GetTermBlock(i);
          block && block->FunctionType() == FunctionTypeResid)
        if (const QString id = linkOfDefinition.value(block->ItemID());
            !id.isEmpty() && id != link->ID() && !equation.LongRunIDs.contains(id))
          equation.LongRunIDs << id;
    p.Equations.push_back(std::move(equation));
  }
  const QString output = SlotText(MS::OutputResource);
  for (const TDataItem* item : ModelItems(ItemIDs()))
    for (const TResourceBlock* block : BlocksOfResource(item, output))
      p.OutputCodes << block->SeriesCode();
  return p;
}

bool TZAVModel::RunModel() {
  // A program without output series would write an empty results file over the last one.
  const QString output = SlotText(MS::OutputResource);
  bool outputSeries = false;
  // One block of the output resource on any item is enough. An empty output resource matches no
  // block and so also stops the run.
  for (const TDataItem* item : ModelItems(ItemIDs()))
    if (!BlocksOfResource(item, output).isEmpty()) outputSeries = true;
  if (!outputSeries) {
    Fail(MS::OutputResource,
         QStringLiteral("No item of the model has a series of the output resource: the model "
                        "is not run and the results file stays. Link Resources first."));
    return false;
  }
  return TModelAgent::RunModel();
}

// The order matters: set the frequency, check the names, let the base class build, then write the
// programs. With a shell other than EViews just the frequency and the base class's part apply.
bool TZAVModel::BuildModel() {
  // The programs are written for the model's own shell, at the model's frequency.
  const TSlot* frequency = SlotByName(QStringLiteral("FrequencyID"));
  if (TEconometricShell* shell = Shell()) shell->SetFrequency(frequency ? frequency->VIDInt() : -1);
  auto* eviews = dynamic_cast<TEviewsShell*>(Shell());
  TZAVPrograms programs;
  if (eviews) {
    // Checked before the master program is copied, so that a refused name leaves no file written.
    programs = GatherPrograms();
    const QStringList refused = RefusedZAVProgramNames(programs);
    for (const QString& name : refused)
      Fail(name, QStringLiteral("Invalid code or path in a model program."));
    if (!refused.isEmpty()) return false;
  }
  if (!TModelAgent::BuildModel()) return false;
  if (!eviews) return true;
  // Reported without stopping: the programs are still written, with no read command in the
  // workfile program.
  if (programs.DataInputLines < 0)
    Fail(programs.DataInputFile, QStringLiteral("Input data file not found."));
  QString error;
  if (!WriteZAVPrograms(*eviews, programs, Informer(), &error)) return false;
  // Sent only after all program files have been saved.
  MessageToGUI(msgFilesChanged);
  return true;
}
