#include "AgentWindowFixture.h"
#include "ButtonRowSight.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Variables.h"
#include "gui/forms/vqn_GUIFormToolAgent.h"
#include "gui/forms/vqn_ToolAgent.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/select/vqn_GUISelect.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Owns the panes and logs what the tools tell it.
class TFakeToolManager : public QObject, public IToolManager, public IMessageAddressee {
public:
  void MessageHandler(TAgentMessage& AMessage) override { Received.append(AMessage); }
  QList<qint32> IDs() const {
    QList<qint32> ids;
    for (const TAgentMessage& message : Received)
      ids << message.ID;
    return ids;
  }
  QList<TAgentMessage> Received;
};

// Counts the steps of the window's build and its colour responses.
class TProbeToolForm : public TGUIFormToolAgent {
public:
  explicit TProbeToolForm(TAgent* AAgent)
      : TGUIFormToolAgent(AAgent, Defers && LendsToolPanel(AAgent)) {}
  // Off, the window makes its slot list editor and all else at once as a shown window does.
  static inline bool Defers = true;
  bool DefersSlotListEditor() const override {
    return Defers && TGUIFormToolAgent::DefersSlotListEditor();
  }
  void UpdateToolControls() override { ++Updates; }
  void BuildToolContent() override { ++Builds; }
  void CreateToolContent() override { ++Creates; }
  void Response_AgentColorChanged(TAgentMessage& AMessage) override {
    Q_UNUSED(AMessage)
    ++ColorChanges;
  }
  void Response_AgentRenamed(TAgentMessage& AMessage) override {
    Q_UNUSED(AMessage)
    ++Renames;
  }
  int Updates{0};
  int Builds{0};
  int Creates{0};
  int ColorChanges{0};
  int Renames{0};
};

class TProbeTool : public TToolAgent {
public:
  explicit TProbeTool(const TAgentCreateArgs& AArgs) : TToolAgent(AArgs) {}
  static inline int NextComponentType = 0;

protected:
  QObject* CreateGUI() override { return MakeGUIForm<TProbeToolForm>(this); }
  void InitializeProperties() override {
    TToolAgent::InitializeProperties();
    FMovableComponentType = NextComponentType;
  }
};

class GUIFormToolAgentTest : public TAgentWindowFixture {
protected:
  void SetUp() override {
    TAgentWindowFixture::SetUp();
    Services().ToolManager = &ToolManager;
    TProbeTool::NextComponentType = 0;
    auto* layout = new QVBoxLayout(&Pane);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  void TearDown() override {
    TProbeTool::NextComponentType = 0;
    TProbeToolForm::Defers = true;
    TAgentWindowFixture::TearDown();
  }
  TProbeTool* MakeTool(TAgent* AManager = nullptr) {
    Tool = Make<TProbeTool>({.Manager = AManager, .IntraClassName = Q("Scheme")});
    Tool->Finalize();
    return Tool;
  }
  TProbeToolForm* Form() const { return dynamic_cast<TProbeToolForm*>(Tool->ToolWindow()); }
  // A probe tool docked into the pane, its window making its late parts late or with it; with a
  // text slot, added before the hand-over, when asked.
  TProbeToolForm* DockTool(bool ADefers, bool AWithSlot = false) {
    TProbeToolForm::Defers = ADefers;
    MakeTool();
    if (AWithSlot) Tool->Slots()->AddSlotText(Q("Probe Text"), Q("Probe Text"), Q("a"), true);
    Tool->HandOverGUI(&Pane);
    return Form();
  }

  TFakeToolManager ToolManager;
  QWidget Pane;
  TProbeTool* Tool{nullptr};
};

TEST_F(GUIFormToolAgentTest, ANewToolIsDetachedUntabbedAndOpensItsToolPage) {
  MakeTool();
  EXPECT_TRUE(Tool->Detached());
  EXPECT_FALSE(Tool->Tabbed());
  EXPECT_EQ(Tool->DefaultPosition(), 0);
  EXPECT_EQ(Tool->MovableComponentType(), 0);
  EXPECT_FALSE(Tool->Hidden());
  EXPECT_EQ(Tool->MovableComponent(), nullptr);
  EXPECT_EQ(Tool->DesktopPopupMenu(), nullptr);

  Tool->Show(0, false);
  TProbeToolForm* form = Form();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->GetActivePage(), form->PageTool());
  EXPECT_EQ(form->PanelToolTitle()->text(), Tool->Name());
  QFont bold = form->font();
  bold.setBold(true);
  EXPECT_EQ(form->PanelToolTitle()->width(),
            QFontMetrics(bold).horizontalAdvance(Tool->Name()) + 8);
  EXPECT_EQ(form->Creates, 1);
  EXPECT_EQ(form->Updates, 1);
  EXPECT_EQ(form->Builds, 1);
  EXPECT_EQ(Tool->MovableComponent(), form->PanelTool());
  EXPECT_EQ(Tool->DesktopPopupMenu(), form->PopupMenuToolTitle());
  EXPECT_EQ(form->MIManageAttach()->text(), Q("Attach"));
  EXPECT_EQ(form->MIToolTitleDetach()->text(), Q("Detach"));

  // Nothing is built while the application closes.
  ApplicationClosing = true;
  form->BuildTool();
  ApplicationClosing = false;
  EXPECT_EQ(form->Updates, 1);
  EXPECT_EQ(form->Builds, 1);
}

