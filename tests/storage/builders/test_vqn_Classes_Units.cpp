// The source-unit model: identifiers, uses lists, method declarations and bodies, the class
// layout and the scan of an existing class.
#include "TestUtils.h"

#include "storage/builders/vqn_Classes_Units.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Checks the model that holds a Pascal class and writes it out as source lines. Names are turned
// into identifiers, methods are collected in lists by kind, and the write calls append their text
// to one shared line list, which is why the tests clear it between two writes. The last test goes
// the other way and fills the method lists from an existing source file.
TEST(TClassUnitText, IdentifiersAndPascalStrings) {
  const struct {
    const char* Text;
    // Blanks, hyphens and brackets are dropped and the next letter is raised, so "ex post (real)"
    // gives ExPostReal. A dot or underscore stays and the letter after it is left alone, as in
    // X.y_z. Several blanks count as one.
    const char* Identifier;
  } cases[] = {{"Start Year", "StartYear"}, {"ex post (real)", "ExPostReal"},
               {"off-line", "OffLine"},     {"a  b", "AB"},
               {"x.y_z", "X.y_z"},          {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(MakeIdentifier(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Identifier));
  }
  EXPECT_EQ(PascalString(Q("Don't")), Q("'Don''t'"));
  TClassUnit unit(Q("vqn"), Q("TNewAgent"));
  // The class loses its T and is joined to the slot's identifier: sn, NewAgent, an underscore and
  // StartYear. The index name differs in its prefix si.
  EXPECT_EQ(unit.SlotName(Q("Start Year")), Q("snNewAgent_StartYear"));
  EXPECT_EQ(unit.SlotIndex(Q("Start Year")), Q("siNewAgent_StartYear"));
}

TEST(TClassUnitText, UsesMethodsAndLayout) {
  TClassUnit unit(Q("vqn"), Q("TNewAgent"));
  unit.SetAncestorClassName(Q("TAgent"));
  unit.InterfaceUses()->Add(Q("vqn_Agents"));
  unit.InterfaceUses()->WriteUses();
  EXPECT_EQ(unit.Lines(), QStringList({Q("uses"), Q("  vqn_Agents;")}));
  unit.Lines().clear();
  unit.InterfaceUses()->Add(Q("Forms"));
  // Unit names are compared without regard to case, so this one is a duplicate and the first
  // spelling stays. The list is also sorted: Forms was added later but is written first.
  unit.InterfaceUses()->Add(Q("VQN_AGENTS"));
  unit.InterfaceUses()->WriteUses();
  EXPECT_EQ(unit.Lines(), QStringList({Q("uses"), Q("  Forms,"), Q("  vqn_Agents;")}));
  unit.Lines().clear();

  const auto visibility = TClassMethodVisibility::cmvProtected;
  TClassMethod* first = unit.Procedures()->AddProcedure(Q("Run"), Q("A : Integer; B : TSlot"), true,
                                                        true, visibility);
  // A name that differs only in case returns the method already there. The empty parameters and
  // false flags given here do not replace the first ones, as the written class shows.
  EXPECT_EQ(unit.Procedures()->AddProcedure(Q("run"), QString(), false, false, visibility), first);
  EXPECT_EQ(unit.Procedures()->Count(), 1);
  // For passing the arguments on, the types are stripped and the names are joined by commas.
  EXPECT_EQ(first->GetImplementationParameters(), Q("(A,B)"));
  // The first flag asks for a call of the inherited method in the body, the second for the
  // override directive. With true and false GetX gets the call but no directive.
  unit.Functions()->AddFunction(Q("GetX"), QString(), true, false, visibility, Q("TSlot"));
  unit.Procedures()->AddProcedure(Q("CreateGUI"), QString(), true, true, visibility);
  unit.SpecialMethods()->AddDestructor()->Lines() << Q("FList.Free;");

  unit.WriteClassInterface();
  // Within a section procedures come before functions, and CreateGUI stands before Run though it
  // was added later. The private heading is written even with nothing under it.
  EXPECT_EQ(unit.Lines(),
            QStringList({Q("  TNewAgent = class(TAgent)"), Q("  private"), Q("  protected"),
                         Q("    procedure CreateGUI; override;"),
                         Q("    procedure Run(A : Integer; B : TSlot); override;"),
                         Q("    function GetX : TSlot;"), Q("  public"),
                         Q("    destructor Destroy; override;"), Q("  end; //TNewAgent")}));
  unit.Lines().clear();
  unit.WriteClassImplementation();
  // The destructor comes first, with its own line before the inherited call. CreateGUI has an
  // empty body although its flags are the same as Run's, and a function assigns the inherited
  // result.
  EXPECT_EQ(unit.Lines(), QStringList({Q(""),
                                       Q(""),
                                       Q("destructor TNewAgent.Destroy;"),
                                       Q("begin"),
                                       Q("  FList.Free;"),
                                       Q("  inherited;"),
                                       Q("end;"),
                                       Q(""),
                                       Q(""),
                                       Q("procedure TNewAgent.CreateGUI;"),
                                       Q("begin"),
                                       Q("end;"),
                                       Q(""),
                                       Q(""),
                                       Q("procedure TNewAgent.Run(A : Integer; B : TSlot);"),
                                       Q("begin"),
                                       Q("  inherited;"),
                                       Q("end;"),
                                       Q(""),
                                       Q(""),
                                       Q("function TNewAgent.GetX : TSlot;"),
                                       Q("begin"),
                                       Q("  Result := inherited GetX;"),
                                       Q("end;")}));
}

TEST(TClassUnitText, ScanClassReadsVirtualAndOverridingMethods) {
  QTemporaryDir folder;
  const QString file = folder.filePath(Q("vqn_Old.pas"));
  // The source sets several traps: a forward declaration of the class, a virtual method before the
  // class body and an overriding one after its end. Those methods must not be taken, nor Plain,
  // which is neither virtual nor overriding.
  WriteBytes(
      file,
      "unit vqn_Old;\r\n"
      "type\r\n"
      "  TOldAgent = class;\r\n"
      "  procedure Early; virtual;\r\n"
      "  TOldAgent = class(TAgent)\r\n"
      "    procedure Plain;\r\n"
      "    procedure Hidden; virtual;\r\n"
      "  protected\r\n"
      "    procedure CreateSlots; override;\r\n"
      "    function GetValue(AIndex : Integer; ASlot : TSlot) : String; virtual; overload;\r\n"
      "  public\r\n"
      "    procedure Show(AState : Integer); override;\r\n"
      "  end;\r\n"
      "    procedure After; override;\r\n");
  TClassUnit unit(Q("vqn"), Q("TNewAgent"));
  ASSERT_TRUE(unit.ScanClass(Q("TOldAgent"), file));
  // CreateSlots, Hidden and Show remain, sorted by name, though Hidden stands first in the source.
  ASSERT_EQ(unit.Procedures()->Count(), 3);
  const TClassMethod* createSlots = unit.Procedures()->GetMethod(0);
  EXPECT_EQ(createSlots->Name(), Q("CreateSlots"));
  EXPECT_EQ(createSlots->Visibility(), TClassMethodVisibility::cmvProtected);
  EXPECT_TRUE(createSlots->OverrideImplementation());
  EXPECT_TRUE(createSlots->OverrideInterface());
  EXPECT_EQ(unit.Procedures()->GetMethod(1)->Name(), Q("Hidden"));
  // Hidden comes before the first visibility word of the class, so it has none.
  EXPECT_EQ(unit.Procedures()->GetMethod(1)->Visibility(), TClassMethodVisibility::cmvNone);
  const TClassMethod* show = unit.Procedures()->GetMethod(2);
  EXPECT_EQ(show->Name(), Q("Show"));
  EXPECT_EQ(show->Parameters(), Q("AState : Integer"));
  EXPECT_EQ(show->Visibility(), TClassMethodVisibility::cmvPublic);
  ASSERT_EQ(unit.Functions()->Count(), 1);
  const TClassMethod* getValue = unit.Functions()->GetMethod(0);
  EXPECT_EQ(getValue->Name(), Q("GetValue"));
  // The semicolon between the two parameters must not end the declaration; the brackets are
  // removed and the text between them is kept whole.
  EXPECT_EQ(getValue->Parameters(), Q("AIndex : Integer; ASlot : TSlot"));
  EXPECT_EQ(getValue->ResultType(), Q("String"));
  EXPECT_EQ(getValue->Visibility(), TClassMethodVisibility::cmvProtected);
  // A file that is not there makes the scan return false.
  EXPECT_FALSE(unit.ScanClass(Q("TOldAgent"), folder.filePath(Q("missing.pas"))));
}
