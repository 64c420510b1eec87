// The link window (TGUIFormLinkAgent): the link's slots without the Design page's editor link, the
// definition's caption as title, the items and models of the link in the View menu, and the hidden
// Run commands Aggregate and Disaggregate that the equation link's window shows.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class QMenu;
class TLinkAgent;

class TGUIFormLinkAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormLinkAgent(TAgent* AAgent);

  // The window of a link, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  // An empty text stands for the definition's caption (the agent's caption without one).
  void UpdateCaption(const QString& AText) override;

  QMenu* MINaviOriginItems() const { return FMINaviOriginItems; }
  QMenu* MINaviTargetItems() const { return FMINaviTargetItems; }
  QMenu* MINaviActiveModels() const { return FMINaviActiveModels; }
  QMenu* MINaviInactiveModels() const { return FMINaviInactiveModels; }
  QAction* MIRunAggregate() const { return FMIRunAggregate; }
  QAction* MIRunDisaggregate() const { return FMIRunDisaggregate; }

  // The Run commands, public so that the shell and tests can drive them.
  void Aggregate();
  void Disaggregate();

protected:
  TLinkAgent* Link() const;
  void ConfigureRunMenu() override;
  void ConfigureViewMenu() override;

private:
  QMenu* FMINaviOriginItems{nullptr};
  QMenu* FMINaviTargetItems{nullptr};
  QMenu* FMINaviActiveModels{nullptr};
  QMenu* FMINaviInactiveModels{nullptr};
  QAction* FMIRunAggregate{nullptr};
  QAction* FMIRunDisaggregate{nullptr};
};
