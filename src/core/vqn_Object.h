// The plain root of PEMLA's own non-QObject classes, and the TDateTime value type.
#pragma once

#include <QString>

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

class TObject {
public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  // The dynamic class name ("TRecord"), used where objects report under their class.
  QString ClassName() const;

  template <class T> bool InheritsFrom() const { return dynamic_cast<const T*>(this) != nullptr; }
};

// Demangled name of a dynamic type; shared by TObject and QObject-based classes.
QString DemangledClassName(const std::type_info& AInfo);
