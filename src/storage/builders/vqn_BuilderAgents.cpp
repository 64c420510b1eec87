/*
 * Generates Pascal source files from what a developer enters in slots. Run calls BuildFiles, which
 * runs one Build method after another; such a method fills the shared FWorkList, and SaveWorkList
 * writes it out after moving the old file to a backup name. PreviewText uses the same Build
 * methods without saving. TSlotValueListBuilder edits its own copy of the text value lists and
 * writes three include files, while TAgentBuilder composes an agent unit, its form unit and the
 * form. CreateObjects has to come before the slots are worked with, since it makes the lists they
 * rely on.
 */
#include "storage/builders/vqn_BuilderAgents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "storage/builders/vqn_Classes_Units.h"
#include "storage/builders/vqn_DesignAgent.h"

namespace {

// Fills the Value slots that lie past the end of the current list.
const QString NA = QStringLiteral("<NA>");

namespace SVLSlot {
const QString ConstantsFile = QStringLiteral("SlotValueList Constants File");
const QString VariablesFile = QStringLiteral("SlotValueList Variables File");
const QString ImplementationFile = QStringLiteral("SlotValueList Implementation File");
const QString CurrentList = QStringLiteral("Current List");
const QString ListName = QStringLiteral("List Name");
const QString ListCount = QStringLiteral("Number of List Values");
const QString Value = QStringLiteral("Value");
// Both the number of Value slots created and the upper limit of the count slot, so a loop over
// instances 0 to 99 finds a slot for every index.
constexpr int MaxValues = 100;
} // namespace SVLSlot

namespace ALTSlot {
const QString ProjectCode = QStringLiteral("Project Code");
const QString AgentFolder = QStringLiteral("Agent Folder");
const QString Ancestor = QStringLiteral("ALT Ancestor Class");
const QString Class = QStringLiteral("ALT-Class");
const QString SlotCount = QStringLiteral("Number of Slots");
const QString SlotName = QStringLiteral("Slot Name");
const QString Caption = QStringLiteral("Caption");
const QString DataType = QStringLiteral("Data Type");
const QString ValueList = QStringLiteral("Value List");
const QString InitValue = QStringLiteral("Init Value");
const QString Editable = QStringLiteral("Editable");
const QString ALTMessages = QStringLiteral("ALT-Message Response");
const QString GUIAncestor = QStringLiteral("GUI Ancestor Class");
const QString GUIClass = QStringLiteral("GUI-Class");
const QString GUIMessages = QStringLiteral("GUI-Message Response");
const QString ALTUnit = QStringLiteral("ALT-Unit");
const QString GUIUnit = QStringLiteral("GUI-Unit");
const QString GUIForm = QStringLiteral("GUI-Form");
} // namespace ALTSlot

// Turns a unit's file name into the name for a uses clause: "vqn_NewAgent.pas" gives
// "vqn_NewAgent". It cuts at the last dot, and a name without a dot comes back unchanged.
QString WithoutExtension(const QString& AFileName) {
  const qsizetype dot = AFileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? AFileName : AFileName.left(dot);
}

// Adds the slash between folder and file when it is missing: "inc" and "a.inc" give "inc/a.inc".
// An empty folder gives the bare file name, not a path from the root.
QString FolderFile(const QString& AFolder, const QString& AFileName) {
  QString folder = NormalizeSeparators(AFolder);
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + AFileName;
}

} // namespace

// ---- TBuilder ----

const TAgentClass* TBuilder::StaticAgentClass() {
  // The static registers the class on the first call; later calls return the same pointer, so
  // class pointers can be compared directly, as BuildClassList does.
  static const TAgentClass* cls = RegisterAgentClass<TBuilder, TAgent>();
  return cls;
}

TBuilder::TBuilder(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

QString TBuilder::MakeIdentifier(const QString& AText) {
  // The leading :: reaches the free function. Without it the name would find this member again and
  // recurse without end.
  return ::MakeIdentifier(AText);
}

void TBuilder::InitializeProperties() {
  TAgent::InitializeProperties();
  // Set after the base call, so that a default from the base cannot replace it.
  FSysAdminOnly = true;
}

// The handlers drop the message, so DoDelete, DoModify and DoNew must take their input from the
// builder's own state. The lambdas hold this and must not be called once the builder is gone.
void TBuilder::RegisterTaskEvents() {
  TAgent::RegisterTaskEvents();
  FTaskEvents->AddTask(msgBuilderDelete, [this](TAgentMessage&) { DoDelete(); });
  FTaskEvents->AddTask(msgBuilderModify, [this](TAgentMessage&) { DoModify(); });
  FTaskEvents->AddTask(msgBuilderNew, [this](TAgentMessage&) { DoNew(); });
}

// ---- TLocalBuilder ----

const TAgentClass* TLocalBuilder::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TLocalBuilder, TBuilder>();
  return cls;
}

TLocalBuilder::TLocalBuilder(const TAgentCreateArgs& AArgs) : TBuilder(AArgs) {}

void TLocalBuilder::InitializeProperties() {
  TBuilder::InitializeProperties();
  // Run writes the files.
  FCanRun = true;
}

