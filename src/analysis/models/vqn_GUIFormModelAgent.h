// The model window (TGUIFormModelAgent): the agent window whose Run menu runs the model's steps
// one by one or all together.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

#include <QList>

class TGUIFormModelAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormModelAgent(TAgent* AAgent);

  // The window of a model, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  // The model's Run items in menu order, separators included.
  const QList<QAction*>& ModelRunItems() const { return FModelRunItems; }
  QWidget* PageSpecification() const { return FPageSpecification; }

protected:
  void ConfigurePage(QWidget* APage) override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  TSlot* GetDefaultSlot() override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;
  void Response_SlotChanged(TAgentMessage& AMessage) override;
  void Response_RefreshWindow(TAgentMessage& AMessage) override;

private:
  // The items show only while the model calculates ("Mode Calculate").
  void UpdateRunItems();

  QList<QAction*> FModelRunItems;
  QWidget* FPageSpecification{nullptr};
};
