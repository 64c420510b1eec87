// The plain root of PEMLA's own non-QObject classes, and the TDateTime value type.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <type_traits>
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

// AObject as a T, the same as dynamic_cast<T*>(AObject), with the answer kept per class. Where a T
// sits in an object follows from nothing but the object's dynamic class and where AObject points
// in it, so the search through a class of many bases (hundreds of instructions for an agent) is
// made once per class and place; the loops over thousands of agents and slots ask the same few.
// That holds for classes without virtual bases, and none of ours has one.
template <class T, class S> T* CachedCast(S* AObject) {
  static_assert(std::is_polymorphic_v<S>);
  if (!AObject) return nullptr;
  struct TKnown {
    const std::type_info* Class{nullptr};
    std::ptrdiff_t From{0};
    std::ptrdiff_t To{0};
    bool Found{false};
  };
  thread_local TKnown known[8];
  const std::type_info* dynamicClass = &typeid(*AObject);
  const char* whole = static_cast<const char*>(dynamic_cast<const void*>(AObject));
  const std::ptrdiff_t from = reinterpret_cast<const char*>(AObject) - whole;
  const auto key = reinterpret_cast<std::uintptr_t>(dynamicClass);
  TKnown& entry = known[((key >> 3) ^ (key >> 7) ^ std::uintptr_t(from)) & 7];
  if (entry.Class == dynamicClass && entry.From == from)
    return entry.Found ? reinterpret_cast<T*>(const_cast<char*>(whole) + entry.To) : nullptr;
  T* cast = dynamic_cast<T*>(AObject);
  entry = {dynamicClass, from, cast ? reinterpret_cast<const char*>(cast) - whole : 0,
           cast != nullptr};
  return cast;
}

// Demangled name of a dynamic type; shared by TObject and QObject-based classes.
QString DemangledClassName(const std::type_info& AInfo);
