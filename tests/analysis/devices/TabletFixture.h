// A world for tablets: the monthly item library with its project loaded, tablets made as their
// manager makes them, and their windows.
#pragma once

#include "ItemFixture.h"
#include "WindowWorld.h"

#include "analysis/devices/vqn_GUIFormTabletAgent.h"
#include "analysis/devices/vqn_GUITabletGrid.h"
#include "analysis/devices/vqn_TabletAgent.h"
#include "analysis/devices/vqn_TabletManager.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_GUIFormDataItem.h"

class TTabletFixture : public TItemFixture {
protected:
  void SetUp() override {
    TItemFixture::SetUp();
    ApplicationClosing = false;
    Windows.Install({&TGUIFormDataItem::MakeWindow, &TGUIFormTabletAgent::MakeWindow});
    Tablets = MakeUserStore(QStringLiteral("Tablet"), 54,
                            {"ID", "DefCode", "Name_EN", "ClassID", "Registry"});
  }
  void TearDown() override {
    Container.reset();
    Windows.FreeClosedWindows();
    TItemFixture::TearDown();
  }
  // The monthly library with the project of 2011 and 2012 loaded from its resource.
  void LoadMonthlyProject(const QStringList& AActiveThemes = {QStringLiteral("1"),
                                                              QStringLiteral("2")}) {
    BuildMonthlyLibrary(AActiveThemes);
    TProjectAgent* project = OpenMonthlyProject();
    Outside->Send(msgLoadResources, project, -1, -1);
  }
  // A tablet of the manager from a record with these settings.
  TTabletAgent* MakeTablet(const QString& ARegistry = QString()) {
    Tablets->AddRecord({"1", "", "Overview", "", ARegistry});
    TabletManager = MakeManager<TTabletManager>();
    return dynamic_cast<TTabletAgent*>(TabletManager->Agents()->GetAgentByID(QStringLiteral("1")));
  }
  static void Set(TAgent* AAgent, const QString& AName, const QString& AValue) {
    TSlot* slot = AAgent->Slots()->GetSlotByName(AName);
    ASSERT_NE(slot, nullptr) << AName.toStdString();
    slot->SetValue(AValue);
  }
  // Appends a section with its series and display types and its ticked items ("1,3").
  TTabletBlock* AddSection(TTabletAgent* ATablet, int ASeriesType, int ADisplayType,
                           const QString& AItems) {
    Send(ATablet, msgAddSlotBlock, -1);
    TTabletBlock* block = ATablet->GetTabletBlock(ATablet->TabletBlocks()->Count() - 1);
    block->GetSlotByName(TabletSlot::SeriesType)->SetVIDInt(ASeriesType);
    block->GetSlotByName(TabletSlot::DisplayType)->SetVIDInt(ADisplayType);
    block->GetSlotByName(TabletSlot::Items)->SetValue(AItems);
    return block;
  }
  // The time frame: years and the ticked frequencies ("0,2").
  static void Frame(TTabletAgent* ATablet, int AStart, int AEnd, const QString& AFrequencies) {
    Set(ATablet, TabletSlot::StartYear, QString::number(AStart));
    Set(ATablet, TabletSlot::EndYear, QString::number(AEnd));
    Set(ATablet, TabletSlot::Frequencies, AFrequencies);
  }
  static QString Number(double AValue);

  TWindowWorld Windows;
  TMemoryStore* Tablets{nullptr};
  TTabletManager* TabletManager{nullptr};
};

inline QString TTabletFixture::Number(double AValue) {
  return GUIFormatText().FloatToText(AValue);
}