TLocalBuilder::~TLocalBuilder() = default;

// Puts a tilde in place of the first letter of the extension: "a.pas" becomes "a.~as". A name
// without an extension gets ".~" added, and "a." becomes "a.~".
QString TLocalBuilder::BackupName(const QString& AFileName) {
  const QString name = NormalizeSeparators(AFileName);
  const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A dot before the last slash belongs to a folder, as in "v1.2/file". With neither dot nor slash
  // both are -1, so the test also catches a plain "file".
  if (dot <= slash) return name + QStringLiteral(".~");
  if (dot + 1 >= name.size()) return name + QLatin1Char('~');
  QString backup = name;
  backup[dot + 1] = QLatin1Char('~');
  return backup;
}

// Replaces AFileName with the lines of FWorkList and keeps one earlier version as the backup. A
// failure at any step returns false with the reason in AError, which may be null. If the write
// itself fails, the previous text is found under the backup name.
bool TLocalBuilder::SaveWorkList(const QString& AFileName, QString* AError) {
  const QString file = NormalizeSeparators(AFileName);
  const QString backup = BackupName(file);
  const auto fail = [AError](const QString& AText) {
    if (AError) *AError = AText;
    return false;
  };
  // The old backup has to go first, because QFile::rename does not overwrite an existing file.
  if (QFileInfo::exists(backup) && !QFile::remove(backup))
    return fail(QStringLiteral("Unable to delete the backup file ") + backup);
  if (QFileInfo::exists(file) && !QFile::rename(file, backup))
    return fail(QStringLiteral("Unable to move ") + file + QStringLiteral(" to ") + backup);
  QByteArray text;
  // The last line gets its line feed too, and an empty work list writes an empty file.
  for (const QString& line : std::as_const(FWorkList))
    text += line.toUtf8() + '\n';
  QString error;
  if (!WriteFileAtomically(file, text, &error)) return fail(error);
  return true;
}

// The result of BuildFiles is dropped here; both builders report success and failure through
// FInformer instead.
void TLocalBuilder::Run() {
  BuildFiles();
}

// ---- TSlotValueListBuilder ----

const TAgentClass* TSlotValueListBuilder::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TSlotValueListBuilder, TLocalBuilder>();
  return cls;
}

namespace {
// A QPointer turns null by itself when its builder is destroyed, so Instance() then returns null
// and not a dangling pointer.
QPointer<TSlotValueListBuilder> GSlotValueListBuilder;
QPointer<TAgentBuilder> GAgentBuilder;
} // namespace

TSlotValueListBuilder::TSlotValueListBuilder(const TAgentCreateArgs& AArgs)
    : TLocalBuilder(AArgs) {}

TSlotValueListBuilder::~TSlotValueListBuilder() = default;

TSlotValueListBuilder* TSlotValueListBuilder::Instance() {
  return GSlotValueListBuilder.data();
}

// Makes this builder the one Instance() returns; until then that is null or an earlier builder. If
// several are made, the last to pass here wins.
void TSlotValueListBuilder::ComposeIdentity() {
  TLocalBuilder::ComposeIdentity();
  FName = ClassCaption() + QStringLiteral(" - SlotValueListBuilder");
  GSlotValueListBuilder = this;
}

void TSlotValueListBuilder::CreateObjects() {
  TLocalBuilder::CreateObjects();
  // A copy: the builder's edits never touch the lists the running program uses.
  FWorkSlotValueLists = std::make_unique<TTextValueListContainer>();
  const TTextValueListContainer& global = TextValueLists();
  for (qsizetype i = 0; i < global.Count(); ++i) {
    const TTextValueList* list = global.GetList(i);
    // A list skipped here shifts the indexes of those after it, so an index into the global lists
    // does not fit the copy. The other methods therefore cross over by name.
    if (!list) continue;
    TTextValueList* copy = FWorkSlotValueLists->NewList(list->Name());
    for (qsizetype j = 0; j < list->Count(); ++j)
      copy->Add(list->GetSafeString(j));
  }
}

void TSlotValueListBuilder::CreateSlots() {
  TLocalBuilder::CreateSlots();
  TSlotList* l = FSlots.get();
  l->AddSlotText(SVLSlot::ConstantsFile, QString(),
                 QStringLiteral("vqn_ConstantsConst-TextValueLists.inc"), true);
  l->AddSlotText(SVLSlot::VariablesFile, QString(),
                 QStringLiteral("vqn_VariablesVar-TextValueLists.inc"), true);
  l->AddSlotText(SVLSlot::ImplementationFile, QString(),
                 QStringLiteral("vqn_VariablesInitialization-TextValueLists.inc"), true);
  // The choice runs over the global lists, not the copy. Its index has to be turned into a name
  // through TextValueLists() before the copy is searched.
  l->AddSlotSelectListIndex(SVLSlot::CurrentList, QString(), &TextValueLists(), 0, true);
  l->AddSlotText(SVLSlot::ListName, QString(), NA, true);
  l->AddSlotInteger(SVLSlot::ListCount, QString(), 2, true)
      ->SetLimits(2, SVLSlot::MaxValues, false);
  // All the Value slots share one name and are told apart by instance, 0 to 99. They all exist
  // from the start; SlotGetEnabled decides which of them can be used.
  for (int i = 0; i < SVLSlot::MaxValues; ++i)
    l->AddSlotText(SVLSlot::Value, QString(), NA, true);
}

