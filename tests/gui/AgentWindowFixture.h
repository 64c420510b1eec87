// An agent with a slot of every data type, opened in its generic window through the window
// factory, with the desktop tool, main window and dialog stand-ins and a log of the messages sent.
#pragma once

#include "../core/AgentFakes.h"
#include "FormFakes.h"

#include "core/slots/vqn_SlotBlocks.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_ModalDialog.h"
#include "gui/forms/vqn_GUIAgentWindowFactory.h"
#include "gui/forms/vqn_GUIFormAgent.h"

#include <QApplication>
#include <QTest>

#include <functional>

// Answers every dialog with a scripted result and keeps what it was asked.
class TAgentWindowDialog : public IDialogPresenter {
public:
  void ShowModal(TModalDialog& AControler) override {
    Captions << AControler.Caption();
    Texts << AControler.Text().ToStringList().join(QLatin1Char('|'));
    Answers << AControler.TextYes().ToStringList().join(QLatin1Char('|')) + QLatin1Char('/') +
                   AControler.TextNo().ToStringList().join(QLatin1Char('|'));
    AControler.SetDialogResult(Result);
  }
  int Result{drFirst};
  QStringList Captions;
  QStringList Texts;
  QStringList Answers;
};

// The lists the fixture agent's slots choose from; set before an agent is made.
struct TEditAgentLists {
  TSafeStringList* Strings{nullptr};
  TSafeStringList* Letters{nullptr};
  TRecordList* Units{nullptr};
  TRecordList* Items{nullptr};
  QString OutputFolder;
};

// Every slot data type once, a group, sections for the pages, and one slot ("Instant") that the
// agent accepts at once; an ordered list and a check list share one record list.
class TEditAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TEditAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs), FExchange(NextExchange) {}
  static inline TEditAgentLists* Lists = nullptr;
  static inline bool NextExchange = false;

  TSlot* Slot(const QString& AName) const { return Slots()->GetSlotByName(AName); }
  QString SlotToFolder(const QString& ASlotName) override {
    return ASlotName == QLatin1String("Output") && Lists ? Lists->OutputFolder : QString();
  }
  void MessageHandler(TAgentMessage& AMessage) override {
    Received << AMessage.ID;
    TAgent::MessageHandler(AMessage);
  }
  void SetCanRun(bool AValue) { FCanRun = AValue; }
  void SetCanRefresh(bool AValue) { FCanRefresh = AValue; }
  void SetAutomaticNaming(bool AValue) { FAutomaticNaming = AValue; }
  void SetDefinition(TRecord* ARecord) { FDefinition = ARecord; }

  QList<qint32> Received;

protected:
  bool GetCanExchange() const override { return FExchange; }
  // As in the base, the managed flags go to the agent at once.
  bool SlotGetAutoAccept(TSlot* ASlot) override {
    return ASlot->Name() == QLatin1String("Instant") ||
           ASlot->Name().startsWith(QLatin1String("Managed "));
  }
  void CreateSlots() override {
    TAgent::CreateSlots();
    TSlotList* l = FSlots.get();
    const TEditAgentLists* lists = Lists;
    l->AddSlotHeader(Q("Header General"), Q("General"));
    l->AddSlotText(Q("Title"), Q("Title"), Q("GDP report"), true);
    l->AddSlotFolder(Q("Folder"), Q("Input folder"), Q("/tmp"), true);
    l->AddSlotFile(Q("File"), Q("Input file"), Q("/tmp/in.csv"), true);
    l->AddSlotDate(Q("Start"), Q("Start date"), EncodeDate(2012, 3, 5), true);
    l->AddSlotDateTime(Q("Stamp"), Q("Stamp"), EncodeDate(2012, 3, 5) + EncodeTime(10, 0, 0), true);
    l->AddSlotInteger(Q("Year"), Q("Base year"), 2010, true)->SetLimits(2000, 2030, false);
    l->AddSlotFloat(Q("Factor"), Q("Factor"), 0.25, true);
    l->AddSlotFloat(Q("Share"), Q("Share"), 2.5, true)->SetLimits(0, 10, false);
    l->AddSlotBoolean(Q("Active"), Q("Active"), true, true);
    l->AddSlotSelectList(Q("Choice"), Q("Choice"), lists ? lists->Strings : nullptr, Q("y"), true);
    l->AddSlotSelectListID(Q("Unit"), Q("Unit"), lists ? lists->Units : nullptr, 3, true);
    l->AddSlotCheckList(Q("Items"), Q("Items"), lists ? lists->Items : nullptr, Q("1"), true);
    l->AddSlotCheckList(Q("Letters"), Q("Letters"), lists ? lists->Letters : nullptr, Q("a"), true);
    l->AddSlotAgent(Q("Source"), Q("Source"), QString(), true);
    l->AddSlotListCount(Q("Count"), Q("Units"), lists ? lists->Units : nullptr);
    l->AddSlotOrderedList(Q("Order"), Q("Order"), lists ? lists->Items : nullptr, Q("3,1,2"), true);
    l->AddSlotFileName(Q("Output"), Q("Output file"), Q("out.csv"), true);
    l->AddSlotTime(Q("At"), Q("Run at"), EncodeTime(10, 30, 0), true);
    l->AddSlotColor(Q("Colour"), Q("Colour"), 255, true);
    l->AddSlotText(Q("Instant"), Q("Instant"), Q("now"), true);
    l->AddSlotText(Q("Fixed"), Q("Fixed"), Q("cannot change"), false);
    l->AddSlotBoolean(Q("Detailed"), Q("Detailed"), false, true)->SetGroupIndex(0);
    l->AddSlotBoolean(Q("Verbose"), Q("Verbose"), false, true)->SetGroupIndex(0);
    l->AddSlotHeader(Q("Header Passport"), Q("Passport"));
    l->AddSlotText(Q("Passport Note"), Q("Passport note"), Q("p"), true);
    l->AddSlotHeader(Q("Header GUI Settings"), Q("GUI Settings"));
    l->AddSlotText(Q("GUI Note"), Q("GUI note"), Q("g"), true);
    l->UpdateSections();
  }

