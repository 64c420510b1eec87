/*
 * Builds a model's window and fills its Run menu with the single steps, most of them sent to the
 * agent as messages. Every entry, separators included, is also kept in FModelRunItems, so that
 * UpdateRunItems can show or hide them together according to the "Mode Calculate" slot. That is
 * repeated when the menu opens, when a slot changes and when the window is refreshed.
 * IsVisibleSlot divides the model's slots among the pages before it falls back on the base class.
 */
#include "analysis/models/vqn_GUIFormModelAgent.h"

#include <QAction>
#include <QMenu>
#include <QStackedWidget>

#include "analysis/models/vqn_ModelAgent.h"
#include "analysis/models/vqn_NolVekModel.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"

TGUIFormModelAgent::TGUIFormModelAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormModelAgent"));
  // The page gets a Qt parent, which deletes it, so the window keeps only a plain pointer.
  FPageSpecification = new QWidget(PageControlPages());
  FPageSpecification->setObjectName(QStringLiteral("PageSpecification"));
  AddPage(FPageSpecification, QStringLiteral("Specification"));
  QMenu* run = PopupMenuRun();
  // Array order is menu order. The message 0 of a separator is never sent, because the loop moves
  // on before it connects anything.
  const struct {
    const char* Caption; // empty for a separator
    qint32 Message;
  } items[] = {
      {"Compile Resource File", msgCompileResourceFile},
      {"Update Theme", msgUpdateTheme},
      {"Link Resources", msgLinkResources},
      {"Load Input Data", msgLoadInputData},
      {"Build Data File", msgBuildDataFile},
      {"", 0},
      {"Build Model", msgBuildModel},
      {"Run Model", msgRunModel},
      {"", 0},
      {"Load Output Data", msgLoadOutputData},
      {"", 0},
      {"Execute All", msgRunAgent},
  };
  for (const auto& item : items) {
    if (!*item.Caption) {
      // Separators are recorded too; otherwise they would stay behind in the menu when the steps
      // are hidden.
      FModelRunItems << run->addSeparator();
      continue;
    }
    QAction* action = run->addAction(QLatin1String(item.Caption));
    // The handler outlives this loop and its local array, so it captures the number by value.
    const qint32 message = item.Message;
    connect(action, &QAction::triggered, this, [this, message] { SendToAgent(message); });
    FModelRunItems << action;
  }
  // The NolVek model's own steps: its code lists, its series records and the industry files.
  if (dynamic_cast<TNolVekModel*>(AAgent)) {
    FModelRunItems << run->addSeparator();
    QAction* clean = run->addAction(QStringLiteral("Clean Code Lists"));
    connect(clean, &QAction::triggered, this, [this] {
      // The agent is looked up and cast again at the click instead of being captured, so no
      // pointer to the model is kept in the handler.
      if (auto* model = dynamic_cast<TNolVekModel*>(Agent())) model->CleanCodeLists();
    });
    FModelRunItems << clean;
    for (const auto& [caption, message] :
         {std::pair{"Build Series Lists", msgBuildSeriesLists},
          std::pair{"Build Industry Data Files", msgBuildIndustryDataFiles}}) {
      QAction* action = run->addAction(QLatin1String(caption));
      // The copy gives the lambda an ordinary variable: capturing a structured binding is not
      // allowed before C++20.
      const qint32 id = message;
      connect(action, &QAction::triggered, this, [this, id] { SendToAgent(id); });
      FModelRunItems << action;
    }
  }
  connect(run, &QMenu::aboutToShow, this, [this] { UpdateRunItems(); });
  UpdateRunItems();
}

QObject* TGUIFormModelAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TModelAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormModelAgent>(AAgent);
}

void TGUIFormModelAgent::ConfigurePage(QWidget* APage) {
  TGUIFormAgent::ConfigurePage(APage);
  // Only the tab is hidden. The page itself stays, and IsVisibleSlot still has a rule for it.
  if (APage && APage == FPageSpecification) SetPageTabVisible(APage, false);
}

namespace {

// What a model's Design page shows; its other sections live on the generic pages.
const QStringList ModelDesignSections = {
    QStringLiteral("Header Passport"),          QStringLiteral("Header Components"),
    QStringLiteral("Header Appearance"),        QStringLiteral("Header Mode"),
    QStringLiteral("Header Modeling Software"), QStringLiteral("Header Template"),
    QStringLiteral("Header General"),           QStringLiteral("Header Edition"),
    QStringLiteral("Header Documenting"),       QStringLiteral("Header Series Selection"),
};

} // namespace

TSlot* TGUIFormModelAgent::GetDefaultSlot() {
  return Slots() ? Slots()->GetSlotByName(ModelSlot::Links) : nullptr;
}

bool TGUIFormModelAgent::IsVisibleSlot(TSlot* ASlot) {
  // The first rule that matches decides. A slot under "Header Configure", for example, shows on
  // the Specification page but is refused on the Design page, since ModelDesignSections does not
  // list it; a slot under "Header Edition" passes the Design test and is then left to the base
  // class.
  if (!ASlot) return false;
  // The NolVek model's industries are chosen on every page.
  if (dynamic_cast<TNolVekModel*>(Agent()) && ASlot->Name().startsWith(NolVekSlot::IndustrySeries))
    return true;
  if (FPageSpecification && GetActivePage() == FPageSpecification) {
    const QString section = ASlot->Section();
    return section == QLatin1String("Header Components") ||
           section == QLatin1String("Header Configure");
  }
  if (GetActivePage() == PageDesign() && !ModelDesignSections.contains(ASlot->Section()))
    return false;
  return TGUIFormAgent::IsVisibleSlot(ASlot);
}

void TGUIFormModelAgent::UpdateRunItems() {
  const TAgent* agent = Agent();
  const TSlot* calculate =
      agent ? agent->Slots()->GetSlotByName(ModelSlot::ModeCalculate) : nullptr;
  // Without an agent or without the slot the items are hidden, the same as when Calculate is off.
  const bool visible = calculate && calculate->VBoolean();
  for (QAction* item : FModelRunItems)
    item->setVisible(visible);
}

void TGUIFormModelAgent::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormAgent::DoSlotValueChangedLogic(ASlot);
  // Runs after a change of any slot, not just "Mode Calculate"; the slot is simply read again.
  UpdateRunItems();
}

void TGUIFormModelAgent::Response_SlotChanged(TAgentMessage& AMessage) {
  TGUIFormAgent::Response_SlotChanged(AMessage);
  UpdateRunItems();
}

void TGUIFormModelAgent::Response_RefreshWindow(TAgentMessage& AMessage) {
  TGUIFormAgent::Response_RefreshWindow(AMessage);
  UpdateRunItems();
}