// Switches off the Value slots past the count: with a count of 2, instances 0 and 1 stay enabled
// and 2 to 99 do not. A slot the base has disabled stays disabled.
bool TSlotValueListBuilder::SlotGetEnabled(TSlot* ASlot) {
  const bool result = TLocalBuilder::SlotGetEnabled(ASlot);
  if (!result || ASlot->NameBase() != SVLSlot::Value) return result;
  const TSlot* count = FSlots->GetSlotByName(SVLSlot::ListCount);
  return !count || ASlot->Instance() < count->VInteger();
}

// Choosing a list loads its name, count and values from the copy into the slots. Changing the
// count clears the Value slots beyond it.
void TSlotValueListBuilder::SlotValueChangedLogic(TSlot* ASlot) {
  TLocalBuilder::SlotValueChangedLogic(ASlot);
  if (ASlot->Name() == SVLSlot::CurrentList) {
    const TTextValueList* list =
        FWorkSlotValueLists->GetListByName(TextValueLists().GetSafeString(ASlot->ValueIndex()));
    // The chosen list may have been deleted from the copy while the choice still offers it; the
    // slots then keep what they show.
    if (!list) return;
    FSlots->BeginUpdate();
    FSlots->GetSlotByName(SVLSlot::ListName)->SetValue(list->Name());
    FSlots->GetSlotByName(SVLSlot::ListCount)->SetVInteger(int(list->Count()));
    // All 100 slots are written, so nothing is left over from a longer list shown before. A list
    // of 3 values fills instances 0 to 2 and sets 3 to 99 to NA.
    for (int i = 0; i < SVLSlot::MaxValues; ++i)
      FSlots->GetSlotByInstanceName(SVLSlot::Value, i)
          ->SetValue(i < list->Count() ? list->GetSafeString(i) : NA);
    FSlots->EndUpdate();
  } else if (ASlot->Name() == SVLSlot::ListCount) {
    // Lowering the count from 5 to 3 resets instances 3 to 99. Raising it again does not bring the
    // old texts back.
    for (int i = ASlot->VInteger(); i < SVLSlot::MaxValues; ++i)
      FSlots->GetSlotByInstanceName(SVLSlot::Value, i)->SetValue(NA);
  }
}

// Writes two blocks for a list: svn constants with the text of the values, then svi constants with
// their index from 0. The second value thus gets 1. Within one list the values must still differ
// after MakeIdentifier, or a constant would be declared twice.
void TSlotValueListBuilder::BuildSVLConstants() {
  FWorkList.clear();
  for (qsizetype i = 0; i < FWorkSlotValueLists->Count(); ++i) {
    const TTextValueList* list = FWorkSlotValueLists->GetList(i);
    if (!list) continue;
    const QString name = list->Name();
    FWorkList << QString() << QStringLiteral("// === ") + name + QStringLiteral(" ===")
              << QString();
    for (qsizetype j = 0; j < list->Count(); ++j) {
      const QString value = list->GetSafeString(j);
      FWorkList << QStringLiteral("  svn") + name + QLatin1Char('_') + MakeIdentifier(value) +
                       QStringLiteral(" = ") + PascalString(value) + QLatin1Char(';');
    }
    FWorkList << QString();
    for (qsizetype j = 0; j < list->Count(); ++j)
      FWorkList << QStringLiteral("  svi") + name + QLatin1Char('_') +
                       MakeIdentifier(list->GetSafeString(j)) + QStringLiteral(" = ") +
                       QString::number(j) + QLatin1Char(';');
  }
}

// The SVL names declared here are the ones BuildSVLImplementation assigns and the agent builder
// puts into its AddSlot lines, so the prefix must change in all three places.
void TSlotValueListBuilder::BuildSVLVariables() {
  FWorkList.clear();
  for (qsizetype i = 0; i < FWorkSlotValueLists->Count(); ++i)
    if (const TTextValueList* list = FWorkSlotValueLists->GetList(i))
      FWorkList << QStringLiteral("  SVL") + list->Name() + QStringLiteral(" : TTextValueList;");
}

// Writes the code that creates the lists at program start-up and adds their values through the svn
// constants. Those names are put together exactly as in BuildSVLConstants; if the two differed,
// the generated includes would not compile together.
void TSlotValueListBuilder::BuildSVLImplementation() {
  FWorkList.clear();
  for (qsizetype i = 0; i < FWorkSlotValueLists->Count(); ++i) {
    const TTextValueList* list = FWorkSlotValueLists->GetList(i);
    if (!list) continue;
    const QString name = list->Name();
    FWorkList << QStringLiteral("SVL") + name + QStringLiteral(" := NewList(") +
                     PascalString(name) + QStringLiteral(");");
    for (qsizetype j = 0; j < list->Count(); ++j)
      FWorkList << QStringLiteral("  AddListValue(svn") + name + QLatin1Char('_') +
                       MakeIdentifier(list->GetSafeString(j)) + QStringLiteral(");");
    FWorkList << QString();
  }
}

