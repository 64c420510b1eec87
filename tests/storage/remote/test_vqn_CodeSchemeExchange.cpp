// Code schemes on the shared database: a scheme goes up with its own codes only and with the
// permissions chosen, another user takes it down without the codes that someone who may not write
// the scheme stored for it after Snap has read the server's rows, and a scheme he may not write
// stays as it is.
#include "RemoteFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "storage/admin/vqn_CodeAgent.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class CodeSchemeExchangeTest : public TRemoteTest {
protected:
  void MakeCodeAgent() {
    Codes = MakeAgent<TCodeAgent>({.Owner = Container.get()});
    ASSERT_NE(Codes, nullptr);
  }
  TSlot* CodeSlot(const char* AName) const {
    return Codes->Slots()->GetSlotByName(QLatin1String(AName));
  }
  TRecord* NewScheme(const QString& AName) {
    TRecord* scheme = nullptr;
    QString error;
    EXPECT_TRUE(Local(Q("CodeScheme"))->MakeRecord(nullptr, scheme, error)) << error.toStdString();
    if (scheme) scheme->SetValuesByName(Q("Name_EN"), AName);
    return scheme;
  }
  // The codes of a scheme as the server holds them: "record=code", by record.
  static QStringList ServerCodes(const QString& ASchemeID) {
    return RemoteServer()->Query(Q("SELECT CONCAT(RecordID, '=', Code) FROM pemla_data.Code "
                                   "WHERE CodeSchemeID='") +
                                 ASchemeID + Q("' ORDER BY RecordID, Code"));
  }
  // Another machine: nothing of the scheme tables is there.
  void ForgetLocalSchemes() {
    for (const QString& table : {Q("CodeScheme"), Q("Code")}) {
      TRecordList* records = Local(table)->Records();
      while (records->Count() > 0)
        records->RemoveRecord(records->Records(0));
    }
  }
  static QStringList NoticesOfType(int AType) {
    QStringList texts;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == AType)
        texts << info->FreeText();
    return texts;
  }

  TCodeAgent* Codes{nullptr};
};

TEST_F(CodeSchemeExchangeTest, ASchemeTravelsWithItsOwnCodesAndWithoutIntrudersCodes) {
  SetUpTeam();
  Become(Q("5"));
  MakeCodeAgent();
  ASSERT_NE(Codes->CategoryStore(), nullptr);
  const TRecordList* activities = Codes->CategoryStore()->Records();
  ASSERT_GE(activities->Count(), 2);
  const QString first = activities->Records(0)->ID();
  const QString second = activities->Records(1)->ID();
  TRecord* national = NewScheme(Q("National"));
  TRecord* other = NewScheme(Q("Other"));
  ASSERT_TRUE(national && other);
  const QString nationalID = national->ID();
  CodeSlot("Scheme")->SetVRecord(other);
  Codes->UpdateCode(activities->Records(0), 35, Q("O-1"));
  CodeSlot("Scheme")->SetVRecord(national);
  Codes->UpdateCode(activities->Records(0), 35, Q("N-1"));
  Codes->UpdateCode(activities->Records(1), 35, Q("N-2"));

  // Anna shares "National" with everybody: the scheme and its two codes go, "Other"'s stays.
  CodeSlot("Upload Records")->SetValue(nationalID);
  CodeSlot("Modify Reading Permission")->SetVBoolean(true);
  CodeSlot("Reading Permission Domain")->SetValue(Q("0"));
  Outside->Send(msgExchangeUpload, Codes);
  EXPECT_EQ(NoticesOfType(itFailed), QStringList());
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT CONCAT(Name_EN, PermRead) FROM pemla_data.CodeScheme")),
            QStringList{Q("National,D0,")});
  EXPECT_EQ(ServerCodes(nationalID), (QStringList{first + Q("=N-1"), second + Q("=N-2")}));
  EXPECT_EQ(RemoteServer()->Query(Q("SELECT COUNT(*) FROM pemla_data.Code WHERE PermRead=',D0,'")),
            QStringList{Q("2")});

  // Ben, who may not write "National", stores a code for it that would come first.
  bool ok = false;
  const QString output =
      AsAccount(Q("7"),
                Q("INSERT INTO Code (ID, CodeSchemeID, TableID, RecordID, Code, PermRead) VALUES "
                  "('7-1', '") +
                    nationalID + Q("', '35', '") + second + Q("', 'EVIL', ',D0,')"),
                &ok);
  ASSERT_TRUE(ok) << output.toStdString();

  // Rita takes "National" down on a machine of her own: Anna's codes, not Ben's, and told so.
  ForgetLocalSchemes();
  Become(Q("9"));
  // Snap reads what the server holds of both tables.
  Outside->Send(msgExchangeSnap, Codes);
  QCoreApplication::processEvents();
  const TSlot* offered = CodeSlot("Download Records");
  ASSERT_NE(offered->RecordValueList(), nullptr);
  ASSERT_NE(offered->RecordValueList()->GetByID(nationalID), nullptr);
  CodeSlot("Download Records")->SetValue(nationalID);
  Outside->Send(msgExchangeDownload, Codes);
  EXPECT_EQ(NoticesOfType(itFailed), QStringList());
  EXPECT_EQ(NoticesOfType(itSkipped),
            QStringList{Q("Code by a user who may not write the scheme.")});
  ASSERT_NE(Local(Q("CodeScheme"))->Records()->GetByID(nationalID), nullptr);
  EXPECT_EQ(Local(Q("Code"))->Records()->Count(), 2);
  EXPECT_EQ(Codes->SchemeCode(nationalID, 35, second), Q("N-2"));

  // She may not write it: an upload of it is told and leaves the server as it is.
  InfoCenter().ClearInfos(nullptr, -1);
  Local(Q("Code"))
      ->Records()
      ->GetByID(Codes->FindCodeRecord(nationalID, 35, second)->ID())
      ->SetValuesByName(Q("Code"), Q("R-2"));
  CodeSlot("Upload Records")->SetValue(nationalID);
  Outside->Send(msgExchangeUpload, Codes);
  EXPECT_FALSE(NoticesOfType(itSkipped).isEmpty());
  EXPECT_EQ(ServerCodes(nationalID),
            (QStringList{first + Q("=N-1"), second + Q("=EVIL"), second + Q("=N-2")}));
}

} // namespace
