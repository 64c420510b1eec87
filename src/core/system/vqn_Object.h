// The plain root of PEMLA's own non-QObject classes, and the TDateTime value type.
#pragma once

#include <QString>

#include <typeinfo>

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

// AObject as a T, or nil. Its exact type is checked first: for lists that mostly hold plain Ts
// and are walked often, that is much cheaper than the search of a cast.
template <class T> T* ObjectAs(TObject* AObject) {
  if (AObject && typeid(*AObject) == typeid(T)) return static_cast<T*>(AObject);
  return dynamic_cast<T*>(AObject);
}

// Demangled name of a dynamic type; shared by TObject and QObject-based classes.
QString DemangledClassName(const std::type_info& AInfo);