// Writes the three includes into the design agent's include folder and stops at the first failure.
// Files finished before that keep their new text.
bool TSlotValueListBuilder::BuildFiles() {
  const TDesignAgent* design = TDesignAgent::Instance();
  if (!design) {
    FInformer->NotifyFailed(QStringLiteral("No design agent: the include folder is unknown."));
    return false;
  }
  // Pairs a Build method with the slot that holds its file name. The references point to constants
  // at namespace scope, so they stay valid for the whole loop.
  const struct {
    void (TSlotValueListBuilder::*Build)();
    const QString& Slot;
  } files[] = {{&TSlotValueListBuilder::BuildSVLConstants, SVLSlot::ConstantsFile},
               {&TSlotValueListBuilder::BuildSVLVariables, SVLSlot::VariablesFile},
               {&TSlotValueListBuilder::BuildSVLImplementation, SVLSlot::ImplementationFile}};
  for (const auto& file : files) {
    (this->*file.Build)();
    const QString name = FolderFile(design->IncludeFolder(), FSlots->ByName(file.Slot)->Value());
    QString error;
    if (!SaveWorkList(name, &error)) {
      // Carries the reason from SaveWorkList to the informer; it is a local, so the pointer is
      // good for this call.
      const std::runtime_error cause(error.toStdString());
      FInformer->NotifyFailed(name, QStringLiteral("Unable to write file."), &cause);
      return false;
    }
    FInformer->NotifyDone(name);
  }
  return true;
}

// Returns the text as BuildFiles would write it, from the current state of the copy. Any name
// other than the first two slots gives the implementation include. FWorkList is overwritten in
// passing.
QStringList TSlotValueListBuilder::PreviewText(const QString& ASlotName) {
  if (ASlotName == SVLSlot::ConstantsFile)
    BuildSVLConstants();
  else if (ASlotName == SVLSlot::VariablesFile)
    BuildSVLVariables();
  else
    BuildSVLImplementation();
  return FWorkList;
}

void TSlotValueListBuilder::DeleteValueList() {
  const TSlot* current = FSlots->GetSlotByName(SVLSlot::CurrentList);
  const QString name = TextValueLists().GetSafeString(current->ValueIndex());
  // Deleting a list that is already gone from the copy does nothing, which also lets
  // ModifyValueList run after a delete.
  if (FWorkSlotValueLists->GetListByName(name)) FWorkSlotValueLists->DeleteList(name);
}

// Removes the list chosen in Current List and makes one from the slots. The new name comes from
// List Name, so a changed name there renames the list.
void TSlotValueListBuilder::ModifyValueList() {
  DeleteValueList();
  NewValueList();
}

void TSlotValueListBuilder::NewValueList() {
  const QString name = FSlots->GetSlotByName(SVLSlot::ListName)->Value();
  const int count = FSlots->GetSlotByName(SVLSlot::ListCount)->VInteger();
  TTextValueList* list = FWorkSlotValueLists->NewList(name);
  // The second bound keeps the instance within the Value slots that CreateSlots made, whatever the
  // count says.
  for (int i = 0; i < count && i < SVLSlot::MaxValues; ++i)
    list->Add(FSlots->GetSlotByInstanceName(SVLSlot::Value, i)->Value());
}

// ---- TAgentBuilder ----

const TAgentClass* TAgentBuilder::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TAgentBuilder, TLocalBuilder>();
  return cls;
}

TAgentBuilder::TAgentBuilder(const TAgentCreateArgs& AArgs) : TLocalBuilder(AArgs) {}

TAgentBuilder::~TAgentBuilder() = default;

TAgentBuilder* TAgentBuilder::Instance() {
  return GAgentBuilder.data();
}

void TAgentBuilder::ComposeIdentity() {
  TLocalBuilder::ComposeIdentity();
  FName = ClassCaption() + QStringLiteral(" - AgentBuilder");
  GAgentBuilder = this;
}

void TAgentBuilder::CreateObjects() {
  TLocalBuilder::CreateObjects();
  FALTClassList = std::make_unique<TSafeStringList>();
}

// Collects the classes offered as ancestor: the builder's own, then that of every agent in the
// owner list with its parents up to TAgent. A TSlotValueListBuilder, for example, adds itself,
// TLocalBuilder, TBuilder and TAgent.
void TAgentBuilder::BuildClassList() {
  QStringList names{AgentClass()->Name()};
  if (const TAgentList* agents = OwnerList())
    for (const TAgent* agent : agents->AgentsInOrder())
      for (const TAgentClass* cls = agent->AgentClass(); cls; cls = cls->Parent()) {
        names << cls->Name();
        // TAgent is added before the loop ends, so it can be chosen while anything above it is
        // left out.
        if (cls == TAgent::StaticAgentClass()) break;
      }
  names.removeDuplicates();
  std::sort(names.begin(), names.end(), [](const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) < 0;
  });
  // The list object is refilled and not replaced, because the Ancestor slot is handed its raw
  // pointer.
  FALTClassList->Clear();
  FALTClassList->AddStrings(names);
}