private:
  bool FExchange{false};
};

inline const TAgentClass* TEditAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TEditAgent, TAgent>();
  return cls;
}

// One message sent while the log ran: number, addressee, options, texts and tag.
struct TSentMessage {
  qint32 ID{0};
  QObject* To{nullptr};
  qint32 Option1{0};
  qint32 Option2{0};
  QString Text1;
  TObject* Tag{nullptr};
  int AddresseeCount{0};
};

class TAgentWindowFixture : public TAgentFixture {
protected:
  void SetUp() override {
    TAgentFixture::SetUp();
    ApplicationClosing = false;
    User.UserID = Q("1");
    Services().DesktopTool = &DesktopTool;
    Services().MainWindow = &Main;
    Services().DialogPresenter = &Dialog;
    Services().AgentWindowFactory = &Factory;
    Main.setGeometry(100, 100, 1000, 700);
    FValues.Fill();
    FLists.Strings = &FValues.Strings;
    FLists.Letters = &FValues.Letters;
    FLists.Units = FValues.Units.Records();
    FLists.Items = FValues.Items.Records();
    FLists.OutputFolder = HomePath();
    TEditAgent::Lists = &FLists;
    TEditAgent::NextExchange = false;
    MessageRecorder().SetActive(true);
  }
  void TearDown() override {
    MessageRecorder().SetActive(false);
    Container.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TEditAgent::Lists = nullptr;
    GlobalFont() = QFont();
    TAgentFixture::TearDown();
  }

  // An agent of the fixture class, shown in its window.
  TEditAgent* MakeShown(const QString& AName = Q("Model"), TAgent* AManager = nullptr) {
    Agent = Make<TEditAgent>({.Manager = AManager, .IntraClassName = AName});
    Agent->Finalize();
    Agent->Show(0, false);
    Window = qobject_cast<TGUIFormAgent*>(Agent->GUI());
    return Agent;
  }
  // The window's copy of a slot and the agent's own.
  TSlot* Copy(const char* AName) const { return Window->Slots()->GetSlotByName(Q(AName)); }
  TSlot* Own(const char* AName) const { return Agent->Slot(Q(AName)); }
  TSlotListEditor* Grid() const { return Window->SlotListEditor(); }
  int Row(const char* AName) const { return Grid()->RowOfSlot(Copy(AName)); }
  void Activate(const char* AName) const { Window->SetActiveSlot(Copy(AName)); }

  // The messages sent since the last call.
  QList<TSentMessage> Sent() {
    QList<TSentMessage> sent;
    for (qsizetype i = 0; i < MessageRecorder().Count(); ++i) {
      const TMessagePackage* package = MessageRecorder().GetMessagePackage(i);
      sent.append({package->Msg.ID, package->Addressee(0), package->Msg.Option1,
                   package->Msg.Option2, package->Msg.Text1, package->Msg.Tag,
                   int(package->Count())});
    }
    MessageRecorder().Clear();
    return sent;
  }
  // The numbers of the messages sent to one addressee since the last call.
  QList<qint32> SentTo(const QObject* AAddressee) {
    QList<qint32> ids;
    for (const TSentMessage& message : Sent())
      if (message.To == AAddressee) ids << message.ID;
    return ids;
  }
  // A message of that number sent since the last call; ID 0 when none.
  TSentMessage SentMessage(qint32 AMessageID) {
    for (const TSentMessage& message : Sent())
      if (message.ID == AMessageID) return message;
    return {};
  }

  TFakeDesktopTool DesktopTool;
  TFakeMainWindow Main;
  TAgentWindowDialog Dialog;
  TGUIAgentWindowFactory Factory;
  TSampleValueLists FValues;
  TEditAgentLists FLists;
  TEditAgent* Agent{nullptr};
  TGUIFormAgent* Window{nullptr};
};
