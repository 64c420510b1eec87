// A world for reports: the monthly item library with its project loaded, the code tables of
// reports and reports made by their manager from "Report" records.
#pragma once

#include "ItemFixture.h"
#include "WorkbookPeer.h"

#include "analysis/reports/vqn_ReportAgent.h"
#include "analysis/reports/vqn_ReportManager.h"
#include "analysis/reports/vqn_TabularReport.h"
#include "core/bus/vqn_Infos.h"
#include "core/system/vqn_Variables.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTime>

class TReportFixture : public TItemFixture {
protected:
  void SetUp() override {
    TItemFixture::SetUp();
    ApplicationClosing = false;
    InfoCenter().ClearInfos(nullptr, -1);
    AddCodeTable("ReportClass", 23,
                 {{"2", "Freestyle", "Freestyle Report", "Freestyle"},
                  {"3", "Tabular", "Tabular Report", "Tabular"},
                  {"4", "FreqLine", "Frequency-Line Report", "FreqLine"}});
    AddCodeTable("ReportEntryType", 74,
                 {{"1", "DataAgent", "Data agent", ""}, {"2", "Placeholder", "Placeholder", ""}});
    AddCodeTable("ListOperation", 75,
                 {{"1", "Append", "Append", ""},
                  {"2", "Insert", "Insert", ""},
                  {"3", "Replace", "Replace", ""}});
    Reports = MakeUserStore(QStringLiteral("Report"), 48,
                            {"ID", "Code", "DefCode", "Name_EN", "ClassID", "Registry", "UserID"});
  }
  void TearDown() override {
    Container.reset();
    InfoCenter().ClearInfos(nullptr, -1);
    TItemFixture::TearDown();
  }
  // The monthly project of 2011 and 2012 with its resource loaded.
  void LoadMonthlyProject() {
    BuildMonthlyLibrary();
    TProjectAgent* project = OpenMonthlyProject();
    Outside->Send(msgLoadResources, project, -1, -1);
  }
  // The report manager made after the records; the report of ID "1" as it made it.
  // AAuthor: the user who wrote the record; the user logged in by default.
  TReportAgent* MakeReport(const QString& ARegistry = QString(), const char* AClassID = "3",
                           const QString& AAuthor = QString()) {
    Reports->AddRecord(QStringList{QStringLiteral("1"), QStringLiteral("Exports"), QString(),
                                   QStringLiteral("Export table"), QLatin1String(AClassID),
                                   ARegistry, AAuthor.isEmpty() ? User.UserID : AAuthor});
    ReportManager = MakeManager<TReportManager>();
    return dynamic_cast<TReportAgent*>(ReportManager->Agents()->GetAgentByID(QStringLiteral("1")));
  }
  // The report saved, then made again from its record as at the next start.
  TReportAgent* SaveAndReload(TReportAgent* AReport) {
    Send(AReport, msgSaveAgent);
    TRecord* definition = AReport->Definition();
    EXPECT_FALSE(definition->Registry().isEmpty());
    ReportManager->RemoveManagedAgent(AReport);
    return dynamic_cast<TReportAgent*>(ReportManager->AddDefinitionAgent(definition));
  }
  static void Set(TAgent* AAgent, const QString& AName, const QString& AValue) {
    TSlot* slot = AAgent->Slots()->GetSlotByName(AName);
    ASSERT_NE(slot, nullptr) << AName.toStdString();
    slot->SetValue(AValue);
  }
  // A report of the monthly project's items over 2011 and 2012, written into AFolder.
  void Frame(TAgent* AReport, const QString& AFolder, const QString& AItems) {
    QDir().mkpath(AFolder);
    Set(AReport, ReportSlot::AutoLocation, QStringLiteral("0"));
    Set(AReport, ReportSlot::Folder, AFolder);
    Set(AReport, ReportSlot::StartDate, QStringLiteral("2011-01-01"));
    Set(AReport, ReportSlot::EndDate, QStringLiteral("2012-12-31"));
    Set(AReport, ReportSlot::Items, AItems);
  }
  void SetNow(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond) {
    FClock.Set(double(QDate(1899, 12, 30).daysTo(QDate(AYear, AMonth, ADay))) +
               QTime(AHour, AMinute, ASecond).msecsSinceStartOfDay() / 86400000.0);
  }
  static QStringList FilesIn(const QString& AFolder) {
    return QDir(AFolder).entryList(QDir::Files, QDir::Name);
  }
  static QByteArray ReadAll(const QString& AFile) {
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The sheet names of a workbook in order, as the independent reader sees them.
  static QStringList PeerSheets(const QString& AFile) {
    QProcess process;
    process.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys\n"
                        "f=sys.argv[1]\n"
                        "if f.endswith('.xlsx'):\n"
                        "  import openpyxl; print('|'.join(openpyxl.load_workbook(f).sheetnames))\n"
                        "else:\n"
                        "  import xlrd; print('|'.join(xlrd.open_workbook(f).sheet_names()))\n"),
         AFile});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char('|'));
  }
  // Every notice so far as "text|first argument", oldest first.
  static QStringList Notices() {
    QStringList notices;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const auto* info = dynamic_cast<const TInfo*>(InfoCenter().Items(i)))
        notices << info->FreeText() + QLatin1Char('|') + info->Argument1();
    return notices;
  }

  TMemoryStore* Reports{nullptr};
  TReportManager* ReportManager{nullptr};
};