void TAgentBuilder::CreateSlots() {
  TLocalBuilder::CreateSlots();
  // Has to come before the Ancestor slot is added, so that its list is filled by then. It writes
  // to FALTClassList, so CreateObjects must have run.
  BuildClassList();
  TSlotList* l = FSlots.get();
  const TDesignAgent* design = TDesignAgent::Instance();
  const QString source = design ? design->SourceFolder() : QString();
  l->AddSlotText(ALTSlot::ProjectCode, QString(), QStringLiteral("vqn"), true);
  // A source folder "src" gives "src/agents/". Without a design agent or source folder the slot
  // starts empty, and BuildFiles refuses to run until a folder is set.
  l->AddSlotFolder(ALTSlot::AgentFolder, QString(),
                   source.isEmpty() ? QString() : FolderFile(source, QStringLiteral("agents/")),
                   true);
  l->AddSlotSelectList(ALTSlot::Ancestor, QString(), FALTClassList.get(), QStringLiteral("TAgent"),
                       true);
  l->AddSlotText(ALTSlot::Class, QString(), QStringLiteral("TNewAgent"), true);
  l->AddSlotInteger(ALTSlot::SlotCount, QStringLiteral("Number of Slots"), 2, true)
      ->SetLimits(0, MaxSlots, false);
  // Makes MaxSlots groups of six slots, where instance i of each name describes slot i of the new
  // agent. As with the Value slots, all groups exist from the start and the count decides which
  // are used.
  for (int i = 0; i < MaxSlots; ++i) {
    l->AddSlotText(ALTSlot::SlotName, QString(), QStringLiteral("Slot") + QString::number(i), true);
    l->AddSlotText(ALTSlot::Caption, QString(), QString(), true);
    l->AddSlotSelectListIndex(ALTSlot::DataType, QString(), SVLSlotDataType(), 0, true);
    l->AddSlotSelectListIndex(ALTSlot::ValueList, QString(), &TextValueLists(), 0, true);
    l->AddSlotText(ALTSlot::InitValue, QString(), QString(), true);
    l->AddSlotBoolean(ALTSlot::Editable, QString(), true, true);
  }
  IStoreDirectory* stores = Services().Stores;
  // Stays null when there is no store directory or the proxy is not a TObject. Both message check
  // lists get this same object.
  auto* messages =
      stores ? dynamic_cast<TObject*>(stores->GetSystemProxyByTable(QStringLiteral("Message")))
             : nullptr;
  l->AddSlotCheckList(ALTSlot::ALTMessages, QString(), messages, QString(), true);
  l->AddSlotText(ALTSlot::GUIAncestor, QString(), QStringLiteral("TGUIFormAgent"), true);
  l->AddSlotText(ALTSlot::GUIClass, QString(), QStringLiteral("TGUIFormNewAgent"), true);
  l->AddSlotCheckList(ALTSlot::GUIMessages, QString(), messages, QString(), true);
  // These initial names are what UpdateFileNames makes of "vqn" and "TNewAgent". Change the
  // defaults of Project Code or ALT-Class and these have to follow, as does the GUI-Class above.
  l->AddSlotText(ALTSlot::ALTUnit, QString(), QStringLiteral("vqn_NewAgent.pas"), false);
  l->AddSlotText(ALTSlot::GUIUnit, QString(), QStringLiteral("vqn_GUIFormNewAgent.pas"), false);
  l->AddSlotText(ALTSlot::GUIForm, QString(), QStringLiteral("vqn_GUIFormNewAgent.dfm"), false);
}

// A missing slot reads as an empty text, so a caller cannot tell it from an empty slot.
QString TAgentBuilder::Text(const QString& ASlotName) const {
  const TSlot* slot = FSlots->GetSlotByName(ASlotName);
  return slot ? slot->Value() : QString();
}

// Callers use the result without a null check, so AGroup must lie between 0 and MaxSlots - 1.
TSlot* TAgentBuilder::GroupSlot(const QString& ANameBase, int AGroup) const {
  return FSlots->GetSlotByInstanceName(ANameBase, AGroup);
}

// Slots outside the groups follow the base. A group slot is off from the count upwards: with 2
// slots, group 2 and later are disabled. Value List also needs a data type that takes a list.
bool TAgentBuilder::SlotGetEnabled(TSlot* ASlot) {
  const bool result = TLocalBuilder::SlotGetEnabled(ASlot);
  if (!result) return result;
  const QString base = ASlot->NameBase();
  static const QStringList groupSlots{ALTSlot::SlotName,  ALTSlot::Caption,   ALTSlot::DataType,
                                      ALTSlot::ValueList, ALTSlot::InitValue, ALTSlot::Editable};
  if (!groupSlots.contains(base)) return result;
  const TSlot* count = FSlots->GetSlotByName(ALTSlot::SlotCount);
  if (count && ASlot->Instance() >= count->VInteger()) return false;
  if (base != ALTSlot::ValueList) return true;
  const int type = GroupSlot(ALTSlot::DataType, ASlot->Instance())->ValueIndex();
  return type == sviSlotDataType_SelectList || type == sviSlotDataType_CheckList;
}

