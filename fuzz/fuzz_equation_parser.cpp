// Arbitrary bytes as equation texts, one per line: parsed into term blocks, written as identity
// and as long-run estimated equation, and shown term by term.
#include "FakeEquationHost.h"

#include "analysis/equations/vqn_TermBlocks.h"
#include "core/bus/vqn_Infos.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static TFakeEquationHost* link = [] {
    auto* created = new TFakeEquationHost();
    for (const char* code : {"y", "x", "z", "a", "b", "cp_de", "jpcp_de", "cpr_de", "C"})
      created->Resolver.Add(QString::fromLatin1(code), QStringLiteral("11"));
    return created;
  }();
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
  // The first byte picks the link's settings, so the corpus reaches every code path.
  const uint8_t selector = ASize > 0 ? AData[0] : 0;
  link->Scope = 1 + selector % 3;
  link->DLogs = selector & 8;
  link->HasResolver = !(selector & 16);
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    link->TotalFunction = FunctionTypeSum;
    link->Blocks->ParseCode(line);
    link->Blocks->UpdateSourceCode();
    link->Type = EquationTypeEstimated;
    link->IsLongRun = true;
    link->Blocks->UpdateSourceCode();
    link->IsLongRun = false;
    TEquation equation;
    link->Blocks->AddSourceCodeTerms(equation, true);
    equation.ImplicitForm();
    for (int i = 0; i < link->Blocks->Count() && i < 64; ++i) {
      const TTermBlock* block = link->Blocks->GetTermBlock(i);
      block->ExpressionCode();
      block->ParentBlock();
      block->HasSubBlocks();
    }
  }
  InfoCenter().ClearInfos(nullptr, -1);
  return 0;
}
