#include "TestUtils.h"

#include "vqn_Infos.h"
#include "vqn_Variables.h"

void TPemlaTest::SetUp() {
  FHome = std::make_unique<QTemporaryDir>();
  FOldHome = qgetenv("PEMLA_HOME");
  qputenv("PEMLA_HOME", FHome->path().toUtf8());
  FServices.Clock = &FClock;
  FScope = std::make_unique<TScopedServices>(FServices);
  ResetFormatters();
}

void TPemlaTest::TearDown() {
  FScope.reset();
  if (FOldHome.isEmpty())
    qunsetenv("PEMLA_HOME");
  else
    qputenv("PEMLA_HOME", FOldHome);
  FHome.reset();
}

QString FixturePath(const QString& AName) {
  return QStringLiteral(PEMLA_FIXTURES) + QLatin1Char('/') + AName;
}

TDesktopSandbox::TDesktopSandbox() : FOldDataHome(qgetenv("XDG_DATA_HOME")), FSavedFont(GlobalFont()) {
  qputenv("XDG_DATA_HOME", FDataHome.path().toUtf8());
}

TDesktopSandbox::~TDesktopSandbox() {
  GlobalFont() = FSavedFont;
  if (FOldDataHome.isEmpty())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", FOldDataHome);
}

const TInfo* FindNotice(int AInfoType, const QString& AArgument1) {
  for (qsizetype i = InfoCenter().Count() - 1; i >= 0; --i) {
    const TInfo* info = InfoCenter().Infos(i);
    if (info && info->InfoType() == AInfoType && info->Argument1() == AArgument1) return info;
  }
  return nullptr;
}

QStringList InfoTexts() {
  QStringList texts;
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (const TInfo* info = InfoCenter().Infos(i))
      texts << info->Argument1() + QLatin1Char('|') + info->FreeText();
  return texts;
}