void TAgentBuilder::SlotValueChangedLogic(TSlot* ASlot) {
  TLocalBuilder::SlotValueChangedLogic(ASlot);
  // UpdateFileNames sets none of these two slots itself, so its own changes do not lead back here.
  if (ASlot->Name() == ALTSlot::Class || ASlot->Name() == ALTSlot::ProjectCode) UpdateFileNames();
  const QString base = ASlot->NameBase();
  if (base == ALTSlot::DataType || base == ALTSlot::ValueList) {
    // The group's initial value is edited as a value of the slot it describes.
    const TSlotList* group = ASlot->Owner();
    TSlot* init =
        group ? group->GetSlotByInstanceName(ALTSlot::InitValue, ASlot->Instance()) : nullptr;
    const TSlot* type =
        group ? group->GetSlotByInstanceName(ALTSlot::DataType, ASlot->Instance()) : nullptr;
    const TSlot* list =
        group ? group->GetSlotByInstanceName(ALTSlot::ValueList, ASlot->Instance()) : nullptr;
    // A change that arrives before the whole group exists is left alone.
    if (!init || !type || !list) return;
    // A negative index, as when nothing is chosen, falls back to the first list.
    TTextValueList* values = TextValueLists().GetList(std::max(list->ValueIndex(), 0));
    if (base == ALTSlot::DataType)
      init->ChangeDataType(type->ValueIndex(), values);
    else
      init->ChangeValueList(values, false);
  }
}

// Drops the first character of the class name, whatever it is, and derives four names from the
// rest. "TOrderAgent" with "vqn" gives TGUIFormOrderAgent, vqn_OrderAgent.pas,
// vqn_GUIFormOrderAgent.pas and vqn_GUIFormOrderAgent.dfm. A GUI-Class typed by hand is replaced
// when the class or project code changes.
void TAgentBuilder::UpdateFileNames() {
  const QString code = Text(ALTSlot::ProjectCode);
  const QString base = Text(ALTSlot::Class).mid(1);
  FSlots->GetSlotByName(ALTSlot::GUIClass)->SetValue(QStringLiteral("TGUIForm") + base);
  FSlots->GetSlotByName(ALTSlot::ALTUnit)
      ->SetValue(code + QLatin1Char('_') + base + QStringLiteral(".pas"));
  FSlots->GetSlotByName(ALTSlot::GUIUnit)
      ->SetValue(code + QStringLiteral("_GUIForm") + base + QStringLiteral(".pas"));
  FSlots->GetSlotByName(ALTSlot::GUIForm)
      ->SetValue(code + QStringLiteral("_GUIForm") + base + QStringLiteral(".dfm"));
}

// Gives the checked messages in list order, as identifiers ready to follow "msg" or "Response_".
// Entries without a caption are passed over, since they would leave a bare prefix.
QStringList TAgentBuilder::CheckedMessages(const QString& ASlotName) const {
  QStringList names;
  const TSlot* slot = FSlots->GetSlotByName(ASlotName);
  if (!slot) return names;
  for (int i = 0; i < slot->VLCount(); ++i)
    if (const QString caption = slot->VLStrings(i); slot->VChecked(i) && !caption.isEmpty())
      names << MakeIdentifier(caption);
  return names;
}