TEST_F(GUIFormToolAgentTest, DockingMovesTheMovableComponentIntoThePaneAndBack) {
  struct TCase {
    int ComponentType;
    const char* Name;
  };
  for (const TCase& c : {TCase{0, "PanelTool"}, TCase{1, "PanelSlotListEditor"}}) {
    SCOPED_TRACE(c.Name);
    TProbeTool::NextComponentType = c.ComponentType;
    MakeTool();
    Tool->HandOverGUI(&Pane);
    TProbeToolForm* form = Form();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(Tool->Detached());
    EXPECT_TRUE(Tool->Hidden());
    // Made, but not shown: the tool is docked.
    EXPECT_FALSE(form->isVisible());
    QWidget* component = Tool->MovableComponent();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->objectName(), Q(c.Name));
    EXPECT_EQ(component->parentWidget(), &Pane);
    EXPECT_EQ(Pane.layout()->indexOf(component), 0);
    QWidget* home = c.ComponentType == 0 ? form->PageTool() : form->PanelContentLeft();

    Tool->FetchBackGUI();
    EXPECT_TRUE(Tool->Detached());
    EXPECT_EQ(component->parentWidget(), home);
    EXPECT_EQ(Pane.layout()->count(), 0);
    // Nil as parent fetches it back as well.
    form->HandOverMovableComponent(&Pane);
    EXPECT_EQ(component->parentWidget(), &Pane);
    form->HandOverMovableComponent(nullptr);
    EXPECT_EQ(component->parentWidget(), home);
    EXPECT_FALSE(form->isVisible());

    // The tool manager's undock order opens the window.
    Send(Tool, msgDetachTool);
    EXPECT_TRUE(form->isVisible());
    Tool->CloseGUI();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// What a docked tool's window shows of its slot list once undocked, whether it made the editor
// with the window or on showing it.
struct TSlotListSight {
  int Rows{-1};
  bool EditorShown{false};
  bool GridHidden{false};
  bool NoSlotsShown{false};
  int ActiveSlot{-2};
  int PointSize{0};
  bool operator==(const TSlotListSight&) const = default;
};

void PrintTo(const TSlotListSight& ASight, std::ostream* AOut) {
  *AOut << "rows " << ASight.Rows << ", editor shown " << ASight.EditorShown << ", grid hidden "
        << ASight.GridHidden << ", \"No slots\" shown " << ASight.NoSlotsShown << ", active slot "
        << ASight.ActiveSlot << ", font " << ASight.PointSize;
}

TEST_F(GUIFormToolAgentTest, ADockedToolShowsItsSlotListUndockedAsIfMadeWithTheWindow) {
  const QFont before = GlobalFont();
  struct TCase {
    const char* Name;
    bool AddSlot;    // a visible slot, before the window is made
    bool AddLater;   // another one while docked, with the window told
    bool Rebuild;    // the agent asks its window to rebuild while docked
    bool FontChange; // the font changes while docked
    bool NoSlots;    // "No slots to display" in place of the grid
  };
  // The window builds its list once as it is made; a list built empty shows "No slots to
  // display" in place of the grid.
  const TCase cases[] = {
      {"no slots", false, false, false, false, true},
      {"slots", true, false, false, false, false},
      {"no slots, built again", false, false, true, false, true},
      {"no slots, font changed", false, false, false, true, true},
      {"slots, built again", true, false, true, false, false},
      {"slots, font changed", true, false, false, true, false},
      {"slot added while docked", false, true, false, false, false},
      {"slot added while docked, built again", true, true, true, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSlotListSight sights[2];
    for (const bool defers : {false, true}) {
      TProbeToolForm::Defers = defers;
      GlobalFont().setPointSize(11);
      MakeTool();
      if (c.AddSlot) Tool->Slots()->AddSlotText(Q("Probe Text"), Q("Probe Text"), Q("a"), true);
      Tool->HandOverGUI(&Pane);
      TProbeToolForm* form = Form();
      ASSERT_NE(form, nullptr);
      if (c.FontChange) {
        GlobalFont().setPointSize(17);
        form->UpdateFont();
      }
      if (defers) {
        EXPECT_EQ(form->SlotListEditor(), nullptr);
        EXPECT_EQ(form->findChild<TSlotListEditor*>(), nullptr);
      }
      if (c.AddLater) {
        Tool->Slots()->AddSlotText(Q("Probe Later"), Q("Probe Later"), Q("b"), true);
        Tool->MessageToGUI(msgRefreshSlots);
      }
      if (c.Rebuild) Tool->MessageToGUI(msgRefreshWindow);
      Send(Tool, msgDetachTool);
      ASSERT_TRUE(form->isVisible());
      TSlotListEditor* editor = form->SlotListEditor();
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(form->findChildren<TSlotListEditor*>().size(), 1);
      sights[defers] = {int(editor->Model()->RowCount()),
                        editor->isVisible(),
                        form->PanelSlotListEditorBorder()->isHidden(),
                        form->LabelNoSlots()->isVisible(),
                        editor->ActiveSlotIndex(),
                        editor->font().pointSize()};
      // Made once: showing again keeps it.
      form->hide();
      form->show();
      EXPECT_EQ(form->SlotListEditor(), editor);
      Tool->CloseGUI();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(sights[1], sights[0]);
    EXPECT_EQ(sights[1].NoSlotsShown, c.NoSlots);
    EXPECT_EQ(sights[1].GridHidden, c.NoSlots);
    EXPECT_EQ(sights[1].PointSize, c.FontChange ? 17 : 11);
  }
  GlobalFont() = before;
}

// The nearest widgets before and after AWidget that Tab stops at.
QPair<QWidget*, QWidget*> TabNeighbours(QWidget* AWidget) {
  const auto stops = [](const QWidget* AOther) {
    return bool(AOther->focusPolicy() & Qt::TabFocus);
  };
  QWidget* before = AWidget->previousInFocusChain();
  while (before != AWidget && !stops(before))
    before = before->previousInFocusChain();
  QWidget* after = AWidget->nextInFocusChain();
  while (after != AWidget && !stops(after))
    after = after->nextInFocusChain();
  return {before, after};
}

// One of the three ways a docked tool's window comes to a part it may put off: made with the
// window, made late by itself, or made late because something asks for it while docked.
struct TLatePartCase {
  const char* Name;
  bool Defers; // the window puts off what only it shows
  bool Touch;  // something asks for the part while docked
};

// The admin memo as the shown window has it: its Tab neighbours, text, size and font.
struct TAdminMemoSight {
  QString Before, After, Text;
  QSize Size;
  int PointSize{0};
  bool operator==(const TAdminMemoSight&) const = default;
};

void PrintTo(const TAdminMemoSight& ASight, std::ostream* AOut) {
  *AOut << ASight.Before.toStdString() << " < memo < " << ASight.After.toStdString() << ", "
        << ASight.Size.width() << "x" << ASight.Size.height() << ", " << ASight.PointSize
        << "pt, \"" << ASight.Text.toStdString() << "\"";
}

TEST_F(GUIFormToolAgentTest, ADockedToolsAdminMemoIsMadeWhenNeededAndSitsAsIfMadeWithTheWindow) {
  // Touch: an admin command writes the memo while docked.
  const TLatePartCase cases[] = {
      {"made with the window", false, false},
      {"made when the window shows", true, false},
      {"made by a command while docked", true, true},
  };
  QList<TAdminMemoSight> sights;
  for (const TLatePartCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProbeToolForm* form = DockTool(c.Defers);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QPlainTextEdit*>(Q("MemoAdmin")) == nullptr, c.Defers);
    if (c.Touch) form->ToolButtonAdminRegistry()->click();
    EXPECT_EQ(form->findChild<QPlainTextEdit*>(Q("MemoAdmin")) == nullptr, c.Defers && !c.Touch);
    Send(Tool, msgDetachTool);
    ASSERT_TRUE(form->isVisible());
    QPlainTextEdit* memo = form->findChild<QPlainTextEdit*>(Q("MemoAdmin"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(form->MemoAdmin(), memo);
    EXPECT_EQ(form->findChildren<QPlainTextEdit*>(Q("MemoAdmin")).size(), 1);
    EXPECT_EQ(memo->parentWidget(), form->PageAdmin());
    EXPECT_EQ(form->PageAdmin()->layout()->indexOf(memo), 0);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    // Right after its page in the focus chain, as a widget made with its page is.
    EXPECT_EQ(form->PageAdmin()->nextInFocusChain(), memo);
    EXPECT_EQ(form->PageAdmin()->focusPolicy(), Qt::NoFocus);
    form->ToolButtonAdminRegistry()->click();
    form->SetActivePage(form->PageAdmin());
    QCoreApplication::processEvents();
    EXPECT_TRUE(memo->isVisible());
    const auto [before, after] = TabNeighbours(memo);
    sights.append({before->objectName(), after->objectName(), memo->toPlainText(), memo->size(),
                   memo->font().pointSize()});
    Tool->CloseGUI();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_EQ(sights.size(), 3);
  EXPECT_FALSE(sights[0].Before.isEmpty());
  EXPECT_FALSE(sights[0].After.isEmpty());
  EXPECT_EQ(sights[1], sights[0]);
  EXPECT_EQ(sights[2], sights[0]);
}

// The names of the widgets in the window's focus chain from AFrom on, up to but not including
// the first named AUntil.
QStringList FocusChainRun(QWidget* AFrom, const QString& AUntil) {
  QStringList names;
  for (QWidget* widget = AFrom; widget && widget->objectName() != AUntil;
       widget = widget->nextInFocusChain()) {
    names << widget->objectName();
    if (widget->nextInFocusChain() == AFrom) break;
  }
  return names;
}

// The pages' tool bars as the shown window has them: their run in the focus chain, the bar the
// Admin page shows, its buttons' sizes and what its Slots to XML command wrote.
struct TPageToolbarSight {
  QStringList Chain;
  QString Current;
  bool Shown{false};
  QList<QSize> ButtonSizes;
  QString Memo;
  bool operator==(const TPageToolbarSight&) const = default;
};

void PrintTo(const TPageToolbarSight& ASight, std::ostream* AOut) {
  *AOut << ASight.Chain.join(QLatin1Char(' ')).toStdString() << " | "
        << ASight.Current.toStdString() << (ASight.Shown ? " shown" : " hidden") << " |";
  for (const QSize& size : ASight.ButtonSizes)
    *AOut << ' ' << size.width() << 'x' << size.height();
  *AOut << " | \"" << ASight.Memo.toStdString() << "\"";
}

TEST_F(GUIFormToolAgentTest, ADockedToolsPageToolbarsAreMadeWhenNeededAndSitAsIfMadeWithTheWindow) {
  // Touch: an admin command runs while docked.
  const TLatePartCase cases[] = {
      {"made with the window", false, false},
      {"made when the window shows", true, false},
      {"made by a command while docked", true, true},
  };
  QList<TPageToolbarSight> sights;
  for (const TLatePartCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProbeToolForm* form = DockTool(c.Defers);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QWidget*>(Q("ToolbarPageAdmin")) == nullptr, c.Defers);
    if (c.Touch) {
      form->ToolButtonAdminRegistry()->click();
      EXPECT_NE(form->findChild<QWidget*>(Q("ToolbarPageAdmin")), nullptr);
      EXPECT_EQ(form->MemoAdmin()->toPlainText(),
                Tool->Registry() ? Tool->Registry()->Text() : QString());
      EXPECT_FALSE(form->isVisible());
    }
    Send(Tool, msgDetachTool);
    ASSERT_TRUE(form->isVisible());
    for (const char* name : {"ToolbarPageSlotBlocks", "ToolbarPageExchange", "ToolbarPageAdmin"})
      EXPECT_EQ(form->findChildren<QWidget*>(Q(name)).size(), 1) << name;
    EXPECT_EQ(form->ToolbarPageAdmin()->parentWidget(), form->PageControlToolbars());
    EXPECT_EQ(form->PageControlToolbars()->indexOf(form->ToolbarPageSlotBlocks()), 0);
    EXPECT_EQ(form->PageControlToolbars()->indexOf(form->ToolbarPageAdmin()), 2);
    form->SetActivePage(form->PageAdmin());
    form->MemoAdmin()->clear();
    form->ToolButtonAdminSlotsToXML()->click();
    QCoreApplication::processEvents();
    TPageToolbarSight sight;
    sight.Chain = FocusChainRun(form->findChild<QWidget*>(Q("PageControlExternalSlotEditors")),
                                Q("LabelStatusHint"));
    sight.Current = form->PageControlToolbars()->currentWidget()->objectName();
    sight.Shown = form->PanelPageToolbars()->isVisible() && form->ToolbarPageAdmin()->isVisible();
    for (const QToolButton* button :
         {form->ToolButtonAdminSlotsToXML(), form->ToolButtonAdminRegistry(),
          form->ToolButtonAdminHelpFile()})
      sight.ButtonSizes << button->size();
    sight.Memo = form->MemoAdmin()->toPlainText();
    sights.append(sight);
    Tool->CloseGUI();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_EQ(sights.size(), 3);
  // The bars follow the external editors' page control and end before the status hint.
  ASSERT_GE(sights[0].Chain.size(), 2);
  EXPECT_EQ(sights[0].Chain.value(1), Q("ToolbarPageSlotBlocks"));
  EXPECT_EQ(sights[0].Chain.last(), Q("ToolButtonAdminHelpFile"));
  EXPECT_EQ(sights[0].Current, Q("ToolbarPageAdmin"));
  EXPECT_TRUE(sights[0].Shown);
  EXPECT_FALSE(sights[0].Memo.isEmpty());
  EXPECT_EQ(sights[1], sights[0]);
  EXPECT_EQ(sights[2], sights[0]);
}

// The list editors as the window has them once their pages are made: their run in the focus
// chain up to the link that follows them, and which of the window's hooks they answer to.
// The point size and weight of every widget in them, before and after the font changes.
struct TListEditorsSight {
  QStringList Chain;
  QList<bool> Bound;
  QList<int> Fonts;
  bool operator==(const TListEditorsSight&) const = default;
};

void PrintTo(const TListEditorsSight& ASight, std::ostream* AOut) {
  *AOut << ASight.Chain.join(QLatin1Char(' ')).toStdString() << " |";
  for (bool bound : ASight.Bound)
    *AOut << (bound ? " 1" : " 0");
  *AOut << " |";
  for (int font : ASight.Fonts)
    *AOut << ' ' << font;
}

TEST_F(GUIFormToolAgentTest, ADockedToolsListEditorsAreMadeWhenNeededAndSitAsIfMadeWithTheWindow) {
  // Touch: a caller asks for the check-list editor while docked.
  const TLatePartCase cases[] = {
      {"made with the window", false, false},
      {"made with the editors' pages", true, false},
      {"made when asked for while docked", true, true},
  };
  const QFont font = GlobalFont();
  QList<TListEditorsSight> sights;
  for (const TLatePartCase& c : cases) {
    SCOPED_TRACE(c.Name);
    GlobalFont().setPointSize(11);
    TProbeToolForm* form = DockTool(c.Defers);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<TSlotCheckListBoxes*>() == nullptr, c.Defers);
    if (c.Touch) {
      EXPECT_NE(form->ExternalSlotEditorControl()->CheckListEditor(), nullptr);
      EXPECT_FALSE(form->isVisible());
    }
    Send(Tool, msgDetachTool);
    ASSERT_TRUE(form->isVisible());
    // Showing the window shows no list: the editors wait for their pages.
    EXPECT_EQ(form->findChild<TSlotSelectListBox*>() == nullptr, c.Defers && !c.Touch);
    TExternalSlotEditorWidgets& pages = form->ExternalEditors();
    EXPECT_EQ(form->findChildren<TSlotSelectListBox*>().size(), 1);
    EXPECT_EQ(form->findChildren<TSlotCheckListBoxes*>().size(), 1);
    TExternalSlotEditorControl* control = form->ExternalSlotEditorControl();
    TSlotSelectListBox* select = control->SelectListEditor();
    TSlotCheckListBoxes* check = control->CheckListEditor();
    EXPECT_EQ(select->parentWidget(), pages.PanelEditorSelectList);
    EXPECT_EQ(check->parentWidget(), pages.PanelEditorCheckList);
    TListEditorsSight sight;
    sight.Chain = FocusChainRun(select, Q("HyperlinkShowExternalTextEditor"));
    const TCheckListSlotFilterControl* checkList = check->Control();
    sight.Bound = {bool(select->OnIsValidSlotObject),
                   bool(select->OnGetDefaultTreeView),
                   bool(select->Control()->OnIsValidSlotFilter),
                   bool(check->OnIsValidSlotObject),
                   bool(checkList->OnDragOverTree),
                   bool(checkList->OnDragDropTree),
                   bool(checkList->OnConfigureFilter),
                   bool(checkList->OnIsValidFilter),
                   bool(checkList->OnIsValidSlotFilter)};
    const auto fonts = [&] {
      for (QWidget* editor : {static_cast<QWidget*>(select), static_cast<QWidget*>(check)})
        for (const QWidget* widget : editor->findChildren<QWidget*>())
          sight.Fonts << widget->font().pointSize() << int(widget->font().bold());
    };
    fonts();
    GlobalFont().setPointSize(17);
    TAgentMessage fontChanged;
    fontChanged.ID = msgFontChanged;
    form->MessageHandler(fontChanged);
    fonts();
    sights.append(sight);
    Tool->CloseGUI();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_EQ(sights.size(), 3);
  // Both editors come right before the link, every hook is bound and all follow the font.
  ASSERT_GE(sights[0].Chain.size(), 2);
  EXPECT_EQ(sights[0].Chain.value(0), Q("SelectListSlotFilterControl"));
  EXPECT_TRUE(sights[0].Chain.contains(Q("CheckListSlotFilterControl")));
  EXPECT_FALSE(sights[0].Chain.contains(Q("HyperlinkShowExternalTextEditor")));
  EXPECT_TRUE(sights[0].Fonts.contains(17));
  EXPECT_FALSE(sights[0].Fonts.mid(sights[0].Fonts.size() / 2).contains(11));
  EXPECT_FALSE(sights[0].Bound.contains(false));
  EXPECT_EQ(sights[1], sights[0]);
  EXPECT_EQ(sights[2], sights[0]);
  GlobalFont() = font;
}

// The slot menu as the shown window has it: its items' names, texts and what the menu shows for
// the active slot, whether the slot list pops it up and passes its hints to the window, and the
// slot value its Clear command leaves.
struct TSlotMenuSight {
  QStringList Items;
  QList<bool> Shown;
  bool EditorsMenu{false};
  QString Hint;
  QString Value;
  bool operator==(const TSlotMenuSight&) const = default;
};

void PrintTo(const TSlotMenuSight& ASight, std::ostream* AOut) {
  *AOut << ASight.Items.join(QLatin1Char(' ')).toStdString() << " |";
  for (bool shown : ASight.Shown)
    *AOut << (shown ? " 1" : " 0");
  *AOut << " | " << ASight.EditorsMenu << " \"" << ASight.Hint.toStdString() << "\" \""
        << ASight.Value.toStdString() << "\"";
}

TEST_F(GUIFormToolAgentTest, ADockedToolsSlotMenuIsMadeWhenNeededAndWorksAsIfMadeWithTheWindow) {
  // Touch: a caller asks for the menu while docked.
  const TLatePartCase cases[] = {
      {"made with the window", false, false},
      {"made with the slot list", true, false},
      {"made when asked for while docked", true, true},
  };
  QList<TSlotMenuSight> sights;
  for (const TLatePartCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProbeToolForm* form = DockTool(c.Defers, true);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QMenu*>(Q("PopupMenuSlot")) == nullptr, c.Defers);
    if (c.Touch) {
      EXPECT_NE(form->MISlotClear(), nullptr);
      EXPECT_NE(form->findChild<QMenu*>(Q("PopupMenuSlot")), nullptr);
    }
    Send(Tool, msgDetachTool);
    ASSERT_TRUE(form->isVisible());
    QMenu* menu = form->findChild<QMenu*>(Q("PopupMenuSlot"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(form->PopupMenuSlot(), menu);
    EXPECT_EQ(form->findChildren<QMenu*>(Q("PopupMenuSlot")).size(), 1);
    ASSERT_NE(form->SlotListEditor(), nullptr);
    TSlot* slot = form->Slots()->GetSlotByName(Q("Probe Text"));
    ASSERT_NE(slot, nullptr);
    form->SetActiveSlot(slot);
    TSlotMenuSight sight;
    form->PopupMenuSlotPopup();
    for (const QAction* item : menu->actions()) {
      sight.Items << item->objectName() + QLatin1Char('=') + item->text();
      sight.Shown << item->isVisible();
    }
    sight.EditorsMenu = form->SlotListEditor()->PopupMenu() == menu;
    QStatusTipEvent tip(Q("probe hint"));
    QCoreApplication::sendEvent(menu, &tip);
    sight.Hint = form->LabelStatusHint()->text();
    form->MISlotClear()->trigger();
    sight.Value = slot->Value();
    sights.append(sight);
    Tool->CloseGUI();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_EQ(sights.size(), 3);
  EXPECT_TRUE(sights[0].Items.contains(Q("MISlotClear=Clear")));
  EXPECT_TRUE(sights[0].EditorsMenu);
  EXPECT_EQ(sights[0].Hint, Q(" probe hint"));
  EXPECT_TRUE(sights[0].Value.isEmpty());
  EXPECT_EQ(sights[1], sights[0]);
  EXPECT_EQ(sights[2], sights[0]);
}

// The header's notification display as the undocked window shows it: its run in the focus chain
// from Cancel on, what it shows and in which font, and the state of its controls.
struct TDisplaySight {
  QStringList Chain;
  QString Html;
  int PointSize{0};
  bool Bold{false};
  QString Family;
  QList<bool> Controls;
  QSize Size;
  bool operator==(const TDisplaySight&) const = default;
};

void PrintTo(const TDisplaySight& ASight, std::ostream* AOut) {
  *AOut << ASight.Chain.join(QLatin1Char(' ')).toStdString() << " | " << ASight.PointSize
        << (ASight.Bold ? "pt bold " : "pt ") << ASight.Family.toStdString() << " |";
  for (bool control : ASight.Controls)
    *AOut << (control ? " 1" : " 0");
  *AOut << " | " << ASight.Size.width() << 'x' << ASight.Size.height() << " | "
        << ASight.Html.toStdString();
}

TEST_F(GUIFormToolAgentTest, ADockedToolsDisplayIsMadeWhenNeededAndShowsAsIfMadeWithTheWindow) {
  // Touch: a caller asks for the display while docked.
  const TLatePartCase cases[] = {
      {"made with the window", false, false},
      {"made when the display is shown", true, false},
      {"made when asked for while docked", true, true},
  };
  const QFont font = GlobalFont();
  for (const bool notices : {false, true}) {
    SCOPED_TRACE(notices ? "notices while docked" : "no notices");
    QList<TDisplaySight> sights;
    QList<QImage> looks;
    for (const TLatePartCase& c : cases) {
      SCOPED_TRACE(c.Name);
      GlobalFont().setPointSize(11);
      GlobalFont().setBold(false);
      TProbeToolForm* form = DockTool(c.Defers);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->findChild<QTextEdit*>(Q("RichEditInfo")) == nullptr, c.Defers);
      if (notices) {
        // The tool's notice, then the window's own (which a rebuild of the display would not
        // show), then the tool's notice leaves the log: the display keeps what it wrote.
        Tool->Informer()->NotifyDone(Q("Loading"));
        form->Informer()->NotifyFailed(Q("Own trouble"));
        InfoCenter().ClearInfos(Tool, -1);
      }
      GlobalFont().setPointSize(17);
      GlobalFont().setBold(true);
      TAgentMessage fontChanged;
      fontChanged.ID = msgFontChanged;
      form->MessageHandler(fontChanged);
      if (c.Touch) {
        EXPECT_NE(form->RichEditInfo(), nullptr);
        EXPECT_FALSE(form->isVisible());
      }
      EXPECT_EQ(form->findChild<QTextEdit*>(Q("RichEditInfo")) == nullptr, c.Defers && !c.Touch);
      Send(Tool, msgDetachTool);
      ASSERT_TRUE(form->isVisible());
      // The Info button shows the display where there is something to show.
      EXPECT_EQ(form->ToolButtonInfo()->isEnabled(), notices);
      form->DisplayControl()->SetVisible(true);
      QCoreApplication::processEvents();
      EXPECT_EQ(form->findChildren<QTextEdit*>(Q("RichEditInfo")).size(), 1);
      QTextEdit* display = form->RichEditInfo();
      EXPECT_EQ(display->parentWidget()->parentWidget(), form->PanelInfo());
      EXPECT_TRUE(display->isVisible());
      TDisplaySight sight;
      sight.Chain = FocusChainRun(form->ToolButtonCancel(), Q("SplitterContent"));
      sight.Html = display->toHtml();
      sight.PointSize = display->font().pointSize();
      sight.Bold = display->font().bold();
      sight.Family = display->font().family();
      sight.Controls = {form->ToolButtonInfo()->isEnabled(),
                        form->ToolButtonInfo()->isChecked(),
                        form->ToolButtonDisplayClear()->isEnabled(),
                        form->ToolButtonDisplayRefresh()->isHidden(),
                        form->RadioButtonDisplayMonitor()->isChecked(),
                        form->RadioButtonDisplayCustom()->isEnabled(),
                        form->PanelDisplayControlHeader()->isHidden(),
                        display->isReadOnly()};
      sight.Size = display->size();
      sights.append(sight);
      looks.append(form->grab().toImage());
      Tool->CloseGUI();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_EQ(sights.size(), 3);
    ASSERT_GE(sights[0].Chain.size(), 3);
    EXPECT_EQ(sights[0].Chain.value(1), Q("PanelInfo"));
    EXPECT_TRUE(sights[0].Chain.contains(Q("ToolButtonDisplayRefresh")));
    EXPECT_EQ(sights[0].Html.contains(Q("No active notifications.")), !notices);
    EXPECT_EQ(sights[0].Html.contains(Q("Loading")), notices);
    EXPECT_EQ(sights[0].Html.contains(Q("Own trouble")), notices);
    EXPECT_EQ(sights[0].PointSize, 17);
    EXPECT_EQ(sights[1], sights[0]);
    EXPECT_EQ(sights[2], sights[0]);
    // The whole window looks the same, pixel for pixel.
    EXPECT_TRUE(looks[1] == looks[0]);
    EXPECT_TRUE(looks[2] == looks[0]);
  }
  GlobalFont() = font;
}

// The pages' header line as the undocked window has it: its run in the focus chain, its tabs,
// the page-list button and menu, what names the page, and the page a menu item opens.
struct THeaderLineSight {
  QStringList Chain;
  QStringList Tabs;
  int CurrentTab{-2};
  QStringList Items;
  QString Button, Line;
  QList<bool> States;
  QString Opened;
  bool operator==(const THeaderLineSight&) const = default;
};

void PrintTo(const THeaderLineSight& ASight, std::ostream* AOut) {
  *AOut << ASight.Chain.join(QLatin1Char(' ')).toStdString() << " | tabs "
        << ASight.Tabs.join(QLatin1Char(',')).toStdString() << " @" << ASight.CurrentTab
        << " | items " << ASight.Items.join(QLatin1Char(',')).toStdString() << " | button \""
        << ASight.Button.toStdString() << "\" line \"" << ASight.Line.toStdString() << "\" |";
  for (bool state : ASight.States)
    *AOut << (state ? " 1" : " 0");
  *AOut << " | opened " << ASight.Opened.toStdString();
}

TEST_F(GUIFormToolAgentTest,
       ADockedToolsPagesHeaderLineIsMadeWhenNeededAndWorksAsIfMadeWithTheWindow) {
  // Touch: a caller asks for the tabs while docked.
  const TLatePartCase cases[] = {
      {"made with the window", false, false},
      {"made when the window shows", true, false},
      {"made when asked for while docked", true, true},
  };
  const QFont font = GlobalFont();
  // Docked, the window may rename a tab, open a page and switch from tabs to the page list.
  for (const bool switchToList : {false, true}) {
    SCOPED_TRACE(switchToList ? "page list chosen while docked" : "tabs kept");
    QList<THeaderLineSight> sights;
    QList<QImage> looks;
    for (const TLatePartCase& c : cases) {
      SCOPED_TRACE(c.Name);
      GlobalFont().setPointSize(11);
      TProbeToolForm* form = DockTool(c.Defers);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->findChild<QTabBar*>(Q("TabControlPages")) == nullptr, c.Defers);
      EXPECT_EQ(form->findChild<QMenu*>(Q("PopupMenuPages")) == nullptr, c.Defers);
      form->SetTabCaption(1, Q("Renamed"));
      EXPECT_EQ(form->GetTabCaption(1), Q("Renamed"));
      form->SetActivePage(form->PageOfVisibleTab(1));
      if (switchToList) form->MIOptionsShowTabs()->trigger();
      EXPECT_EQ(form->TabsVisible(), !switchToList);
      GlobalFont().setPointSize(17);
      TAgentMessage fontChanged;
      fontChanged.ID = msgFontChanged;
      form->MessageHandler(fontChanged);
      if (c.Touch) {
        EXPECT_NE(form->TabControlPages(), nullptr);
        EXPECT_FALSE(form->isVisible());
      }
      EXPECT_EQ(form->findChild<QTabBar*>(Q("TabControlPages")) == nullptr, c.Defers && !c.Touch);
      Send(Tool, msgDetachTool);
      ASSERT_TRUE(form->isVisible());
      QCoreApplication::processEvents();
      EXPECT_EQ(form->findChildren<QTabBar*>(Q("TabControlPages")).size(), 1);
      QTabBar* tabs = form->TabControlPages();
      THeaderLineSight sight;
      sight.Chain = FocusChainRun(form->PageControlToolbars(), Q("PanelSlotListEditor"));
      for (int i = 0; i < tabs->count(); ++i)
        sight.Tabs << tabs->tabText(i);
      sight.CurrentTab = tabs->currentIndex();
      for (const QAction* item : form->PopupMenuPages()->actions())
        sight.Items << item->text() + QLatin1Char('=') + QString::number(item->data().toInt());
      sight.Button = form->ToolButtonPages()->text();
      sight.Line = form->HeaderLineText();
      sight.States = {tabs->isVisible(),
                      form->ToolBarPages()->isVisible(),
                      tabs->focusPolicy() == Qt::TabFocus,
                      form->ToolButtonPages()->focusPolicy() == Qt::TabFocus,
                      form->ToolButtonPages()->menu() == form->PopupMenuPages(),
                      form->MIOptionsShowTabs()->isChecked()};
      looks.append(form->grab().toImage());
      // The menu's first item opens the first tab's page.
      form->PopupMenuPages()->actions().value(0)->trigger();
      sight.Opened = form->GetActivePage()->objectName();
      sights.append(sight);
      Tool->CloseGUI();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_EQ(sights.size(), 3);
    ASSERT_GE(sights[0].Chain.size(), 2);
    EXPECT_EQ(sights[0].Chain.value(1), Q("ToolBarPages"));
    EXPECT_EQ(sights[0].Chain.last(), Q("ToolButtonPages"));
    EXPECT_EQ(sights[0].Tabs.value(1), Q("Renamed"));
    EXPECT_EQ(sights[0].CurrentTab, 1);
    EXPECT_EQ(sights[0].Opened, Q("PageDesign"));
    EXPECT_EQ(sights[1], sights[0]);
    EXPECT_EQ(sights[2], sights[0]);
    EXPECT_TRUE(looks[1] == looks[0]);
    EXPECT_TRUE(looks[2] == looks[0]);
  }
  GlobalFont() = font;
}

// The title menu of a docked tool as its dock tab pops it up: its items, whether Detach is on,
// where its hints go and what its Detach command sends.
struct TTitleMenuSight {
  QStringList Items;
  bool DetachOn{false};
  QString Hint;
  QList<qint32> Sent;
  bool operator==(const TTitleMenuSight&) const = default;
};

void PrintTo(const TTitleMenuSight& ASight, std::ostream* AOut) {
  *AOut << ASight.Items.join(QLatin1Char(' ')).toStdString() << " | detach " << ASight.DetachOn
        << " | \"" << ASight.Hint.toStdString() << "\" | sent";
  for (qint32 id : ASight.Sent)
    *AOut << ' ' << id;
}

TEST_F(GUIFormToolAgentTest, ADockedToolsTitleMenuIsMadeWhenNeededAndWorksAsIfMadeWithTheWindow) {
  // Touch: a right click on the tool's title pops the menu up first.
  const TLatePartCase cases[] = {
      {"made with the window", false, false},
      {"made when the dock tab asks for it", true, false},
      {"made by a right click on the title", true, true},
  };
  QList<TTitleMenuSight> sights;
  for (const TLatePartCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProbeToolForm* form = DockTool(c.Defers);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QMenu*>(Q("PopupMenuToolTitle")) == nullptr, c.Defers);
    if (c.Touch) {
      QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
      QCoreApplication::sendEvent(form->PanelToolTitle(), &click);
      ASSERT_NE(form->findChild<QMenu*>(Q("PopupMenuToolTitle")), nullptr);
      EXPECT_TRUE(form->findChild<QMenu*>(Q("PopupMenuToolTitle"))->isVisible());
    }
    QMenu* menu = Tool->DesktopPopupMenu();
    ASSERT_NE(menu, nullptr);
    menu->hide();
    EXPECT_EQ(form->findChildren<QMenu*>(Q("PopupMenuToolTitle")).size(), 1);
    EXPECT_EQ(menu, form->PopupMenuToolTitle());
    TTitleMenuSight sight;
    emit menu->aboutToShow();
    for (const QAction* item : menu->actions())
      sight.Items << item->objectName() + QLatin1Char('=') + item->text();
    sight.DetachOn = form->MIToolTitleDetach()->isEnabled();
    QStatusTipEvent tip(Q("probe hint"));
    QCoreApplication::sendEvent(menu, &tip);
    sight.Hint = form->LabelStatusHint()->text();
    ToolManager.Received.clear();
    form->MIToolTitleDetach()->trigger();
    sight.Sent = ToolManager.IDs();
    if (!ToolManager.Received.isEmpty())
      EXPECT_EQ(ToolManager.Received.at(0).Tag, static_cast<TObject*>(Tool));
    sights.append(sight);
    Tool->CloseGUI();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_EQ(sights.size(), 3);
  EXPECT_EQ(sights[0].Items, QStringList{Q("MIToolTitleDetach=Detach")});
  EXPECT_TRUE(sights[0].DetachOn);
  EXPECT_EQ(sights[0].Hint, Q(" probe hint"));
  EXPECT_EQ(sights[0].Sent, QList<qint32>{msgDetachTool});
  EXPECT_EQ(sights[1], sights[0]);
  EXPECT_EQ(sights[2], sights[0]);
}

TEST_F(GUIFormToolAgentTest, ADockedToolsButtonRowIsMadeWhenNeededAndShowsAsIfMadeWithTheWindow) {
  // Touch: a caller asks for a button and the display while docked; only the display is made.
  const TLatePartCase cases[] = {
      {"made with the window", false, false},
      {"made when the window is shown", true, false},
      {"asked for while docked", true, true},
  };
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "notices and a compact view while docked" : "nothing while docked");
    QList<TButtonRowSight> sights;
    QList<QImage> looks;
    for (const TLatePartCase& c : cases) {
      SCOPED_TRACE(c.Name);
      TProbeToolForm* form = DockTool(c.Defers);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->findChild<QToolButton*>(Q("ToolButtonOk")) == nullptr, c.Defers);
      if (busy) {
        Tool->Informer()->NotifyDone(Q("Loading"));
        TAgentMessage compact;
        compact.ID = msgViewCompact;
        compact.Option1 = 1;
        form->MessageHandler(compact);
        form->UpdateHeader();
      }
      TButtonRowSight sight;
      sight.Confirmed = form->GetIsConfirmed();
      sight.CancelTag = form->CancelTag();
      if (c.Touch) {
        EXPECT_EQ(form->ToolButtonManage(), nullptr);
        EXPECT_NE(form->RichEditInfo(), nullptr);
        EXPECT_FALSE(form->isVisible());
      }
      EXPECT_EQ(form->findChild<QToolButton*>(Q("ToolButtonOk")) == nullptr, c.Defers);
      Send(Tool, msgDetachTool);
      ASSERT_TRUE(form->isVisible());
      QCoreApplication::processEvents();
      EXPECT_EQ(form->findChildren<QToolButton*>(Q("ToolButtonOk")).size(), 1);
      sight.Buttons = ButtonRowStates(form->PanelHeader());
      sight.Chain = FocusChainRun(form->PanelHeader(), Q("ToolButtonCancel"));
      sights.append(sight);
      looks.append(form->grab().toImage());
      Tool->CloseGUI();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_EQ(sights.size(), 3);
    EXPECT_EQ(sights[0].Buttons.size(), 9);
    EXPECT_TRUE(sights[0].Chain.contains(Q("ToolButtonManage")));
    EXPECT_EQ(sights[1], sights[0]);
    EXPECT_EQ(sights[2], sights[0]);
    // The whole window looks the same, pixel for pixel.
    EXPECT_TRUE(looks[1] == looks[0]);
    EXPECT_TRUE(looks[2] == looks[0]);
  }
}

// The slot list's panel as the undocked window has it: its run in the focus chain, its column
// heads, the editor button and the Design page's link that follows it, and what the button does.
struct TSlotListPanelSight {
  QStringList Chain;
  QList<int> Columns;
  QList<bool> Button;
  QString Link;
  bool EditorShown{false};
  bool operator==(const TSlotListPanelSight&) const = default;
};

void PrintTo(const TSlotListPanelSight& ASight, std::ostream* AOut) {
  *AOut << ASight.Chain.join(QLatin1Char(' ')).toStdString() << " | columns";
  for (int width : ASight.Columns)
    *AOut << ' ' << width;
  *AOut << " | button";
  for (bool state : ASight.Button)
    *AOut << (state ? " 1" : " 0");
  *AOut << " | \"" << ASight.Link.toStdString() << "\" | editor " << ASight.EditorShown;
}

TEST_F(GUIFormToolAgentTest,
       ADockedToolsSlotListPanelIsMadeWhenNeededAndWorksAsIfMadeWithTheWindow) {
  // Touch: a caller asks for the editor button while docked.
  const TLatePartCase cases[] = {
      {"made with the window", false, false},
      {"made with the slot list", true, false},
      {"made when asked for while docked", true, true},
  };
  const QFont font = GlobalFont();
  QList<TSlotListPanelSight> sights;
  QList<QImage> looks;
  for (const TLatePartCase& c : cases) {
    SCOPED_TRACE(c.Name);
    GlobalFont().setPointSize(11);
    TProbeToolForm* form = DockTool(c.Defers, true);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QFrame*>(Q("PanelSlotListEditor")) == nullptr, c.Defers);
    if (c.Touch) {
      EXPECT_NE(form->SpeedButtonShowExternalSlotEditor(), nullptr);
      EXPECT_FALSE(form->isVisible());
    }
    GlobalFont().setPointSize(17);
    TAgentMessage fontChanged;
    fontChanged.ID = msgFontChanged;
    form->MessageHandler(fontChanged);
    Send(Tool, msgDetachTool);
    ASSERT_TRUE(form->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(form->findChildren<QFrame*>(Q("PanelSlotListEditor")).size(), 1);
    TSlot* slot = form->Slots()->GetSlotByName(Q("Probe Text"));
    ASSERT_NE(slot, nullptr);
    form->SetActiveSlot(slot);
    QCoreApplication::processEvents();
    TSlotListPanelSight sight;
    sight.Chain = FocusChainRun(form->PanelSlotListEditor(), Q("PageDesign"));
    sight.Columns = form->SplitterSlotListEditorHeader()->sizes();
    sight.Columns << form->PanelSlotListEditor()->width() << form->PanelSlotListEditor()->height();
    QToolButton* button = form->SpeedButtonShowExternalSlotEditor();
    sight.Button = {button->isCheckable(), button->isChecked(), button->isEnabled(),
                    button->isVisible()};
    sight.Link = form->HyperlinkShowExternalTextEditor()->text();
    looks.append(form->grab().toImage());
    if (button->isVisible() && button->isEnabled()) button->click();
    sight.EditorShown = form->ExternalSlotEditorControl()->IsShown();
    sights.append(sight);
    Tool->CloseGUI();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_EQ(sights.size(), 3);
  ASSERT_GE(sights[0].Chain.size(), 4);
  EXPECT_EQ(sights[0].Chain.value(1), Q("PanelSlotListEditorHeader"));
  EXPECT_EQ(sights[0].Chain.last(), Q("SpeedButtonShowExternalSlotEditor"));
  EXPECT_EQ(sights[1], sights[0]);
  EXPECT_EQ(sights[2], sights[0]);
  EXPECT_TRUE(looks[1] == looks[0]);
  EXPECT_TRUE(looks[2] == looks[0]);
  GlobalFont() = font;
}

TEST_F(GUIFormToolAgentTest, ADockedToolIsShownByUndockingAndItsWindowCannotClose) {
  MakeTool();
  Tool->HandOverGUI(&Pane);
  TProbeToolForm* form = Form();
  ToolManager.Received.clear();
  Send(Tool, msgShowAgent, 0);
  ASSERT_EQ(ToolManager.IDs(), QList<qint32>{msgDetachTool});
  EXPECT_EQ(ToolManager.Received.first().Tag, static_cast<TObject*>(Tool));
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(Tool->GUI(), form);

  form->DoCancel();
  EXPECT_EQ(Tool->GUI(), form);

  // Undocked, it shows and closes as every agent window.
  Tool->FetchBackGUI();
  ToolManager.Received.clear();
  Send(Tool, msgShowAgent, 0);
  EXPECT_TRUE(ToolManager.Received.isEmpty());
  EXPECT_TRUE(form->isVisible());
  QTest::mouseClick(form->ToolButtonCancel(), Qt::LeftButton);
  EXPECT_EQ(Tool->GUI(), nullptr);
}

TEST_F(GUIFormToolAgentTest, AttachAndDetachTravelAsMessages) {
  MakeTool();
  Tool->Show(0, false);
  TProbeToolForm* form = Form();
  ASSERT_TRUE(form->isVisible());

  // Manage > Attach: the window hides and asks its tool.
  form->ConfigureButtons();
  EXPECT_TRUE(form->MIManageAttach()->isVisible());
  Sent();
  form->MIManageAttach()->trigger();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(SentTo(Tool), QList<qint32>{msgAttachTool});
  // The tool docks logically and tells the tool manager.
  EXPECT_FALSE(Tool->Detached());
  EXPECT_EQ(ToolManager.IDs(), QList<qint32>{msgAttachTool});

  // Title menu: Detach only while docked; it goes to the tool manager with the tool as tag.
  ToolManager.Received.clear();
  form->PopupMenuToolTitlePopup();
  EXPECT_TRUE(form->MIToolTitleDetach()->isEnabled());
  form->MIToolTitleDetach()->trigger();
  ASSERT_EQ(ToolManager.IDs(), QList<qint32>{msgDetachTool});
  EXPECT_EQ(ToolManager.Received.first().Tag, static_cast<TObject*>(Tool));
  EXPECT_TRUE(form->isHidden());

  Send(Tool, msgDetachTool);
  EXPECT_TRUE(Tool->Detached());
  EXPECT_TRUE(form->isVisible());
  form->PopupMenuToolTitlePopup();
  EXPECT_FALSE(form->MIToolTitleDetach()->isEnabled());

  // A click on the title asks the tool manager to show the tool.
  ToolManager.Received.clear();
  QTest::mouseClick(form->PanelToolTitle(), Qt::LeftButton);
  EXPECT_EQ(ToolManager.IDs(), QList<qint32>{msgShowAgent});
}

TEST_F(GUIFormToolAgentTest, TabbingHidesTheTitleAndAControlPanelWithNothingElse) {
  MakeTool();
  Tool->Show(0, false);
  TProbeToolForm* form = Form();
  struct TCase {
    bool Tabbed;
    bool ExtraControl;
    bool TitleShown;
    bool ControlShown;
  };
  const TCase cases[] = {
      {true, false, false, false},
      {false, false, true, true},
      {true, true, false, true},
      {false, true, true, true},
  };
  QWidget* extra = nullptr;
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Tabbed << c.ExtraControl);
    if (c.ExtraControl && !extra) {
      extra = new QToolButton(form->PanelToolControl());
      form->PanelToolControl()->layout()->addWidget(extra);
    }
    Tool->SetTabbed(c.Tabbed);
    EXPECT_EQ(Tool->Tabbed(), c.Tabbed);
    EXPECT_EQ(!form->PanelToolTitle()->isHidden(), c.TitleShown);
    EXPECT_EQ(!form->PanelToolControl()->isHidden(), c.ControlShown);
  }
}

TEST_F(GUIFormToolAgentTest, ToolMessagesReachWindowAndManager) {
  auto* manager = Make<TEditAgent>({.IntraClassName = Q("Tools")});
  MakeTool(manager);
  Tool->Show(0, false);
  TProbeToolForm* form = Form();

  Send(Tool, msgAgentColorChanged);
  EXPECT_EQ(form->ColorChanges, 1);
  // Renames reach the window whoever sent them.
  Send(Tool, msgAgentRenamed);
  EXPECT_EQ(form->Renames, 1);
  Send(Tool, msgBringToolToFront, 3);
  EXPECT_TRUE(manager->Received.contains(msgBringToolToFront));

  TToolAgentList list;
  list.AddAgent(Tool);
  list.AddAgent(manager);
  EXPECT_EQ(list.GetSafeObject(0), Tool);
  EXPECT_EQ(list.GetSafeObject(1), nullptr);
  EXPECT_EQ(list.GetSafeObject(2), nullptr);
  EXPECT_EQ(list.GetSafeObject(-1), nullptr);
}

} // namespace