// Works in two phases: first the unit collects uses, methods, properties and constants, then the
// Write calls put them out in the order Pascal asks for. Anything added after its section is
// written would be missing from the text.
void TAgentBuilder::BuildALTUnit() {
  const QString className = Text(ALTSlot::Class);
  TClassUnit unit(Text(ALTSlot::ProjectCode), className);
  unit.SetAncestorClassName(Text(ALTSlot::Ancestor));
  for (const char* name : {"vqn_Agents", "vqn_Messages", "vqn_Classes", "vqn_Types", "Forms"})
    unit.InterfaceUses()->Add(QString::fromLatin1(name));
  // The form's unit belongs here because CreateGUI creates the form class. BuildGUIUnit in turn
  // names this unit in its implementation uses; Pascal allows such a circle between implementation
  // sections but not between interface sections.
  for (const QString& name : {QStringLiteral("vqn_Constants"), QStringLiteral("SysUtils"),
                              WithoutExtension(Text(ALTSlot::GUIUnit))})
    unit.ImplementationUses()->Add(name);

  unit.SpecialMethods()->AddConstructor(
      QStringLiteral("AOwner : TObject; AManager : TAgent; AIntraClassIndex : Integer; "
                     "AIntraClassID : String; AIntraClassName : String; ADefinition : TRecord"));
  unit.SpecialMethods()->AddDestructor();
  const auto protectedVisibility = TClassMethodVisibility::cmvProtected;
  // The pointer is used further down, after more procedures have been added, so the method must
  // stay at its address. The same holds for createTasks.
  TClassMethod* createSlots = unit.Procedures()->AddProcedure(
      QStringLiteral("CreateSlots"), QString(), true, true, protectedVisibility);
  unit.Procedures()
          ->AddProcedure(QStringLiteral("CreateGUI"), QString(), false, true, protectedVisibility)
          ->Lines()
      << QStringLiteral("FGUI := ") + Text(ALTSlot::GUIClass) + QStringLiteral(".Create(Self);");
  TClassMethod* createTasks = unit.Procedures()->AddProcedure(
      QStringLiteral("CreateTasks"), QString(), true, true, protectedVisibility);
  // One checked message gives two things: a line in CreateTasks and the Response method it names.
  // For a message Accept the line is TaskEvents.AddTask(msgAccept,Response_Accept);
  for (const QString& message : CheckedMessages(ALTSlot::ALTMessages)) {
    createTasks->Lines() << QStringLiteral("TaskEvents.AddTask(msg") + message +
                                QStringLiteral(",Response_") + message + QStringLiteral(");");
    unit.Procedures()->AddProcedure(QStringLiteral("Response_") + message,
                                    QStringLiteral("var AMessage : TAgentMessage"), false, false,
                                    protectedVisibility);
  }

  // The clamp keeps GroupSlot within the groups that CreateSlots made.
  const int count = std::clamp(FSlots->GetSlotByName(ALTSlot::SlotCount)->VInteger(), 0, MaxSlots);
  QStringList constants;
  for (int i = 0; i < count; ++i) {
    const QString slotName = GroupSlot(ALTSlot::SlotName, i)->Value();
    const QString constant = unit.SlotName(slotName);
    const QString identifier = MakeIdentifier(slotName);
    const int type = GroupSlot(ALTSlot::DataType, i)->ValueIndex();
    const bool withList = type == sviSlotDataType_SelectList || type == sviSlotDataType_CheckList;
    // Composes one Slots.AddSlot call from constant, caption, data type, list, initial value and
    // editable flag. A select or check list type passes its SVL variable; other types pass nil,
    // even if a value list is still chosen in the group.
    createSlots->Lines()
        << QStringLiteral("Slots.AddSlot(") + constant + QLatin1Char(',') +
               PascalString(GroupSlot(ALTSlot::Caption, i)->Value()) + QLatin1Char(',') +
               QStringLiteral("sviSlotDataType_") +
               MakeIdentifier(SVLSlotDataType()->GetSafeString(type)) + QLatin1Char(',') +
               (withList ? QStringLiteral("SVL") +
                               TextValueLists().GetSafeString(
                                   GroupSlot(ALTSlot::ValueList, i)->ValueIndex()) +
                               QLatin1Char(',')
                         : QStringLiteral("nil,")) +
               PascalString(GroupSlot(ALTSlot::InitValue, i)->Value()) + QLatin1Char(',') +
               TClassUnit::BoolString(GroupSlot(ALTSlot::Editable, i)->VBoolean()) +
               QStringLiteral(");");
    // Getter and property share the identifier: a slot Title gives GetTitle and a property Title
    // that reads it. Slot names must therefore still differ after MakeIdentifier.
    unit.Functions()
            ->AddFunction(QStringLiteral("Get") + identifier, QString(), false, false,
                          protectedVisibility, QStringLiteral("TSlot"))
            ->Lines()
        << QStringLiteral("Result := Slots.ByName[") + constant + QStringLiteral("];");
    unit.AddSlotProperty(QStringLiteral("property ") + identifier +
                         QStringLiteral(" : TSlot read Get") + identifier + QLatin1Char(';'));
    // Kept aside because the const section is written before the class, while the slots are gone
    // through just once.
    constants << QStringLiteral("  ") + constant + QStringLiteral(" = ") + PascalString(slotName) +
                     QLatin1Char(';');
  }

  unit.WriteHeading();
  unit.AddLine();
  unit.Lines() << QStringLiteral("interface");
  unit.AddLine();
  unit.InterfaceUses()->WriteUses();
  unit.AddLine();
  // Pascal does not accept a const section without a declaration, so an agent with 0 slots gets
  // none.
  if (!constants.isEmpty()) {
    unit.Lines() << QStringLiteral("const") << constants;
    unit.AddLine();
  }
  unit.Lines() << QStringLiteral("type");
  unit.AddLine();
  unit.WriteClassInterface();
  for (int i = 0; i < 4; ++i)
    unit.AddLine();
  unit.Lines() << QStringLiteral("implementation");
  unit.AddLine();
  unit.ImplementationUses()->WriteUses();
  unit.AddLine();
  unit.AddLine();
  unit.Lines() << QStringLiteral("{ ") + className + QStringLiteral(" }");
  unit.WriteClassImplementation();
  unit.AddLine();
  unit.Lines() << QStringLiteral("end.");
  unit.AddLine();
  unit.AddLine();
  // Nothing reaches FWorkList before this point; the unit gathers its text in its own lines.
  FWorkList = unit.Lines();
}

// Composes the form's unit in the same two phases as BuildALTUnit. Slots play no part here; the
// class names, the project code and the checked GUI messages decide the text.
void TAgentBuilder::BuildGUIUnit() {
  const QString className = Text(ALTSlot::GUIClass);
  TClassUnit unit(Text(ALTSlot::ProjectCode), className);
  unit.SetAncestorClassName(Text(ALTSlot::GUIAncestor));
  // Some entries hold several units in one string, already separated by commas as a uses clause
  // needs them.
  for (const char* name : {"vqn_Agents",
                           "Windows, Messages, SysUtils, Variants, Classes, Graphics, "
                           "Controls, Forms",
                           "Dialogs, vqn_GUIFormAgent, Menus, ImgList, StdCtrls",
                           "Grids, ProfGrid, ComCtrls, ToolWin, ExtCtrls"})
    unit.InterfaceUses()->Add(QString::fromLatin1(name));
  unit.ImplementationUses()->Add(WithoutExtension(Text(ALTSlot::ALTUnit)));
  unit.SpecialMethods()->AddConstructor(QStringLiteral("AAgent : TAgent"));
  unit.Procedures()->AddProcedure(QStringLiteral("DoSlotValueChangedLogic"),
                                  QStringLiteral("ASlot : TSlot"), true, true,
                                  TClassMethodVisibility::cmvProtected);
  for (const QString& message : CheckedMessages(ALTSlot::GUIMessages))
    unit.Procedures()->AddProcedure(QStringLiteral("Response_") + message,
                                    QStringLiteral("var AMessage : TAgentMessage"), false, false,
                                    TClassMethodVisibility::cmvProtected);

  unit.WriteHeading();
  unit.AddLine();
  unit.Lines() << QStringLiteral("interface");
  unit.AddLine();
  unit.InterfaceUses()->WriteUses();
  unit.AddLine();
  unit.Lines() << QStringLiteral("type");
  unit.AddLine();
  unit.WriteClassInterface();
  unit.AddLine();
  unit.AddLine();
  unit.Lines() << QStringLiteral("implementation");
  unit.AddLine();
  // Binds the form file with the same base name as the unit. UpdateFileNames keeps the two equal
  // apart from the extension.
  unit.Lines() << QStringLiteral("{$R *.dfm}");
  unit.AddLine();
  unit.ImplementationUses()->WriteUses();
  unit.AddLine();
  unit.AddLine();
  unit.Lines() << QStringLiteral("{ ") + className + QStringLiteral(" }");
  unit.WriteClassImplementation();
  unit.AddLine();
  unit.Lines() << QStringLiteral("end.");
  unit.AddLine();
  FWorkList = unit.Lines();
}

// The form is marked inherited because its class descends from another form class. Its object name
// is the class name without the first character: "inherited GUIFormNewAgent: TGUIFormNewAgent".
// The class has to be the one BuildGUIUnit declares, so both read the GUI-Class slot.
void TAgentBuilder::BuildGUIForm() {
  const QString className = Text(ALTSlot::GUIClass);
  const QString base = className.mid(1);
  FWorkList = QStringList{QStringLiteral("inherited ") + base + QStringLiteral(": ") + className,
                          QStringLiteral("Caption = ") + PascalString(base),
                          QStringLiteral("PixelsPerInch = 96"), QStringLiteral("TextHeight = 13"),
                          QStringLiteral("end")};
}

// Picks the file that the given slot affects most directly. Every slot not named here, group slots
// and Project Code included, shows the agent unit.
QStringList TAgentBuilder::PreviewText(const QString& ASlotName) {
  if (ASlotName == ALTSlot::GUIUnit || ASlotName == ALTSlot::GUIClass ||
      ASlotName == ALTSlot::GUIMessages || ASlotName == ALTSlot::GUIAncestor)
    BuildGUIUnit();
  else if (ASlotName == ALTSlot::GUIForm)
    BuildGUIForm();
  else
    BuildALTUnit();
  return FWorkList;
}

// Writes agent unit, form unit and form in turn. As in the list builder, the first failure ends
// the run and files already written stay.
bool TAgentBuilder::BuildFiles() {
  const QString folder = Text(ALTSlot::AgentFolder);
  if (folder.isEmpty()) {
    FInformer->NotifyFailed(QStringLiteral("No agent folder is set."));
    return false;
  }
  const struct {
    void (TAgentBuilder::*Build)();
    const QString& Slot;
  } files[] = {{&TAgentBuilder::BuildALTUnit, ALTSlot::ALTUnit},
               {&TAgentBuilder::BuildGUIUnit, ALTSlot::GUIUnit},
               {&TAgentBuilder::BuildGUIForm, ALTSlot::GUIForm}};
  for (const auto& file : files) {
    (this->*file.Build)();
    // The unit names come from the class name the developer typed: one component in the folder.
    const QString name = JoinUnderRoot(NormalizeSeparators(folder), Text(file.Slot));
    QString error;
    // An empty name means the file could not be placed under the folder, so nothing is saved and
    // the error text stays empty.
    if (name.isEmpty() || !SaveWorkList(name, &error)) {
      const std::runtime_error cause(error.toStdString());
      // Puts the path together anew, because name may be empty here and the message would not say
      // which file failed.
      FInformer->NotifyFailed(FolderFile(folder, Text(file.Slot)),
                              QStringLiteral("Unable to write file."), &cause);
      return false;
    }
    FInformer->NotifyDone(name);
  }
  return true;
}
